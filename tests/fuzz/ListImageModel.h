// An independent reading of the list stream image, against which the lists'
// own LoadFromStream is checked: signature (9 characters and a zero byte),
// count, size, offsets table, data, all integers 32-bit little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TImageModel {
    // Not examined at all: too short for the smallest image.
    bool Touched = false;
    // Every check passed: the items below are the image's.
    bool Accepted = false;
    // Bytes examined from the start of the image.
    size_t Consumed = 0;
    std::vector<std::string> Items;
};

inline int64_t ImageInt(std::string_view bytes, size_t at)
{
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    return static_cast<int32_t>(v);
}

// trailerMinimum: the room the image must leave after its data (22 bytes,
// an empty tag image, for the info list).
inline TImageModel ReadImageModel(std::string_view bytes, const char* signature, size_t trailerMinimum)
{
    TImageModel m;
    if (bytes.size() < 22 + trailerMinimum)
        return m;
    m.Touched = true;
    m.Consumed = 10;
    if (bytes.substr(0, 9) != std::string_view(signature, 9) || bytes[9] != '\0')
        return m;
    m.Consumed = 18;
    const int64_t count = ImageInt(bytes, 10), size = ImageInt(bytes, 14);
    const int64_t left = static_cast<int64_t>(bytes.size()) - 18;
    if (count < 0 || size < 0 || left < 4 * (count + 1) + size + static_cast<int64_t>(trailerMinimum))
        return m;
    std::vector<int64_t> offsets;
    for (int64_t k = 0; k <= count; ++k)
        offsets.push_back(ImageInt(bytes, 18 + 4 * static_cast<size_t>(k)));
    m.Consumed += 4 * offsets.size();
    if (offsets.front() != 0 || offsets.back() != size)
        return m;
    // A table that runs backwards would describe items outside the data.
    for (size_t k = 1; k < offsets.size(); ++k)
        if (offsets[k] < offsets[k - 1])
            return m;
    const std::string_view data = bytes.substr(m.Consumed, static_cast<size_t>(size));
    for (size_t k = 0; k + 1 < offsets.size(); ++k)
        m.Items.emplace_back(data.substr(static_cast<size_t>(offsets[k]), static_cast<size_t>(offsets[k + 1] - offsets[k])));
    m.Consumed += static_cast<size_t>(size);
    m.Accepted = true;
    return m;
}

inline void PutImageInt(std::string& out, int64_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((u >> (8 * k)) & 0xFF);
}

inline std::string WriteImageModel(const std::vector<std::string>& items, const char* signature)
{
    std::string out(signature, 9);
    out += '\0';
    std::string data;
    for (const std::string& item : items)
        data += item;
    PutImageInt(out, static_cast<int64_t>(items.size()));
    PutImageInt(out, static_cast<int64_t>(data.size()));
    int64_t offset = 0;
    PutImageInt(out, 0);
    for (const std::string& item : items)
        PutImageInt(out, offset += static_cast<int64_t>(item.size()));
    return out + data;
}
