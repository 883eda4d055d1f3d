// The tab size that a file's extension asks for, used while the setting
// DefaultExt is on: by the main window, the preview and the PDF printout.
#pragma once

#include <cstdint>
#include <string_view>

// ".pas" gives 2; ".c", ".h", ".cpp" and ".hpp" give 4; any other extension,
// and none, gives 8. The extension is the last "."-part of the name after its
// last "/", compared without regard to ASCII case.
int32_t TabSizeFor(std::string_view fileName);
