// The views of any bytes in each code page read back to the same bytes, and
// give the same text when written in two parts.
//
// Input: one byte of flags (value % 3: the code page, Shift-JIS, UTF-8 or
// EUC-JP; bit 2: DataOption), one byte where the bytes are cut in two, four
// bytes of the dump's address, then the bytes.
#include "FuzzInput.h"

#include "lists/Representation.h"

namespace {

std::string Detail(std::string_view bytes, std::string_view view)
{
    return "bytes: " + FuzzHex(bytes) + "\nview:  " + FuzzHex(view);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const auto cp = static_cast<TCodePageId>(flags % 3);
    const bool dataOption = (flags & 4) != 0;
    const uint8_t cutByte = in.Byte();
    const uint32_t address = in.U32();
    const std::string_view bytes = in.Rest();
    FuzzUseLeadBytes(true);

    std::string notation;
    DataToNotation(bytes, dataOption, notation, cp);
    FuzzRequire(!IsBinaryData(notation, cp), "the notation holds no binary byte", Detail(bytes, notation));
    FuzzRequire(TextToData(notation, true, cp) == bytes, "the notation reads back to the bytes", Detail(bytes, notation));
    FuzzRequire(TextToDataKeeping(notation, cp).Bytes == bytes, "the notation read keeping reads back to the bytes",
                Detail(bytes, notation));

    const std::string shown = DataToText(bytes, dataOption, cp);
    FuzzRequire(TextToData(shown, ShownAsNotation(bytes, false, dataOption, cp), cp) == bytes,
                "the Text view read back as it is shown gives the bytes", Detail(bytes, shown));

    const std::string dump = DataToDump(bytes, address, cp);
    FuzzRequire(DumpToData(dump) == bytes, "the dump reads back to the bytes", Detail(bytes, dump));

    const std::string binary = DataToBinary(bytes, cp);
    FuzzRequire(binary.size() == bytes.size(), "the Binary view has a byte for every byte", Detail(bytes, binary));
    for (size_t p = 0; p < bytes.size(); ++p)
        FuzzRequire((binary[p] == '.' && bytes[p] != '.') == IsBinaryByte(bytes, static_cast<int64_t>(p), cp),
                    "the Binary view's dots are the binary bytes", Detail(bytes, binary));

    if (cp != TCodePageId::ShiftJis) {
        // Shift-JIS decodes some codes alike; the others hold every byte string.
        const std::string back = CodePage::FromUnicode(cp, CodePage::ToUnicode(cp, bytes));
        FuzzRequire(back == bytes, "the bytes come back through Unicode", Detail(bytes, back));
    }

    // The writers of views in parts, with the bytes cut at any place.
    const size_t cut = bytes.empty() ? 0 : cutByte % (bytes.size() + 1);
    std::string buffer, streamed;
    TDumpWriter dumpWriter(address, cp);
    streamed += dumpWriter.Write(bytes.substr(0, cut), buffer);
    streamed += dumpWriter.Write(bytes.substr(cut), buffer);
    streamed += dumpWriter.Finish(buffer);
    FuzzRequire(streamed == dump, "the dump in two parts is the dump", Detail(bytes, streamed));
    const TViewMode modes[] = {vmText, vmCrystal, vmBinary};
    for (TViewMode mode : modes) {
        TViewWriter writer(mode, dataOption, cp);
        streamed = writer.Write(bytes.substr(0, cut), buffer);
        streamed += writer.Write(bytes.substr(cut), buffer);
        streamed += writer.Finish(buffer);
        const std::string whole = mode == vmText ? notation : mode == vmCrystal ? DataToCrystal(bytes, cp) : binary;
        FuzzRequire(streamed == whole, "a view in two parts is the view", Detail(bytes, streamed));
    }
    return 0;
}
