#include "editor/Converter.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (IsConverterCall(args))
        return RunConverter(args);
    std::fputs("kobaru: the editor window is not part of this build yet; this version offers\n"
               "the converter only.\n\n",
               stderr);
    std::fputs(UsageText().c_str(), stderr);
    return 2;
}
