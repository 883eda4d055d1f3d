// The converter of the command line: the views of a file on standard output
// without any window.
//   kobaru --export text|crystal|dump|binary [--data-option] [--] [FILE]
//   kobaru --import text|dump [--] [FILE]
// Every mode reads and writes in slices, so that its memory stays small
// whatever the size of the input or the length of its lines.
#pragma once

#include <string>
#include <vector>

// True when the arguments ask for the converter (or for --help/--version).
bool IsConverterCall(const std::vector<std::string>& args);
// Runs it; the exit code: 0 done, 2 bad arguments or input, 1 output failed.
int RunConverter(const std::vector<std::string>& args);
std::string UsageText();
