// The settings the start-up applies, read from any settings file.
//
// Input: the settings file's bytes, turned into the store's lines as Load
// splits them. Every value the start-up takes must be within its range,
// keys that could not be read must be set back to values that can, and a
// second read must find nothing more to set back and give the same values.
#include "FuzzFiles.h"
#include "FuzzInput.h"

#include "config/Param.h"
#include "config/SettingKeys.h"
#include "config/StartupSettings.h"

#include <string>
#include <vector>

namespace {

std::string Describe(const TStartupSettings& s)
{
    std::string d;
    for (const int32_t v : {s.WindowState, s.ClientWidth, s.ClientHeight, s.FontSize, s.FontColor, s.BCount, s.BSize,
                            s.TabSize})
        d += std::to_string(v) + " ";
    for (const bool b : {s.WordWrap, s.BinaryOperation, s.DefaultExt, s.MatchCase, s.Indent, s.EOption, s.FOption,
                         s.FindOption})
        d += b ? 'T' : 'F';
    return d + " styles " + s.FontStyle.to_string() + " font " + FuzzHex(s.FontName) + " find " + FuzzHex(s.FindStr);
}

void CheckRanges(const TStartupSettings& s)
{
    const std::string d = Describe(s);
    FuzzRequire(s.WindowState >= 0 && s.WindowState <= 2, "the window state is normal, minimized or maximized", d);
    FuzzRequire(s.ClientWidth >= 1 && s.ClientWidth <= MaxClientSize, "the client width is within its range", d);
    FuzzRequire(s.ClientHeight >= 1 && s.ClientHeight <= MaxClientSize, "the client height is within its range", d);
    FuzzRequire(s.FontSize >= 1 && s.FontSize <= MaxFontSize, "the font size is within its range", d);
    FuzzRequire(s.BCount >= -1 && s.BCount <= 1024, "the block count is within -1..1024", d);
    FuzzRequire(s.BSize >= 1024 && s.BSize <= 262144 && s.BSize % 1024 == 0,
                "the block size is a whole number of KB within 1..256 KB", d);
    FuzzRequire(s.TabSize >= 0 && s.TabSize <= 32, "the tab size is within 0..32", d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TParameter store;
    for (const std::string& line : FuzzStoreLines(bytes))
        store.Add(line);
    const int32_t before = store.Count();
    // The code page key, newer than most settings files, is added without a
    // message where it is missing.
    int32_t silent = 1;
    for (const std::string& line : store.Lines()) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && FindSettingKey(std::string_view(line).substr(0, eq)) == FindSettingKey("CodePage"))
            silent = 0;
    }

    std::vector<std::string> resets;
    const TStartupSettings first = ReadStartupSettings(store, resets);
    CheckRanges(first);
    FuzzRequire(resets.size() <= 19, "at most one message for each key the start-up reads");
    FuzzRequire(store.Count() <= before + static_cast<int32_t>(resets.size()) + silent,
                "only a key set back (or the code page key) adds a line, and only when it was missing");

    std::vector<std::string> again;
    const TStartupSettings second = ReadStartupSettings(store, again);
    FuzzRequire(again.empty(), "keys set back to their first-start values read without error",
                again.empty() ? std::string() : again.front());
    FuzzRequire(Describe(first) == Describe(second), "a key set back gives the value that was used",
                Describe(first) + "\n" + Describe(second));
    return 0;
}
