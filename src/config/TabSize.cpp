/*
 * Picks a tab size from the file name alone, without opening the file.
 */
#include "config/TabSize.h"

#include <algorithm>
#include <string>

int32_t TabSizeFor(std::string_view fileName)
{
    // The folders are cut off first so that a dot in them does not count: "src.c/readme" has no
    // extension and gives 8.
    const size_t slash = fileName.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return 8;
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (ext == ".pas")
        return 2;
    if (ext == ".c" || ext == ".h" || ext == ".cpp" || ext == ".hpp")
        return 4;
    return 8;
}
