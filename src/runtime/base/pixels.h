// A block of 32-bit pixels: premultiplied ARGB in native byte order (the
// layout of cairo's ARGB32 image surfaces), rows top-down, stride width * 4.
// Window backing stores, faces and DIB sections are held in this form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rt {

struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // On a desktop of scale N above 1: the same picture drawn N times finer,
    // N * width by N * height pixels in the same row order, or nothing. Only
    // drawing through the runtime keeps it (see imaging/device_scale.h);
    // Resize drops it.
    int fineScale = 0;
    std::vector<std::uint32_t> fine;

    void Resize(int w, int h)
    {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
        DropFine();
    }
    bool HasFine() const
    {
        return fineScale > 1 && fine.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                                   static_cast<std::size_t>(fineScale * fineScale);
    }
    void DropFine()
    {
        fineScale = 0;
        fine.clear();
        fine.shrink_to_fit();
    }
    bool Empty() const { return width == 0 || height == 0; }
    std::uint32_t At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    int Stride() const { return width * 4; }
};

inline std::uint8_t Alpha(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 24); }
inline std::uint8_t Red(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 16); }
inline std::uint8_t Green(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 8); }
inline std::uint8_t Blue(std::uint32_t p) { return static_cast<std::uint8_t>(p); }

// A premultiplied pixel as straight (non-premultiplied) ARGB.
inline std::uint32_t Unpremultiply(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    if (a == 255 || a == 0)
        return a == 0 ? 0 : p;
    auto div = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (div((p >> 16) & 0xFF) << 16) | (div((p >> 8) & 0xFF) << 8) | div(p & 0xFF);
}

}  // namespace rt
