// The window storing an edited block: a Text-mode text read in the binary
// notation so that a broken group costs only its own characters, and the
// line of an edited dump where reading stops.
//
// Input: one byte of flags (bit 0: no double-byte code page, bit 1: dump),
// two bytes that cut the rest into three parts, then the rest. The whole rest
// is read as an edited text; the parts build texts of known bytes with one
// broken group between them.
#include "FuzzInput.h"

#include "lists/Representation.h"

namespace {

constexpr std::string_view Sentinel = "\r\n00000000  5A  Z\r\n";

std::string Notation(std::string_view bytes)
{
    std::string out;
    DataToNotation(bytes, false, out);
    return out;
}

void CheckEditedText(std::string_view text)
{
    const TNotationReading r = TextToDataKeeping(text);
    const std::string strict = TextToData(text, true);
    FuzzRequire(r.Bytes.size() <= text.size(), "the reading is never longer than the text",
                FuzzHex(text) + "\n-> " + FuzzHex(r.Bytes));
    const bool tilde = TextCharPos('~', text, 1) != 0;
    FuzzRequire((r.Broken >= 0) == (tilde && strict == text),
                "a broken place is named exactly when the notation does not read", FuzzHex(text));
    if (r.Broken < 0) {
        FuzzRequire(r.Bytes == strict, "a text that reads gives the bytes of TextToData",
                    FuzzHex(text) + "\nkeeping: " + FuzzHex(r.Bytes) + "\nstrict:  " + FuzzHex(strict));
        return;
    }
    const auto at = static_cast<size_t>(r.Broken);
    FuzzRequire(at < text.size() && text[at] == '~' && TextByteType(text, r.Broken + 1) == mbSingleByte,
                "the broken place starts at a tilde of its own", FuzzHex(text));
    const TNotationReading before = TextToDataKeeping(text.substr(0, at));
    FuzzRequire(before.Broken < 0 && r.Bytes.compare(0, before.Bytes.size(), before.Bytes) == 0,
                "the text before the broken place reads and gives the first bytes",
                FuzzHex(text) + "\n-> " + FuzzHex(r.Bytes));
    const TNotationReading again = TextToDataKeeping(Notation(r.Bytes));
    FuzzRequire(again.Broken < 0 && again.Bytes == r.Bytes, "what was stored shows and reads back unbroken",
                FuzzHex(r.Bytes));
}

// Known bytes on both sides of one broken group: they come back unchanged and
// the group's characters stand as typed.
void CheckIntactGroupsAround(std::string_view first, std::string_view middle, std::string_view last)
{
    const std::string left = Notation(first), right = Notation(last);
    // A group whose closing tilde went missing, followed by typed text with
    // something that is no hexadecimal digit; and a group typed too short.
    std::string open = "~z";
    std::string shortGroup = "~";
    for (const char c : middle) {
        const auto b = static_cast<unsigned char>(c);
        open += static_cast<char>(0x20 + b % 0x5E); // printable, no tilde
        shortGroup += "0123456789ABCDEF"[b % 16];
    }
    if (shortGroup.size() % 2 == 1)
        shortGroup += '4';
    shortGroup += '~';
    for (const std::string& broken : {open, shortGroup}) {
        const std::string text = left + broken + right;
        const TNotationReading r = TextToDataKeeping(text);
        const std::string expected = std::string(first) + broken + std::string(last);
        FuzzRequire(r.Bytes == expected, "intact groups on both sides of a broken one give their bytes",
                    "text:     " + FuzzHex(text) + "\nexpected: " + FuzzHex(expected) + "\nread:     " +
                        FuzzHex(r.Bytes));
        FuzzRequire(r.Broken == static_cast<int64_t>(left.size()), "the broken group is named where it starts",
                    FuzzHex(text));
    }
}

void CheckDumpStop(std::string_view text)
{
    const int64_t stop = DumpStopOffset(text);
    if (stop < 0)
        return;
    const auto at = static_cast<size_t>(stop);
    FuzzRequire(at < text.size() && (at == 0 || text.substr(at - 2, 2) == "\r\n"), "the stop is a line start",
                FuzzHex(text));
    std::string followed(text);
    followed += Sentinel;
    std::string buffer;
    FuzzRequire(DumpToDataPart(followed, true, buffer).consumed < followed.size(),
                "where a stop is named, a good line after the text is not read", FuzzHex(text));
    const std::string_view before = text.substr(0, at);
    FuzzRequire(DumpStopOffset(before) < 0, "the lines before the stop read through", FuzzHex(text));
    const std::string all = DumpToData(text), head = DumpToData(before);
    FuzzRequire(all.compare(0, head.size(), head) == 0, "the lines before the stop give the first bytes",
                FuzzHex(text));
}

void CheckShownDump(std::string_view bytes, uint32_t address)
{
    std::string dump = DataToDump(bytes, address);
    if (dump.size() >= 2)
        dump.resize(dump.size() - 2); // as the window shows it
    FuzzRequire(DumpStopOffset(dump) < 0, "a dump as shown reads to its end", FuzzHex(bytes));
    FuzzRequire(DumpToData(dump) == bytes, "a dump as shown reads back to its bytes", FuzzHex(bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    FuzzUseLeadBytes((flags & 1) == 0);
    const size_t cut1 = in.Byte(), cut2 = in.Byte();
    const std::string_view rest = in.Rest();
    if (flags & 2) {
        CheckDumpStop(rest);
        CheckShownDump(rest.substr(0, 256), cut1 << 8 | cut2);
        return 0;
    }
    CheckEditedText(rest);
    const size_t a = std::min(cut1, rest.size());
    const size_t b = std::min(cut2, rest.size() - a);
    CheckIntactGroupsAround(rest.substr(0, a), rest.substr(a, b), rest.substr(a + b));
    return 0;
}
