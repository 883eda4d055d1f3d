// The bytes of a small test document's blocks one after another.
#pragma once

#include "document/Document.h"

#include <string>

inline std::string BlocksJoined(const TDocument& document)
{
    std::string bytes;
    for (int32_t i = 0; i < document.BlockCount(); ++i)
        bytes += document.BlockBytes(i);
    return bytes;
}
