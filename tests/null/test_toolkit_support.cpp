// Images and the message map of the toolkit tests' dialog.
#include "test_toolkit_support.h"

namespace tktest {

// Builds the pictures the toolkit tests draw with: a solid image is a painted one whose pixel
// function ignores the position, and a slot table holds solid images in one colour per state.
BEGIN_MESSAGE_MAP(CTestTranslucentDlg, CTranslucentDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CGdipImage* PaintedImage(int width, int height, const std::function<std::uint32_t(int, int)>& pixel)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                pixel(x, y);
    GpBitmap* bitmap = nullptr;
    // Rows are packed without padding, so the stride is four bytes a pixel: 240 for an image 60
    // wide.
    const GpStatus status = GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                                      reinterpret_cast<BYTE*>(pixels.data()), &bitmap);
    return new CGdipImage(bitmap, status);
}

CGdipImage* SolidImage(int width, int height, std::uint32_t argb)
{
    return PaintedImage(width, height, [argb](int, int) { return argb; });
}

CStateImageTable SlotTable(int width, int height, bool full)
{
    CStateImageTable table = MakeEmptyStateTable();
    for (int slot = 0; slot < static_cast<int>(TWS_COUNT); ++slot) {
        // These two entries stay as MakeEmptyStateTable left them, which lets a test see the
        // fallback to the normal picture.
        if (!full && (slot == TWS_DISABLED || slot == TWS_SELECTED))
            continue;
        table[static_cast<std::size_t>(slot)] = SolidImage(width, height, kSlotColours[slot]);
    }
    return table;
}

}  // namespace tktest
