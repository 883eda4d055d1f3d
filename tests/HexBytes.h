// Bytes as hex pairs ("82 A0 0D "), so that a failure shows where two byte
// strings differ, and back: By("61 81 0D") is "a\x81\r".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string Hex(std::string_view bytes)
{
    std::string out;
    char pair[4];
    for (const unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", b);
        out += pair;
    }
    return out;
}

inline std::string By(std::string_view hex)
{
    std::string out;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}
