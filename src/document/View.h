// The four ways a block is shown. The window chooses one; the document
// gives a block's text in it and reads an edited text back.
#pragma once

#include <cstdint>

enum class TView : int32_t { Text = 0, Crystal = 1, Dump = 2, Binary = 3 };
