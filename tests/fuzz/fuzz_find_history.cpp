// Loading the find history file "Find.txt".
//
// Input: a first byte that chooses the file's shape, then the file's
// content. Either the content is the whole file, or it is repeated until
// the file is longer than the bytes the history reads. The entries must be
// the file's first lines in order, whole, at most as many as the lists
// take, and never a line the file does not hold.
#include "FuzzFiles.h"
#include "FuzzInput.h"

#include "config/FindHistory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string& HistoryPath()
{
    static const TFuzzFolder folder("history");
    static const std::string path = folder.Path() + "/Find.txt";
    return path;
}

struct TLine {
    std::string text;
    size_t end; // where its line end is, or the file's size for the last line without one
};

// The lines of the text, the last one also without its line end; the scan
// stops once a line ends beyond limit or there is one more line than the
// lists take, as nothing after that can be an entry.
std::vector<TLine> ReferenceLines(std::string_view text, size_t limit)
{
    std::vector<TLine> lines;
    size_t start = 0;
    while (start < text.size() && start <= limit && lines.size() <= MaxFindHistoryEntries) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back({std::string(text.substr(start, end - start)), end});
        const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        start = end + (crlf ? 2 : 1);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const bool big = in.Byte() & 1;
    const std::string_view content = in.Rest();
    std::string file(content);
    if (big && !content.empty()) {
        while (file.size() <= MaxFindHistoryBytes / 2)
            file += file;
        file += file.substr(0, MaxFindHistoryBytes + 1 - file.size() + content.size());
    }
    {
        std::ofstream out(HistoryPath(), std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        FuzzRequire(out.good(), "the history file can be written");
    }

    const std::vector<std::string> entries = ReadFindHistory(HistoryPath());
    FuzzRequire(entries.size() <= MaxFindHistoryEntries, "no more entries than the lists take");
    for (const std::string& e : entries)
        FuzzRequire(e.find_first_of("\r\n") == std::string::npos, "an entry holds no line end", FuzzHex(e));

    // The lines that lie whole within the bytes read (a file within the
    // bound is read whole), as many as the lists take.
    const bool whole = file.size() <= MaxFindHistoryBytes;
    std::vector<std::string> expected;
    for (const TLine& line : ReferenceLines(file, MaxFindHistoryBytes)) {
        if (expected.size() == MaxFindHistoryEntries || (!whole && line.end >= MaxFindHistoryBytes))
            break;
        expected.push_back(line.text);
    }
    FuzzRequire(entries == expected, "the entries are the file's first whole lines within the bound",
                "entries " + std::to_string(entries.size()) + ", expected " + std::to_string(expected.size()));
    return 0;
}
