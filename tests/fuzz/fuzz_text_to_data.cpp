// Text mode: an edited text read back in the binary notation, and the
// notation written for any bytes.
//
// Input: one byte of flags (bit 0: no double-byte code page, bit 1:
// DataOption), then the text, which is also taken as bytes to be shown.
#include "FuzzInput.h"

#include "lists/Representation.h"

namespace {

// No byte of the notation may need the notation itself: it is made of
// characters only (and, without DataOption, of tabs and line breaks).
void CheckPureText(std::string_view notation, bool dataOption)
{
    FuzzRequire(!IsBinaryData(notation), "the notation holds no binary byte", FuzzHex(notation));
    if (dataOption)
        for (const char c : notation)
            FuzzRequire(static_cast<unsigned char>(c) >= 0x20, "with DataOption the notation holds no byte below $20",
                        FuzzHex(notation));
}

void CheckNotationRoundTrip(std::string_view bytes, bool dataOption, const char* property)
{
    std::string notation;
    DataToNotation(bytes, dataOption, notation);
    CheckPureText(notation, dataOption);
    const std::string back = TextToData(notation, true);
    FuzzRequire(back == bytes, property,
                "bytes:    " + FuzzHex(bytes) + "\nnotation: " + FuzzHex(notation) + "\nread:     " + FuzzHex(back));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    FuzzUseLeadBytes((flags & 1) == 0);
    const bool dataOption = (flags & 2) != 0;
    const std::string_view text = in.Rest();

    FuzzRequire(TextToData(text, false) == text, "TextToData without BinaryOperation keeps the text", FuzzHex(text));

    const std::string read = TextToData(text, true);
    FuzzRequire(read.size() <= text.size(), "TextToData never grows the text",
                FuzzHex(text) + "\n-> " + FuzzHex(read));
    CheckNotationRoundTrip(read, dataOption, "the notation of what a text gave reads back to the same bytes");

    // What the editor does with an item: shown raw when it needs no notation
    // (and then stored raw), otherwise in the notation and read back.
    const bool notation = IsNotationData(read, dataOption);
    const std::string shown = DataToText(read, dataOption);
    FuzzRequire(TextToData(shown, notation) == read, "DataToText read back the way it was shown gives the bytes",
                FuzzHex(read) + "\nshown: " + FuzzHex(shown));
    if (!notation)
        FuzzRequire(shown == read, "bytes that need no notation are shown as they are", FuzzHex(read));

    CheckNotationRoundTrip(text, dataOption, "the notation of any bytes reads back to the same bytes");
    return 0;
}
