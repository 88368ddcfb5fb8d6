// The driver in use by the window system, and the input rule of faces that
// every driver shares.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/driver.h"

namespace rt {
namespace {
// Borrowed, not owned: nothing here deletes the driver, so it must outlive every use made through
// CurrentDriver.
Driver* g_driver = nullptr;
}

Driver& CurrentDriver()
{
    // A reference cannot stand for "none", so a call before SetDriver, or after
    // SetDriver(nullptr), ends the process.
    if (!g_driver) {
        std::fprintf(stderr, "lumo runtime: no driver set\n");
        std::abort();
    }
    return *g_driver;
}

void SetDriver(Driver* driver) { g_driver = driver; }

namespace {
// A pixel of a face that is not opaque takes the mouse unless it is wholly
// transparent: a faint shadow still does.
bool PixelTakesInput(std::uint32_t argb) { return Alpha(argb) != 0; }

bool InsideAny(const std::vector<RECT>& rects, POINT p)
{
    // Right and bottom edges are exclusive: a rectangle from 0 to 10 takes 9 but not 10, and an
    // empty one takes nothing.
    return std::any_of(rects.begin(), rects.end(),
                       [p](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; });
}
}  // namespace

bool FaceTakesInput(const Face& face, POINT p)
{
    if (face.mode == FaceMode::Opaque)
        return true;
    return InsideAny(face.inputRects, p) || (face.pixels && PixelTakesInput(face.pixels->At(p.x, p.y)));
}

bool InputShapeMayChange(const Face& face, const std::vector<RECT>& rectsBefore)
{
    auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    // Rectangles are compared in order, so the same set reordered counts as a change; differing
    // lengths compare unequal.
    return face.whole || face.alphaChanged ||
           !std::equal(face.inputRects.begin(), face.inputRects.end(), rectsBefore.begin(), rectsBefore.end(), same);
}

std::vector<RECT> InputShape(const Face& face)
{
    std::vector<RECT> shape;
    if (face.pixels) {
        const PixelBuffer& px = *face.pixels;
        std::size_t bandStart = 0;  // first rectangle of the previous row's band
        std::vector<std::pair<LONG, LONG>> runs, previous;
        for (int y = 0; y < px.height; ++y) {
            const std::uint32_t* row =
                px.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(px.width);
            runs.clear();
            int x = 0;
            while (x < px.width) {
                while (x < px.width && !PixelTakesInput(row[x]))
                    ++x;
                const int start = x;
                while (x < px.width && PixelTakesInput(row[x]))
                    ++x;
                if (x > start)
                    runs.emplace_back(start, x);
            }
            // Row 0 with runs 1-3 and 4-5 adds two rectangles with bottom 1; an equal row 1 moves
            // both bottoms to 2. A row without runs adds nothing but becomes `previous`, so equal
            // runs below a gap start new rectangles.
            if (!runs.empty() && runs == previous) {
                for (std::size_t i = bandStart; i < shape.size(); ++i)
                    ++shape[i].bottom;
            } else {
                // Rectangles before this index belong to finished bands and must not grow.
                bandStart = shape.size();
                for (const auto& [left, right] : runs)
                    shape.push_back(RECT{left, y, right, y + 1});
            }
            std::swap(runs, previous);
        }
    }
    // Appended only after the rows are done, since growing a band stretches everything from
    // bandStart to the end. They may overlap the pixel runs.
    for (const RECT& r : face.inputRects)
        if (r.right > r.left && r.bottom > r.top)
            shape.push_back(r);
    return shape;
}

}  // namespace rt
