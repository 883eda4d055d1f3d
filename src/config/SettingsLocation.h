// Where the settings file and "Find.txt" live: the executable's folder, or
// ~/.config/kobaru when that folder cannot be written or the program is
// installed (share/kobaru/ stands beside its folder), or the folder named by
// KOBARU_CONFIG_DIR. Decided once per run.
#pragma once

#include <string>

std::string ExecutablePath();
// The folder, without a trailing "/" (except for "/" itself); created when
// it does not exist yet.
const std::string& SettingsFolder();
// The executable's base name with ".ini", as the parameter store names it.
std::string SettingsFileName();
std::string FindHistoryPath();
