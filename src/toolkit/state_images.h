// The state image table of a translucent widget: one image per widget state,
// indexed by the TWS_ constants. A slot may be empty (nullptr). Whoever holds
// the table owns the images in it.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gdip.h"

constexpr int TWS_NORMAL = 0;
constexpr int TWS_DISABLED = 1;
constexpr int TWS_MOUSEOVER = 2;
constexpr int TWS_PRESSED = 3;
constexpr int TWS_SELECTED = 4;
constexpr std::size_t TWS_COUNT = 5;

using CStateImageTable = std::vector<CGdipImage*>;

// A table of TWS_COUNT empty slots.
inline CStateImageTable MakeEmptyStateTable() { return CStateImageTable(TWS_COUNT, nullptr); }

// Releases every image in the table and empties its slots.
inline void ReleaseStateImages(CStateImageTable& table)
{
    for (CGdipImage*& image : table) {
        delete image;
        image = nullptr;
    }
}
