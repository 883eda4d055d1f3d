// What the targets that read files share: a folder of their own for the
// whole run, and a file's lines as the settings store splits them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

// A folder made when the run starts and removed at its end; libFuzzer runs
// the inputs one at a time, so one folder does for all of them. It lies in
// memory where it can, because the program syncs what it saves.
class TFuzzFolder {
public:
    explicit TFuzzFolder(const char* name)
    {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string path = (base / (std::string("kobaru-fuzz-") + name + "-XXXXXX")).string();
        if (::mkdtemp(path.data()) == nullptr)
            std::abort();
        FPath = path;
    }
    ~TFuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TFuzzFolder(const TFuzzFolder&) = delete;
    TFuzzFolder& operator=(const TFuzzFolder&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// The lines of a file as the store's Load takes them, written out plainly
// to check it against: CR LF, CR or LF end a line, and a last line without
// an end is a line too.
inline std::vector<std::string> FuzzStoreLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}
