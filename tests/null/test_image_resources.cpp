// The program's artwork as images: PNG resources, state strips cut into
// frames, button state tables and the launcher's composed canvas. Synthetic
// resources (made in memory, standing in for the embedded ones) check the
// pixels exactly; the last group checks the shipped artwork itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/gdip.h"
#include "runtime/imaging/gdiplus.h"
#include "runtime/imaging/resources.h"
#include "runtime/imaging/wingdi.h"
#include "toolkit/image_resources.h"
#include "toolkit/state_images.h"

namespace {

using rt::PixelBuffer;

// The result is a copy, so it stays valid after the image is deleted. LauncherCanvasWithOverlay149
// relies on that when it deletes both source images and goes on reading their pixels.
PixelBuffer PixelsOf(CGdipImage* image)
{
    PixelBuffer p;
    rt::imaging::CopyImagePixels(image->m_pImage, &p);
    return p;
}

// The empty check comes first because all_of is true for an empty range, so a frame that had lost
// its pixels would otherwise count as uniform.
bool Uniform(const PixelBuffer& p, std::uint32_t v)
{
    return !p.Empty() && std::all_of(p.pixels.begin(), p.pixels.end(), [v](std::uint32_t q) { return q == v; });
}

// Opaque colours of the bands of a synthetic strip; the last one fills rows
// that belong to no frame.
constexpr std::uint32_t kBand[4] = {0xFFC01010u, 0xFF10C010u, 0xFF1010C0u, 0xFFFFFF00u};

// A strip w x h whose frames are plain colours, premultiplied.
PixelBuffer StripPixels(int w, int h)
{
    PixelBuffer p;
    p.Resize(w, h);
    const int frame = h / 3;
    // A row's band is its frame number, with leftover rows clamped to the fourth colour. A height
    // of 224 gives frames of 74 rows, so rows 222 and 223 yield 3 and turn yellow. Heights 1 and 2
    // give a frame of 0, where the test on frame avoids a division by zero and the strip is yellow
    // throughout.
    for (int y = 0; y < h; ++y)
        std::fill(p.Row(y), p.Row(y) + w, kBand[frame > 0 ? std::min(y / frame, 3) : 3]);
    return p;
}

// The fixture compares the number of live global blocks before and after a test, so a test body
// must delete every image it loads or TearDown reports the leak.
class ImageResources : public testing::Test {
protected:
    void SetUp() override { blocks_ = rt::LiveGlobalBlocks(); }
    void TearDown() override
    {
        rt::res::ClearResourceOverrides();
        // The overlay settings are globals shared by the whole process. The canvas test leaves
        // them changed, and OverlayDefaults further down expects these values.
        g_overlayPngId = 143;
        g_overlayPos = POINT{280, 0};
        EXPECT_EQ(rt::LiveGlobalBlocks(), blocks_) << "every resource copy was freed with its image";
    }
    // The art is premultiplied, and tests compare decoded pixels directly with it. The override
    // stays in force until TearDown clears it or RemoveResource is called for the id.
    static void Provide(unsigned id, const PixelBuffer& art) { rt::res::OverrideResource(id, rt::imaging::EncodePng(art)); }

private:
    std::size_t blocks_ = 0;
};

TEST_F(ImageResources, LoadPngResourceDecodesAndKeepsItsCopyWhileTheImageLives)
{
    PixelBuffer art = StripPixels(7, 9);
    // PNG holds straight alpha, so this pixel is converted on the way in and out. It survives
    // rounding to nearest: red 0x10 at alpha 0x40 becomes 64 straight, and 64 * 64 / 255 gives 16
    // again. That is why the pixels can be compared exactly.
    art.Row(0)[0] = 0x40102030u;  // premultiplied, translucent
    Provide(700, art);
    const std::size_t before = rt::LiveGlobalBlocks();
    CGdipImage* image = LoadPngResource(700);
    // The image holds one global block, the copy of its resource, for as long as it lives.
    // Deleting the image must bring the count back.
    EXPECT_EQ(rt::LiveGlobalBlocks(), before + 1);
    EXPECT_EQ(image->GetWidth(), 7u);
    EXPECT_EQ(image->GetHeight(), 9u);
    EXPECT_EQ(PixelsOf(image).pixels, art.pixels);
    delete image;
    EXPECT_EQ(rt::LiveGlobalBlocks(), before);

    // Only the low 16 bits of the id count.
    CGdipImage* wide = LoadPngResource(0x10000 + 700);
    // The id is 0x102BC, which cut to 16 bits is 0x02BC, or 700, so the same art comes back.
    EXPECT_EQ(wide->GetWidth(), 7u);
    delete wide;
}

TEST_F(ImageResources, MissingOrBrokenResourcesGiveImagesWithoutPixels)
{
    std::vector<std::uint8_t> broken = rt::imaging::EncodePng(StripPixels(4, 4));
    // The first 16 bytes are the PNG signature plus the length and type of the header chunk.
    // Keeping them leaves data that still looks like a PNG but fails once the header fields are
    // read.
    std::fill(broken.begin() + 16, broken.end(), 0x33);
    rt::res::OverrideResource(701, broken);
    rt::res::OverrideResource(702, {});
    rt::res::RemoveResource(703);
    // The three ids fail in different ways: damaged data, a resource of zero bytes and no resource
    // at all. The caller gets the same result for each, a non-null image of size 0 x 0 that it
    // still has to delete.
    for (int id : {701, 702, 703}) {
        SCOPED_TRACE(id);
        CGdipImage* image = LoadPngResource(id);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), 0u);
        EXPECT_EQ(image->GetHeight(), 0u);
        // Frames of it are likewise without pixels.
        std::vector<CGdipImage*> frames = SplitStateStrip(image);
        // Callers may index three frames without checking the strip first, and they own the frames
        // even when these have no pixels.
        ASSERT_EQ(frames.size(), 3u);
        for (CGdipImage* f : frames) {
            EXPECT_EQ(f->GetWidth(), 0u);
            EXPECT_EQ(f->GetHeight(), 0u);
            delete f;
        }
        delete image;
    }
}

TEST_F(ImageResources, SplitStateStripCutsThreeEqualFrames)
{
    struct Case {
        int width, height, frameHeight;
    };
    // The frame height is the strip height divided by 3, rounded down. 224 leaves two rows over,
    // which must not show up in the last frame, and heights 2 and 1 round down to frames without
    // rows.
    const Case cases[] = {{127, 222, 74}, {121, 225, 75}, {15, 48, 16}, {127, 224, 74}, {9, 2, 0}, {9, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const PixelBuffer art = StripPixels(c.width, c.height);
        GpBitmap* native = nullptr;
        GdipCreateBitmapFromScan0(c.width, c.height, c.width * 4, PixelFormat32bppPARGB,
                                  reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(art.pixels.data())), &native);
        CGdipImage strip(native);
        std::vector<CGdipImage*> frames = SplitStateStrip(&strip);
        ASSERT_EQ(frames.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            if (c.frameHeight == 0) {
                // The product is zero if either side is zero, so the test leaves open whether an
                // empty frame keeps the strip's width.
                EXPECT_EQ(frames[k]->GetWidth() * frames[k]->GetHeight(), 0u) << "frame " << k;
            } else {
                EXPECT_EQ(frames[k]->GetWidth(), static_cast<UINT>(c.width));
                EXPECT_EQ(frames[k]->GetHeight(), static_cast<UINT>(c.frameHeight));
                // A frame cut one row too high or too low would pick up a row of the neighbouring
                // band and no longer be uniform.
                EXPECT_TRUE(Uniform(PixelsOf(frames[k]), kBand[k])) << "frame " << k;
            }
            delete frames[k];
        }
        // The strip is only read.
        EXPECT_EQ(strip.GetHeight(), static_cast<UINT>(c.height));
    }
}

TEST_F(ImageResources, ButtonStateTableHoldsTheFramesInTheirSlots)
{
    Provide(710, StripPixels(121, 225));
    CStateImageTable table = BuildButtonStateTable(710);
    ASSERT_EQ(table.size(), 5u);
    // A strip has three frames for five slots. The disabled and selected slots stay null, so code
    // that reads the table must expect null there.
    EXPECT_EQ(table[TWS_DISABLED], nullptr);
    EXPECT_EQ(table[TWS_SELECTED], nullptr);
    const std::pair<int, std::uint32_t> filled[] = {{TWS_NORMAL, kBand[0]}, {TWS_MOUSEOVER, kBand[1]}, {TWS_PRESSED, kBand[2]}};
    for (auto [slot, colour] : filled) {
        ASSERT_NE(table[slot], nullptr) << slot;
        EXPECT_EQ(table[slot]->GetHeight(), 75u);
        EXPECT_TRUE(Uniform(PixelsOf(table[slot]), colour)) << slot;
    }
    ReleaseStateImages(table);
    // Releasing also nulls the slots, so the table holds no pointers to deleted images. TearDown's
    // block count shows whether the images were really freed.
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](CGdipImage* i) { return i == nullptr; }));

    rt::res::RemoveResource(711);
    CStateImageTable missing = BuildButtonStateTable(711);
    ASSERT_EQ(missing.size(), 5u);
    for (int slot : {TWS_NORMAL, TWS_MOUSEOVER, TWS_PRESSED}) {
        // Missing artwork still fills these slots with image objects. A null check therefore tells
        // an unused state from a used one, not missing art from present art.
        ASSERT_NE(missing[slot], nullptr);
        EXPECT_EQ(missing[slot]->GetWidth(), 0u);
    }
    EXPECT_EQ(missing[TWS_DISABLED], nullptr);
    EXPECT_EQ(missing[TWS_SELECTED], nullptr);
    ReleaseStateImages(missing);
}

// Source over destination on premultiplied pixels, to within rounding.
std::uint32_t Over(std::uint32_t s, std::uint32_t d)
{
    // For the half transparent overlay pixel 0x80400000, inv is 127. Over an opaque pixel with red
    // 100, red becomes 64 + (100 * 127 + 127) / 255 = 64 + 50 = 114, and alpha becomes 128 + 127 =
    // 255.
    const std::uint32_t inv = 255 - (s >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t c = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * inv + 127) / 255;
        // The cap keeps a channel that exceeds 255 from carrying into the next one.
        out |= std::min<std::uint32_t>(c, 255) << shift;
    }
    return out;
}
bool Near(std::uint32_t a, std::uint32_t b)
{
    // Channels are compared one by one because the packed values mislead: 0x0100 and 0x00FF differ
    // by 1 as numbers but by 255 in the lowest channel.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1)
            return false;
    return true;
}

TEST_F(ImageResources, LauncherCanvasPutsBackgroundBelowTheBandAndOverlayOnTop)
{
    // An opaque background whose pixels all differ, and overlays whose upper
    // rows are opaque and lower rows half transparent.
    PixelBuffer background;
    background.Resize(867, 556);
    // Red follows the row and green the column, so a background placed one row or column off
    // changes colour at once. Blue tells the 256-column blocks apart, where green repeats.
    for (int y = 0; y < 556; ++y)
        for (int x = 0; x < 867; ++x)
            background.Row(y)[x] = 0xFF000000u | (static_cast<std::uint32_t>(y & 0xFF) << 16) |
                                   (static_cast<std::uint32_t>(x & 0xFF) << 8) | static_cast<std::uint32_t>((x >> 8) + 1);
    Provide(kLauncherBackgroundPngId, background);
    // The opaque part ends at row 40 and the band at row 50. One overlay thus covers three cases:
    // opaque rows, half transparent rows over the empty band, and half transparent rows over the
    // background.
    auto overlay = [](int h) {
        PixelBuffer p;
        p.Resize(211, h);
        for (int y = 0; y < h; ++y)
            std::fill(p.Row(y), p.Row(y) + 211, y < 40 ? 0xFFE0E0E0u : 0x80400000u);
        return p;
    };
    Provide(149, overlay(160));
    Provide(143, overlay(162));

    struct Case {
        int overlayId, overlayHeight;
    };
    for (const Case c : {Case{149, 160}, Case{143, 162}}) {
        SCOPED_TRACE(c.overlayId);
        g_overlayPngId = c.overlayId;
        const PixelBuffer over = overlay(c.overlayHeight);
        CGdipImage* canvas = ComposeLauncherArtwork();
        ASSERT_EQ(canvas->GetWidth(), 867u);
        ASSERT_EQ(canvas->GetHeight(), 606u);
        const PixelBuffer p = PixelsOf(canvas);
        int wrong = 0;
        for (int y = 0; y < 606; ++y)
            for (int x = 0; x < 867; ++x) {
                // The overlay is 211 wide and starts at x = 280, so its last column is 280 + 211 -
                // 1 = 490.
                const bool inOverlay = x >= 280 && x <= 490 && y < c.overlayHeight;
                // Background row 0 lands on canvas row 50, which also explains the canvas height
                // of 556 + 50 = 606. Above it the canvas is fully transparent.
                const std::uint32_t below = y >= 50 ? background.At(x, y - 50) : 0u;
                const std::uint32_t want = inOverlay ? Over(over.At(x - 280, y), below) : below;
                // The counter goes up for every bad pixel, but only the first four are printed, so
                // one misplaced picture does not flood the log.
                if (!Near(p.At(x, y), want) && ++wrong < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << p.At(x, y) << " want " << want;
            }
        EXPECT_EQ(wrong, 0);
        delete canvas;
    }
}

TEST_F(ImageResources, LauncherCanvasWithMissingParts)
{
    PixelBuffer small;
    small.Resize(30, 20);
    std::fill(small.pixels.begin(), small.pixels.end(), 0xFF204060u);
    Provide(kLauncherBackgroundPngId, small);
    rt::res::RemoveResource(143);
    CGdipImage* noOverlay = ComposeLauncherArtwork();
    ASSERT_EQ(noOverlay->GetWidth(), 30u);
    // The canvas takes its size from the background that was loaded: 20 rows plus the band of 50.
    ASSERT_EQ(noOverlay->GetHeight(), 70u);
    const PixelBuffer p = PixelsOf(noOverlay);
    // Row 49 is the last one of the band and row 50 the first one of the background.
    EXPECT_EQ(p.At(0, 49), 0u);
    EXPECT_EQ(p.At(29, 50), 0xFF204060u);
    delete noOverlay;

    // Without a background the canvas keeps the background's own size, fully
    // transparent but for the overlay, so the launcher keeps its places.
    rt::res::RemoveResource(kLauncherBackgroundPngId);
    Provide(143, small);
    CGdipImage* noBackground = ComposeLauncherArtwork();
    ASSERT_EQ(noBackground->GetWidth(), 867u);
    ASSERT_EQ(noBackground->GetHeight(), 606u);
    const PixelBuffer q = PixelsOf(noBackground);
    EXPECT_EQ(q.At(g_overlayPos.x, g_overlayPos.y), 0xFF204060u);
    // The art used as overlay is 30 wide, so this is the first column to the right of it.
    EXPECT_EQ(q.At(g_overlayPos.x + 30, g_overlayPos.y), 0u);
    EXPECT_EQ(q.At(866, 605), 0u);
    delete noBackground;
}

// This test has no fixture and reads the globals as they stand, so it also fails if an earlier
// test leaves them changed.
TEST(LauncherLayout, OverlayDefaults)
{
    EXPECT_EQ(g_overlayPngId, 143);
    EXPECT_EQ(g_overlayPos.x, 280);
    EXPECT_EQ(g_overlayPos.y, 0);
}

// ---------------------------------------------------------------- the shipped artwork

TEST(ShippedArtwork, EveryPngResourceDecodesAtItsSize)
{
    struct Art {
        int id, width, height;
    };
    const Art arts[] = {{133, 127, 222}, {130, 121, 222}, {136, 121, 225}, {134, 127, 225}, {132, 15, 48},
                        {135, 15, 48},   {143, 211, 162}, {149, 211, 160}, {150, 867, 556}, {151, 193, 25},
                        {152, 193, 25},  {153, 193, 25},  {154, 193, 25}};
    for (const Art& a : arts) {
        CGdipImage* image = LoadPngResource(a.id);
        EXPECT_EQ(image->GetWidth(), static_cast<UINT>(a.width)) << "PNG " << a.id;
        EXPECT_EQ(image->GetHeight(), static_cast<UINT>(a.height)) << "PNG " << a.id;
        delete image;
    }
    // LoadIconW returns a shared icon, which is not destroyed after use.
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    ASSERT_NE(icon, nullptr) << "program icon 128";
    EXPECT_FALSE(rt::gdi::IconPixels(icon)->Empty());
}

TEST(ShippedArtwork, ButtonStripsGiveThreeVisibleFrames)
{
    const std::pair<int, UINT> strips[] = {{133, 74}, {130, 74}, {136, 75}, {134, 75}, {132, 16}, {135, 16}};
    for (auto [id, frameHeight] : strips) {
        SCOPED_TRACE(id);
        CStateImageTable table = BuildButtonStateTable(id);
        ASSERT_EQ(table.size(), 5u);
        // Whole frames go into the set, so its size reaches 3 only if no two states have identical
        // pixels.
        std::set<std::vector<std::uint32_t>> distinct;
        for (int slot : {TWS_NORMAL, TWS_MOUSEOVER, TWS_PRESSED}) {
            ASSERT_NE(table[slot], nullptr);
            EXPECT_EQ(table[slot]->GetHeight(), frameHeight);
            const PixelBuffer p = PixelsOf(table[slot]);
            EXPECT_TRUE(std::any_of(p.pixels.begin(), p.pixels.end(), [](std::uint32_t v) { return rt::Alpha(v) > 0; }))
                << "slot " << slot << " shows something";
            distinct.insert(p.pixels);
        }
        EXPECT_EQ(distinct.size(), 3u) << "the three states look different";
        ReleaseStateImages(table);
    }
}

TEST(ShippedArtwork, LauncherCanvasWithOverlay149)
{
    g_overlayPngId = 149;
    CGdipImage* canvas = ComposeLauncherArtwork();
    // The global is put back before the first ASSERT, because a failing ASSERT leaves the test at
    // once and would pass 149 on to later tests.
    g_overlayPngId = 143;
    ASSERT_EQ(canvas->GetWidth(), 867u);
    ASSERT_EQ(canvas->GetHeight(), 606u);
    const PixelBuffer p = PixelsOf(canvas);
    CGdipImage* backgroundImage = LoadPngResource(kLauncherBackgroundPngId);
    CGdipImage* overlayImage = LoadPngResource(149);
    const PixelBuffer background = PixelsOf(backgroundImage);
    const PixelBuffer overlay = PixelsOf(overlayImage);
    delete backgroundImage;
    delete overlayImage;

    int wrong = 0;
    bool overlayInBand = false;
    for (int y = 0; y < 606; ++y)
        for (int x = 0; x < 867; ++x) {
            // The overlay has 160 rows, so row 159 is its last.
            const bool inOverlay = x >= 280 && x <= 490 && y <= 159;
            const std::uint32_t below = y >= 50 ? background.At(x, y - 50) : 0u;
            const std::uint32_t want = inOverlay ? Over(overlay.At(x - 280, y), below) : below;
            if (!Near(p.At(x, y), want) && ++wrong < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << p.At(x, y) << " want " << want;
            // Near would accept a difference of 1 per channel. Outside the overlay the band must
            // be exactly zero.
            if (y < 50 && !inOverlay && p.At(x, y) != 0 && ++wrong < 5)
                ADD_FAILURE() << x << "," << y << " lies in the transparent band";
            overlayInBand |= y < 50 && inOverlay && rt::Alpha(p.At(x, y)) > 0;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(overlayInBand) << "the overlay reaches into the band";
    delete canvas;
}

}  // namespace
