// Dump mode: an edited dump read back, and the dump of any bytes.
//
// Input: one byte of flags (bit 0: no double-byte code page), then 4 bytes
// of start address (little-endian) and the rest. The rest is read as a dump
// text, and the rest is also dumped at that address and read back.
#include "FuzzInput.h"

#include "lists/Representation.h"

namespace {

// A line gives its bytes only after two blanks, the hexadecimal pairs each
// with the character after it, and two blanks again: 3 characters a byte and
// 3 more ("  " before the first pair, the second blank after the last pair's
// separator); every further line costs 4 more for its CR LF and its gap.
void CheckBound(std::string_view text, const std::string& read)
{
    FuzzRequire(read.empty() || 3 * read.size() + 3 <= text.size(), "DumpToData gives at most (length - 3) / 3 bytes",
                "text length " + std::to_string(text.size()) + ", bytes " + std::to_string(read.size()));
}

void CheckLayout(const std::string& dump, size_t n, uint32_t address)
{
    const size_t lines = (address % 16 + n + 15) / 16;
    FuzzRequire(dump.size() == lines * DumpLineLength, "a dump has whole lines of 78 characters",
                std::to_string(dump.size()) + " characters for " + std::to_string(n) + " bytes");
    for (size_t line = 0; line < lines; ++line) {
        const std::string_view l = std::string_view(dump).substr(line * DumpLineLength, DumpLineLength);
        FuzzRequire(l.substr(76) == "\r\n", "every dump line ends in CR LF", FuzzHex(l));
        FuzzRequire(l.substr(0, 76).find_first_of("\r\n") == std::string_view::npos,
                    "no dump line holds a line break before its end", FuzzHex(l));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    FuzzUseLeadBytes((in.Byte() & 1) == 0);
    const uint32_t address = in.U32();
    const std::string_view rest = in.Rest();

    const std::string read = DumpToData(rest);
    CheckBound(rest, read);
    // What a text gave is a block like any other: its own dump gives it back.
    FuzzRequire(DumpToData(DataToDump(read, 0)) == read, "the dump of what a dump text gave reads back the same",
                FuzzHex(read));

    const std::string dump = DataToDump(rest, address);
    if (rest.empty()) {
        FuzzRequire(dump.empty(), "an empty range dumps to an empty text");
        return 0;
    }
    CheckLayout(dump, rest.size(), address);
    const std::string back = DumpToData(dump);
    FuzzRequire(back == rest, "DumpToData(DataToDump(x, address)) == x",
                "address " + std::to_string(address) + "\nbytes: " + FuzzHex(rest) + "\nread:  " + FuzzHex(back));
    // The editor shows the dump without its final line break.
    const std::string shown = dump.substr(0, dump.size() - 2);
    FuzzRequire(DumpToData(shown) == rest, "the dump as shown (no final CR LF) reads back to the bytes",
                "address " + std::to_string(address) + "\nbytes: " + FuzzHex(rest));
    return 0;
}
