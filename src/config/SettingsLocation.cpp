/*
 * Decides which folder holds the settings file and "Find.txt", and names the settings file after
 * the executable. Decide tries the environment variable, then the executable's own folder, then a
 * per-user folder, and takes the first that fits. SettingsFolder keeps that answer, and
 * FindHistoryPath builds on it.
 */
#include "config/SettingsLocation.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// An installed program (PREFIX/bin/kobaru beside PREFIX/share/kobaru/) never
// keeps its settings in bin/: run by root, /usr/bin would be "writable" and
// collect a settings file and "Find.txt" that no package owns.
bool IsInstalled(const std::string& folder)
{
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(folder) / ".." / "share" / "kobaru", ec);
}

std::string Decide()
{
    std::error_code ec;
    if (const char* dir = std::getenv("KOBARU_CONFIG_DIR"); dir && *dir) {
        std::filesystem::create_directories(dir, ec);
        return dir;
    }
    const std::string exe = ExecutablePath();
    const size_t slash = exe.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = slash == 0 ? "/" : exe.substr(0, slash);
        if (::access(folder.c_str(), W_OK) == 0 && !IsInstalled(folder))
            return folder;
    }
    std::string base;
    // A relative XDG_CONFIG_HOME is passed over, as the XDG specification asks.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    const std::string folder = base + "/kobaru";
    std::filesystem::create_directories(folder, ec);
    return folder;
}

} // namespace

// Empty when the link cannot be read: Decide then goes on to the per-user folder, and
// SettingsFileName falls back to "kobaru".
std::string ExecutablePath()
{
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

const std::string& SettingsFolder()
{
    // Set on the first call, so later changes to the environment have no effect.
    static const std::string folder = Decide();
    return folder;
}

std::string SettingsFileName()
{
    std::string name = ExecutablePath();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    // A dot in first place is no extension: "kobaru.bin" gives "kobaru.ini", but ".kobaru" gives
    // ".kobaru.ini".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    if (name.empty())
        name = "kobaru";
    return name + ".ini";
}

std::string FindHistoryPath()
{
    const std::string& folder = SettingsFolder();
    // Decide never returns an empty string, so back() is valid here.
    return folder + (folder.back() == '/' ? "" : "/") + "Find.txt";
}
