// What the list tests share: a data list's items as strings, filling a list,
// and a temporary folder that goes away with the test.
#pragma once

#include "lists/DataList.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> Items(const TDataList& list)
{
    std::vector<std::string> items;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TDataBlock b;
        list.GetItem(i, b);
        items.emplace_back(b.Data, static_cast<size_t>(b.Size));
    }
    return items;
}

inline void Fill(TDataList& list, const std::vector<std::string>& items)
{
    for (const std::string& s : items)
        list.Add(BlockOf(s));
}

struct TTempDir {
    std::filesystem::path path;
    TTempDir()
    {
        std::string t = (std::filesystem::temp_directory_path() / "kobaru-lists-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TTempDir() { std::filesystem::remove_all(path); }
    std::string Name(const char* n) const { return (path / n).string(); }
};
