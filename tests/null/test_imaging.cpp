// Drawing services of the runtime: device contexts and DIB sections, the GDI+
// flat API (images, PNG streams, fonts, text), resources, memory streams and icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdip.h"
#include "runtime/imaging/gdiplus.h"
#include "runtime/imaging/resources.h"
#include "runtime/imaging/wingdi.h"
#include "toolkit/gdip_font.h"

namespace {

using rt::PixelBuffer;

// Channels run 0xAARRGGBB. At full alpha the premultiplied and the straight form of a colour are
// the same number, so these constants serve both as input to SolidImage and as the expected value
// in a premultiplied buffer.
constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// The edges are inclusive pixel indices, hence the + 1 in sizes and centres: ink in columns 10 to
// 19 has Width() 10 and CentreX() 15, the middle of the area measured along pixel edges.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left when empty
    bool Empty() const { return right < left; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    double CentreX() const { return (left + right + 1) / 2.0; }
    double CentreY() const { return (top + bottom + 1) / 2.0; }
};

// Scans the whole buffer and returns the smallest box holding the pixels for which ink is true.
template <class Pred>
Box BoxOf(const PixelBuffer& p, Pred ink)
{
    // The box starts inside out so the first matching pixel sets all four edges through min and
    // max. With no match right stays at -1, below left, and Empty() holds; Width() is then
    // negative, so check Empty() before trusting a size or centre.
    Box b{p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (ink(p.At(x, y))) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}
// The threshold drops the faint fringe of antialiased shapes. It needs a transparent background,
// because an opaque one would count as ink everywhere; text on white is measured by DarkInk
// instead.
Box AlphaInk(const PixelBuffer& p) { return BoxOf(p, [](std::uint32_t v) { return rt::Alpha(v) > 0x40; }); }
// Dark ink on a white, opaque background.
Box DarkInk(const PixelBuffer& p) { return BoxOf(p, [](std::uint32_t v) { return rt::Red(v) < 0xA0; }); }

// Rows are taken as tightly packed, so the stride is w * 4, and the colours have straight alpha.
// The caller owns the returned image and ends it with GdipDisposeImage.
GpBitmap* ImageFromPixels(int w, int h, const std::vector<std::uint32_t>& straightArgb)
{
    GpBitmap* b = nullptr;
    // EXPECT is used because the fatal ASSERT macros work only in functions that return void.
    EXPECT_EQ(Ok, GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppARGB,
                                            reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(straightArgb.data())), &b));
    return b;
}
GpBitmap* SolidImage(int w, int h, std::uint32_t straightArgb)
{
    return ImageFromPixels(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), straightArgb));
}
// Returns the pixels as a buffer of their own in premultiplied form, so a test may dispose of the
// image and go on reading them, as DrawText below does.
PixelBuffer PixelsOf(GpImage* image)
{
    PixelBuffer p;
    rt::imaging::CopyImagePixels(image, &p);
    return p;
}

// A memory DC with a 32-bit DIB section selected, as a layered face is composed.
struct Dib {
    // The sign of h picks the row order as in a Windows DIB header: positive stores the lowest
    // picture row first, negative stores the top row first. height keeps the absolute value, and
    // bottomUp keeps what the sign said. At 4 bytes a pixel a row is already DWORD aligned, so the
    // image size needs no padding.
    Dib(int w, int h) : width(w), height(h < 0 ? -h : h), bottomUp(h > 0)
    {
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB,
                                          static_cast<DWORD>(w * 4 * height), 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint32_t*>(p);
        // The DC's previous bitmap is kept because the destructor has to select it back.
        old = SelectObject(dc, bitmap);
    }
    ~Dib()
    {
        // The order matters: an object still selected into a DC is not to be deleted, so the old
        // bitmap goes back first, then the section is deleted, then the DC.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The pixel at picture coordinates, read from the bits the way their row order says.
    std::uint32_t At(int x, int y) const { return bits[(bottomUp ? height - 1 - y : y) * width + x]; }

    int width, height;
    bool bottomUp;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Points into memory that belongs to bitmap, so it is valid until the destructor deletes that
    // bitmap. It stays null when the section could not be made, which is why tests assert on it
    // before reading pixels.
    std::uint32_t* bits = nullptr;
};

// Returns the largest difference between two pixels over their four 8-bit channels, 0 when they
// are equal: 0x80FF0000 against 0x80FE0000 gives 1. The channels become int before the subtraction
// because unsigned values would wrap round when b is the larger.
int Near(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// ---------------------------------------------------------------- DIB sections and DCs

TEST(DibSection, RowsComeOutTheRightWayUpInBothOrders)
{
    for (int height : {3, -3}) {
        SCOPED_TRACE(height);
        Dib dib(4, height);
        ASSERT_NE(dib.bits, nullptr);
        EXPECT_EQ(rt::gdi::BitmapIsBottomUp(dib.bitmap), height > 0);
        EXPECT_EQ(rt::gdi::SelectedBitmap(dib.dc), dib.bitmap);

        // GDI paints the top row, GDI+ the bottom-right pixel.
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        // The right and bottom edges of a RECT are exclusive, so this covers columns 0 to 3 of row
        // 0 and nothing of row 1.
        RECT top{0, 0, 4, 1};
        FillRect(dib.dc, &top, red);
        DeleteObject(red);
        GpGraphics* g = nullptr;
        ASSERT_EQ(Ok, GdipCreateFromHDC(dib.dc, &g));
        GpBitmap* green = SolidImage(1, 1, kGreen);
        EXPECT_EQ(Ok, GdipDrawImageRectI(g, green, 3, 2, 1, 1));
        GdipDisposeImage(green);
        GdipDeleteGraphics(g);

        // The comparison includes alpha: the GDI fill must leave 0xFF in the top byte, and pixels
        // neither call touched must still be 0. A mix-up of row order would put the red in row 2
        // and fail here.
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(dib.At(x, 0), kRed);
            EXPECT_EQ(dib.At(x, 1), 0u);
        }
        EXPECT_EQ(dib.At(3, 2), kGreen);
        EXPECT_EQ(dib.At(2, 2), 0u);
        // GetPixel answers with a COLORREF, whose byte order is blue, green, red from the top, so
        // it is compared with RGB() and not with the constants used for the buffer.
        EXPECT_EQ(GetPixel(dib.dc, 0, 0), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(dib.dc, 3, 2), RGB(0, 255, 0));
        // The bitmap's pixel buffer is the bits themselves.
        EXPECT_EQ(rt::gdi::BitmapPixels(dib.bitmap)->pixels.data(), dib.bits);
    }
}

TEST(DibSection, StartsTransparentAndFailsWhenAskedTo)
{
    Dib dib(16, 8);
    ASSERT_NE(dib.bits, nullptr);
    EXPECT_TRUE(std::all_of(dib.bits, dib.bits + 16 * 8, [](std::uint32_t v) { return v == 0; }));

    BITMAPINFO info{};
    // The image size is 8 * 8 pixels * 4 bytes = 256.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 8, 1, 32, BI_RGB, 256, 0, 0, 0, 0};
    // Starts non-null so that the check below proves the failed call cleared the pointer itself.
    void* bits = &info;
    // Arms one failure. The first call uses it up, and the second, with the same arguments, must
    // succeed, which shows that the header was not the cause.
    rt::gdi::FailNextDibSections(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    HBITMAP ok = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(ok, nullptr);
    EXPECT_TRUE(DeleteObject(ok));

    // No failure is armed any more, so this refusal comes from the 24-bit depth alone.
    info.bmiHeader.biBitCount = 24;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(GdiObjects, HandlesAreCheckedBeforeUse)
{
    // The address of a local is a non-null pointer that no create function returned. As a handle
    // it must be refused with an error result, whichever kind of handle it is passed as.
    int notAnObject = 0;
    EXPECT_FALSE(DeleteObject(&notAnObject));
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(&notAnObject)));
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(&notAnObject), GetStockObject(BLACK_BRUSH)), nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // SelectObject returns what it replaces, which for a new DC is the stock white brush. The next
    // steps form a chain: deletion is refused while the brush is selected, selecting the old one
    // back returns the brush still intact, and only then does deletion succeed, once.
    HGDIOBJ previous = SelectObject(dc, brush);
    EXPECT_EQ(previous, GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(DeleteObject(brush)) << "a brush selected into a DC stays";
    EXPECT_EQ(SelectObject(dc, previous), brush);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush)) << "a deleted handle is unknown";

    // Deleting a stock object reports success but has no effect, so the same pen can still be
    // selected afterwards.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_NE(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr) << "stock objects survive DeleteObject";

    // A bitmap lives in one memory DC at a time.
    Dib dib(2, 2);
    // The bitmap is already selected into the DC inside dib, so selecting it into a second one
    // must fail with null.
    EXPECT_EQ(SelectObject(dc, dib.bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));

    // NULL_BRUSH has no colour to report, hence the false. COLOR_BTNFACE + 1 is the Windows
    // convention for passing a system colour as a brush handle; the 1 keeps colour index 0 from
    // looking like a null handle. The mask keeps the three colour bytes of GetSysColor.
    COLORREF c = 0;
    EXPECT_TRUE(rt::gdi::BrushColor(GetStockObject(GRAY_BRUSH), &c));
    EXPECT_EQ(c, RGB(128, 128, 128));
    EXPECT_FALSE(rt::gdi::BrushColor(GetStockObject(NULL_BRUSH), &c));
    EXPECT_TRUE(rt::gdi::BrushColor(reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), &c));
    EXPECT_EQ(c, GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
    EXPECT_TRUE(rt::gdi::BrushColor(GetSysColorBrush(COLOR_WINDOW), &c));
    EXPECT_EQ(c, GetSysColor(COLOR_WINDOW) & 0xFFFFFF);
}

// A surface DC over a fresh transparent buffer.
struct Surface {
    // origin is where DC point (0, 0) lands in the buffer. clip is in buffer coordinates with
    // exclusive right and bottom edges; its default is larger than the surfaces used here, so the
    // buffer's own size is the limit.
    explicit Surface(int w, int h, POINT origin = {0, 0}, RECT clip = {0, 0, 10000, 10000})
    {
        // The buffer gets its size before the DC is made over it. The DC refers to this member by
        // address and the destructor deletes the DC, so a Surface must not be copied or moved.
        pixels.Resize(w, h);
        dc = rt::gdi::CreateSurfaceDC(&pixels, origin, clip);
    }
    ~Surface() { DeleteDC(dc); }
    // Lists the pixels that are not 0, row by row and left to right. Opaque black counts as
    // painted because its alpha is 0xFF.
    std::vector<POINT> Painted() const
    {
        std::vector<POINT> out;
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (pixels.At(x, y) != 0)
                    out.push_back(POINT{x, y});
        return out;
    }
    PixelBuffer pixels;
    HDC dc;
};

std::vector<POINT> Points(std::initializer_list<std::pair<int, int>> list)
{
    std::vector<POINT> out;
    for (auto [x, y] : list)
        out.push_back(POINT{x, y});
    // Sorted by row and then by column, the order in which Painted() reports, so a case may list
    // its pixels in drawing order.
    std::sort(out.begin(), out.end(), [](POINT a, POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return out;
}
// The sizes are compared first because this form of std::equal reads as many elements from b as a
// has. The lambda is needed since POINT has no equality operator.
bool SamePoints(const std::vector<POINT>& a, const std::vector<POINT>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](POINT p, POINT q) { return p.x == q.x && p.y == q.y; });
}

// The start pixel is painted and the end pixel is not, in either direction: from (5, 2) to (1, 2)
// columns 5, 4, 3 and 2 are set and column 1 stays clear. A line from a point to itself paints
// nothing.
TEST(GdiShapes, LinesCoverTheirPixelsUpToButNotIncludingTheEnd)
{
    struct Case {
        POINT from, to;
        std::vector<POINT> pixels;
    };
    const Case cases[] = {
        {{1, 1}, {5, 1}, Points({{1, 1}, {2, 1}, {3, 1}, {4, 1}})},
        {{5, 2}, {1, 2}, Points({{5, 2}, {4, 2}, {3, 2}, {2, 2}})},
        {{3, 0}, {3, 3}, Points({{3, 0}, {3, 1}, {3, 2}})},
        {{0, 0}, {4, 4}, Points({{0, 0}, {1, 1}, {2, 2}, {3, 3}})},
        {{2, 2}, {2, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y);
        Surface s(8, 8);
        MoveToEx(s.dc, c.from.x, c.from.y, nullptr);
        EXPECT_TRUE(LineTo(s.dc, c.to.x, c.to.y));
        EXPECT_TRUE(SamePoints(s.Painted(), c.pixels));
        for (POINT p : c.pixels)
            EXPECT_EQ(s.pixels.At(p.x, p.y), 0xFF000000u) << "black pen, opaque";
        // MoveToEx hands back the position it replaces, which shows where LineTo left the pen: at
        // the end point, even though that pixel was not painted.
        POINT pos{};
        MoveToEx(s.dc, 0, 0, &pos);
        EXPECT_TRUE(pos.x == c.to.x && pos.y == c.to.y);
    }
}

TEST(GdiShapes, FillRectAndRectangleCoverExactPixels)
{
    Surface s(8, 8);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // Exclusive edges make this columns 2 to 4 and rows 1 to 2, so 3 * 2 = 6 pixels.
    RECT r{2, 1, 5, 3};
    EXPECT_EQ(FillRect(s.dc, &r, blue), 1);
    EXPECT_EQ(BoxOf(s.pixels, [](std::uint32_t v) { return v == kBlue; }).Width(), 3);
    EXPECT_EQ(s.Painted().size(), 6u);

    Surface t(8, 8);
    HGDIOBJ oldBrush = SelectObject(t.dc, blue);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(t.dc, red);
    EXPECT_TRUE(Rectangle(t.dc, 1, 1, 6, 5));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Rectangle(1, 1, 6, 5) also excludes its right and bottom edges: it covers columns 1
            // to 5 and rows 1 to 4, and the one-pixel pen takes the outermost of these, leaving
            // columns 2 to 4 of rows 2 and 3 to the brush.
            const bool inside = x >= 1 && x < 6 && y >= 1 && y < 5;
            const bool border = inside && (x == 1 || x == 5 || y == 1 || y == 4);
            EXPECT_EQ(t.pixels.At(x, y), border ? kRed : inside ? kBlue : 0u) << x << "," << y;
        }
    SelectObject(t.dc, GetStockObject(NULL_PEN));
    Surface u(8, 8);
    SelectObject(u.dc, blue);
    SelectObject(u.dc, GetStockObject(NULL_PEN));
    EXPECT_TRUE(Rectangle(u.dc, 1, 1, 6, 5));
    // With a pen the same call covers 5 * 4 pixels; the null pen drops the last column and row and
    // leaves 4 * 3.
    EXPECT_EQ(u.Painted().size(), 4u * 3u) << "without a pen the area is one pixel smaller each way";
    // The blue brush is selected into both t and u, and the pen was selected into t. They have to
    // leave the DCs before DeleteObject, or the two checks at the end would fail.
    SelectObject(u.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(t.dc, oldBrush);
    SelectObject(t.dc, oldPen);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(blue));
}

TEST(GdiShapes, SurfaceDCDrawsAtItsOriginInsideItsClip)
{
    // DC point (0, 0) is buffer pixel (5, 3), which is also the clip's top left corner. Hence (-1,
    // 0) maps to column 4, left of the clip, and (10, 0) to column 15, its exclusive right edge;
    // both give CLR_INVALID.
    Surface s(20, 20, POINT{5, 3}, RECT{5, 3, 15, 10});
    EXPECT_EQ(SetPixel(s.dc, 0, 0, RGB(0, 255, 0)), RGB(0, 255, 0));
    EXPECT_EQ(s.pixels.At(5, 3), kGreen);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(SetPixel(s.dc, -1, 0, RGB(0, 255, 0)), CLR_INVALID);
    EXPECT_EQ(GetPixel(s.dc, 10, 0), CLR_INVALID);

    RECT all{-100, -100, 100, 100};
    FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The oversized fill is cut down to the clip, columns 5 to 14 and rows 3 to 9, leaving the
    // rest of the 20 by 20 buffer at 0.
    const Box painted = BoxOf(s.pixels, [](std::uint32_t v) { return v != 0; });
    EXPECT_EQ(painted.left, 5);
    EXPECT_EQ(painted.top, 3);
    EXPECT_EQ(painted.right, 14);
    EXPECT_EQ(painted.bottom, 9);

    // GDI+ on the DC follows the same origin and clip.
    Surface t(20, 20, POINT{5, 3}, RECT{5, 3, 15, 10});
    GpGraphics* g = nullptr;
    ASSERT_EQ(Ok, GdipCreateFromHDC(t.dc, &g));
    GpBitmap* red = SolidImage(30, 30, kRed);
    // The image would reach from buffer pixel (3, 1) to (32, 30), overlapping the clip on all
    // sides, so exactly the clip's 10 * 7 pixels must be painted.
    GdipDrawImageRectI(g, red, -2, -2, 30, 30);
    GdipDisposeImage(red);
    GdipDeleteGraphics(g);
    const Box drawn = BoxOf(t.pixels, [](std::uint32_t v) { return v == kRed; });
    EXPECT_EQ(t.Painted().size(), 10u * 7u);
    EXPECT_EQ(drawn.left, 5);
    EXPECT_EQ(drawn.top, 3);
}

// ---------------------------------------------------------------- GDI text

TEST(GdiText, DrawTextPlacesAndMeasuresSingleLines)
{
    Surface s(200, 40);
    RECT whole{0, 0, 200, 40};
    FillRect(s.dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // In the default opaque mode the text would also paint a box behind itself. Transparent mode
    // leaves the white fill alone, so DarkInk sees just the glyphs.
    SetBkMode(s.dc, TRANSPARENT);
    RECT r = whole;
    EXPECT_GT(DrawTextW(s.dc, L"Hello", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
    Box ink = DarkInk(s.pixels);
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR(ink.CentreX(), 100, 2);
    // DT_VCENTER centres the full line height, which includes room for descenders that this word
    // lacks, so the ink may sit a little off the middle and gets a wider tolerance than across.
    EXPECT_NEAR(ink.CentreY(), 20, 3);

    Surface left(200, 40);
    FillRect(left.dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    r = whole;
    SetBkMode(left.dc, TRANSPARENT);
    DrawTextW(left.dc, L"Hello", -1, &r, DT_LEFT | DT_SINGLELINE);
    ink = DarkInk(left.pixels);
    EXPECT_LE(ink.left, 3);
    EXPECT_LE(ink.top, 6);

    // Measuring draws nothing and gives the text's extent.
    Surface m(200, 40);
    // The rectangle starts with no size, so the extent checked below must have been written by the
    // call. The return value is the text height and has to agree with it.
    RECT calc{10, 10, 10, 10};
    const int h = DrawTextW(m.dc, L"Hello", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_TRUE(m.Painted().empty());
    EXPECT_EQ(calc.bottom - calc.top, h);
    EXPECT_GT(calc.right - calc.left, 20);
    EXPECT_LT(calc.right - calc.left, 60);
}

TEST(GdiText, EndEllipsisKeepsLongTextInsideAndEndsWithDots)
{
    for (bool ellipsis : {false, true}) {
        SCOPED_TRACE(ellipsis);
        Surface s(200, 40);
        RECT whole{0, 0, 200, 40};
        FillRect(s.dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(s.dc, TRANSPARENT);
        // The text gets 70 of the 200 columns. Whatever spills past column 69 would land on the
        // white area and push ink.right beyond the limit.
        RECT r{0, 0, 70, 40};
        DrawTextW(s.dc, L"WWWWWWWWWWWWWWWW", -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | (ellipsis ? DT_END_ELLIPSIS : 0));
        const Box ink = DarkInk(s.pixels);
        ASSERT_FALSE(ink.Empty());
        EXPECT_LT(ink.right, 70);
        // The last inked column: the dots of an ellipsis sit on the baseline.
        int topmost = 40;
        for (int y = 0; y < 40; ++y)
            if (rt::Red(s.pixels.At(ink.right, y)) < 0xA0)
                topmost = std::min(topmost, y);
        if (ellipsis) {
            EXPECT_GT(topmost, ink.top + ink.Height() / 2);
        } else {
            EXPECT_GE(ink.right, 66) << "cut off at the rectangle's edge";
        }
    }
}

TEST(GdiText, TextOutPaintsTheBackgroundBoxWhenOpaque)
{
    Surface s(120, 40);
    SetBkColor(s.dc, RGB(0, 0, 255));
    SetTextColor(s.dc, RGB(255, 255, 255));
    // A negative height asks for an em of 20 pixels, not a cell of 20, so the painted background
    // box is at least 20 rows high.
    HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
    HGDIOBJ old = SelectObject(s.dc, font);
    EXPECT_TRUE(TextOutW(s.dc, 10, 5, L"Tx", 2));
    const Box box = BoxOf(s.pixels, [](std::uint32_t v) { return v != 0; });
    // The background mode was never set, so this relies on a new DC being opaque: the box starts
    // exactly at the text position, and its corner pixel shows the background colour.
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 5);
    EXPECT_GE(box.Height(), 20);
    EXPECT_EQ(s.pixels.At(10, 5), kBlue);
    // The blue background has no red in it, so a high red value can come only from the white
    // glyphs.
    EXPECT_FALSE(BoxOf(s.pixels, [](std::uint32_t v) { return rt::Red(v) > 0xC0; }).Empty()) << "white text";
    SelectObject(s.dc, old);
    EXPECT_TRUE(DeleteObject(font));

    // A family nobody has still gives a usable font.
    HFONT fallback = CreateFontW(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"No Such Family Anywhere");
    ASSERT_NE(fallback, nullptr);
    Surface t(120, 40);
    SelectObject(t.dc, fallback);
    // Without this the background box alone would make Painted() non-empty, and the check would
    // pass even if the fallback font drew no glyphs.
    SetBkMode(t.dc, TRANSPARENT);
    TextOutW(t.dc, 0, 0, L"Tx", 2);
    EXPECT_FALSE(t.Painted().empty());
    SelectObject(t.dc, GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_TRUE(DeleteObject(fallback));
}

// ---------------------------------------------------------------- GDI+ images

TEST(GdiPlusImages, PixelsArePremultipliedAndBlendSourceOver)
{
    GpBitmap* half = SolidImage(2, 2, 0x80FF0000u);
    ARGB straight = 0;
    EXPECT_EQ(Ok, GdipBitmapGetPixel(half, 1, 1, &straight));
    // The API takes and returns straight colours while the image stores premultiplied ones, so the
    // round trip may move a channel by 1.
    EXPECT_LE(Near(straight, 0x80FF0000u), 1);

    Dib dib(4, 2);
    GpGraphics* g = nullptr;
    ASSERT_EQ(Ok, GdipCreateFromHDC(dib.dc, &g));
    EXPECT_EQ(Ok, GdipSetSmoothingMode(g, SmoothingModeNone));
    GdipDrawImageRectI(g, half, 0, 0, 2, 2);  // over transparent
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT right{2, 0, 4, 2};
    FillRect(dib.dc, &right, blue);
    DeleteObject(blue);
    GdipDrawImageRectI(g, half, 2, 0, 2, 2);  // over opaque blue
    GdipDeleteGraphics(g);
    GdipDisposeImage(half);

    // Premultiplied, half-transparent red is 255 * 128 / 255 = 0x80 in both alpha and red. Over
    // opaque blue the backdrop keeps 255 - 128 = 127 parts of 255: blue becomes 0x7F and alpha 128
    // + 127 = 0xFF.
    EXPECT_LE(Near(dib.At(0, 0), 0x80800000u), 1) << std::hex << dib.At(0, 0);
    EXPECT_LE(Near(dib.At(3, 1), 0xFF80007Fu), 1) << std::hex << dib.At(3, 1);
}

TEST(GdiPlusImages, SourceRectanglesCopyOneBandExactly)
{
    // Three bands of three rows: red, green, blue.
    std::vector<std::uint32_t> strip;
    // Each band is 4 * 3 = 12 pixels, so strip[band * 12] below is the first pixel of a band and
    // stands for its colour.
    for (std::uint32_t c : {kRed, kGreen, kBlue})
        strip.insert(strip.end(), 4 * 3, c);
    GpBitmap* source = ImageFromPixels(4, 9, strip);
    for (int band = 0; band < 3; ++band) {
        GpBitmap* frame = nullptr;
        // A null scan0 asks for an image with memory of its own, for which the stride of 0 is of
        // no account.
        ASSERT_EQ(Ok, GdipCreateBitmapFromScan0(4, 3, 0, PixelFormat32bppARGB, nullptr, &frame));
        GpGraphics* g = nullptr;
        ASSERT_EQ(Ok, GdipGetImageGraphicsContext(frame, &g));
        // The source rectangle starts at row band * 3, so band 1 reads rows 3 to 5. Exact equality
        // is demanded because a filter that reached one row too far would mix in the colour of a
        // neighbouring band.
        EXPECT_EQ(Ok, GdipDrawImageRectRectI(g, source, 0, 0, 4, 3, 0, band * 3, 4, 3, UnitPixel, nullptr, nullptr,
                                             nullptr));
        GdipDeleteGraphics(g);
        const PixelBuffer p = PixelsOf(frame);
        EXPECT_TRUE(std::all_of(p.pixels.begin(), p.pixels.end(), [&](std::uint32_t v) { return v == strip[band * 12]; }))
            << "band " << band;
        GdipDisposeImage(frame);
    }

    // A float rectangle stretches the image over exactly that area.
    GpBitmap* canvas = nullptr;
    GdipCreateBitmapFromScan0(12, 12, 0, PixelFormat32bppARGB, nullptr, &canvas);
    GpGraphics* g = nullptr;
    GdipGetImageGraphicsContext(canvas, &g);
    // The 4 by 9 picture is stretched to 8 by 6 at (2, 3), so its ink must end at column 9 and row
    // 8 with nothing beyond.
    EXPECT_EQ(Ok, GdipDrawImageRect(g, source, 2.0f, 3.0f, 8.0f, 6.0f));
    GdipDeleteGraphics(g);
    const Box box = AlphaInk(PixelsOf(canvas));
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.Width(), 8);
    EXPECT_EQ(box.Height(), 6);
    GdipDisposeImage(canvas);
    GdipDisposeImage(source);
}

// Source over destination on premultiplied pixels, rounded to nearest.
std::uint32_t Over(std::uint32_t s, std::uint32_t d)
{
    // Each channel, alpha included, becomes s + d * (255 - alpha of s) / 255; adding 127 before
    // the division rounds to nearest. With 0x80800000 over 0xFF0000FF blue gives (255 * 127 + 127)
    // / 255 = 127. The min keeps a sum over 255 from spilling into the next channel.
    const std::uint32_t inv = 255 - (s >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<std::uint32_t>(((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * inv + 127) / 255, 255)
               << shift;
    return out;
}

// Scales straight channels by alpha, rounding down: a = 128 and r = 10 give 1280 / 255 = 5. No
// colour can exceed a, which is what keeps the sums in Over within a byte.
std::uint32_t Premultiplied(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
}

TEST(GdiPlusImages, UnscaledDrawsBlendEveryPixelExactly)
{
    // Two kinds of picture: mostly opaque and transparent with a soft band
    // (a background), and mostly soft (a glowing button).
    auto hard = [](int x, int y) -> std::uint32_t {
        if (x < 20)
            return 0;
        // The soft band is six columns wide, its alpha rising from 40 at x = 40 to 240 at x = 45.
        // The opaque part varies with both x and y, so a picture drawn one pixel off would not
        // match.
        if (x >= 40 && x < 46)
            return Premultiplied(static_cast<std::uint32_t>(40 * (x - 39)), 200, 100, 50);
        return Premultiplied(255, static_cast<std::uint32_t>(x * 2), static_cast<std::uint32_t>(y * 9), 77);
    };
    auto soft = [](int x, int y) -> std::uint32_t {
        return Premultiplied(static_cast<std::uint32_t>((x * 7 + y * 13) % 256), 250, 128, 9);
    };
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (auto picture : {+hard, +soft}) {
        PixelBuffer art;
        art.Resize(100, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                art.Row(y)[x] = picture(x, y);
        GpBitmap* image = nullptr;
        // The pixels are declared premultiplied already (PARGB), so they need no conversion that
        // could add a rounding error. The stride is 100 * 4 bytes.
        GdipCreateBitmapFromScan0(100, 20, 400, PixelFormat32bppPARGB,
                                  reinterpret_cast<BYTE*>(art.pixels.data()), &image);

        // Into a bottom-up DIB over a translucent pattern, partly off its edges.
        Dib dib(90, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 90; ++x)
                dib.bits[(29 - y) * 90 + x] = (x + y) % 3 == 0 ? 0u : Premultiplied(128, 10, 220, static_cast<std::uint32_t>(x));
        // The draws overwrite the bits, so the backdrop is saved for computing the expected result
        // afterwards.
        std::vector<std::uint32_t> before(dib.bits, dib.bits + 90 * 30);
        GpGraphics* g = nullptr;
        GdipCreateFromHDC(dib.dc, &g);
        // Twice: the second draw goes over the first one's result.
        EXPECT_EQ(Ok, GdipDrawImageRectI(g, image, -5, 15, 100, 20));
        EXPECT_EQ(Ok, GdipDrawImageRect(g, image, 3.0f, 20.0f, 100.0f, 20.0f));
        GdipDeleteGraphics(g);
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 90; ++x) {
                // Replays both draws for one pixel in the order they were made, since source-over
                // gives another result when swapped. The backdrop is read with the row flipped
                // because the section is bottom-up.
                std::uint32_t want = before[(29 - y) * 90 + x];
                if (x + 5 < 100 && y >= 15)
                    want = Over(art.At(x + 5, y - 15), want);
                if (x >= 3 && y >= 20)
                    want = Over(art.At(x - 3, y - 20), want);
                // A difference of 1 is allowed for rounding. wrong counts each pixel beyond that,
                // but only the first four are printed, so a broken blend does not flood the log.
                if (Near(dib.At(x, y), want) > 1 && ++wrong < 5)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << dib.At(x, y) << " want " << want;
            }
        EXPECT_EQ(wrong, 0);
        GdipDisposeImage(image);
    }
}

TEST(GdiPlusImages, AnImageDrawnIntoShowsItsNewPixelsWhenDrawnAgain)
{
    std::vector<std::uint32_t> pixels(64 * 64, kBlue);
    std::fill(pixels.begin(), pixels.begin() + 64 * 32, 0u);  // top half transparent
    GpBitmap* image = ImageFromPixels(64, 64, pixels);
    GpBitmap* first = SolidImage(64, 64, kGreen);
    GpGraphics* g = nullptr;
    GdipGetImageGraphicsContext(first, &g);
    GdipDrawImageRectI(g, image, 0, 0, 64, 64);
    GdipDeleteGraphics(g);
    EXPECT_EQ(PixelsOf(first).At(5, 5), kGreen);

    // Paint the image's transparent half red, then draw it again.
    GpBitmap* red = SolidImage(64, 32, kRed);
    // Painting into the image changes which of its pixels are transparent. Anything a renderer
    // remembered about the image from the first draw would now be stale, and the green backdrop
    // would still show at (5, 5).
    GdipGetImageGraphicsContext(image, &g);
    GdipDrawImageRectI(g, red, 0, 0, 64, 32);
    GdipDeleteGraphics(g);
    GdipDisposeImage(red);
    GpBitmap* second = SolidImage(64, 64, kGreen);
    GdipGetImageGraphicsContext(second, &g);
    GdipDrawImageRectI(g, image, 0, 0, 64, 64);
    GdipDeleteGraphics(g);
    EXPECT_EQ(PixelsOf(second).At(5, 5), kRed);
    EXPECT_EQ(PixelsOf(second).At(5, 50), kBlue);
    GdipDisposeImage(second);
    GdipDisposeImage(first);
    GdipDisposeImage(image);
}

// A stream over a copy of the bytes, as the program makes one for a resource.
IStream* StreamOver(const std::vector<std::uint8_t>& bytes)
{
    // The TRUE given to CreateStreamOnHGlobal below hands the block to the stream, whose last
    // Release frees it. The caller just releases the stream and never frees the block.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (!bytes.empty())
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    IStream* stream = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(block, TRUE, &stream));
    return stream;
}

TEST(GdiPlusImages, PngStreamsDecodeWithTheirAlpha)
{
    PixelBuffer original;
    original.Resize(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // Every colour channel is kept at or below its alpha, as premultiplied pixels require:
            // v is at most 200/255 of a, and the others are a half and a third of it. Column 0 is
            // fully transparent.
            const std::uint32_t a = static_cast<std::uint32_t>(x * 60);  // 0 .. 240
            const std::uint32_t v = a * (static_cast<std::uint32_t>(y) * 60 + 20) / 255;
            original.Row(y)[x] = (a << 24) | (v << 16) | ((a / 2) << 8) | (a / 3);
        }
    const std::vector<std::uint8_t> png = rt::imaging::EncodePng(original);
    ASSERT_GT(png.size(), 8u);

    // Counting live blocks traces ownership: releasing the test's reference must leave one block
    // more than before, held through the image, and disposing of the image must bring the count
    // back.
    const std::size_t blocksBefore = rt::LiveGlobalBlocks();
    IStream* stream = StreamOver(png);
    GpBitmap* image = nullptr;
    EXPECT_EQ(Ok, GdipCreateBitmapFromStream(stream, &image));
    stream->Release();
    EXPECT_EQ(rt::LiveGlobalBlocks(), blocksBefore + 1) << "the image keeps its stream and block";
    UINT w = 0, h = 0;
    GdipGetImageWidth(image, &w);
    GdipGetImageHeight(image, &h);
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 4u);
    const PixelBuffer decoded = PixelsOf(image);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_LE(Near(decoded.At(x, y), original.At(x, y)), 1) << x << "," << y;
    GdipDisposeImage(image);
    EXPECT_EQ(rt::LiveGlobalBlocks(), blocksBefore);
}

TEST(GdiPlusImages, UndecodableStreamsGiveImagesWithoutPixels)
{
    std::vector<std::uint8_t> png;
    {
        PixelBuffer p;
        p.Resize(8, 8);
        png = rt::imaging::EncodePng(p);
    }
    // The first eight bytes are the PNG signature, so this input looks like a PNG at first and
    // fails later. The others are a real file cut in half, no bytes at all, and bytes without the
    // signature.
    std::vector<std::uint8_t> garbage(png.begin(), png.begin() + 8);
    garbage.insert(garbage.end(), 200, 0x5A);
    const std::vector<std::vector<std::uint8_t>> inputs = {
        garbage,
        std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)),
        {},
        std::vector<std::uint8_t>(300, 0xFF),
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        IStream* stream = StreamOver(inputs[i]);
        GpBitmap* image = nullptr;
        // The call fails and yet hands back an image object, which later calls accept as a picture
        // of 0 by 0. Code that ignores the status can go on using it, but it still has to be
        // disposed of.
        EXPECT_NE(Ok, GdipCreateBitmapFromStream(stream, &image));
        stream->Release();
        ASSERT_NE(image, nullptr);
        // Starts at 7 so that the zeros checked below must have been written by the calls.
        UINT w = 7, h = 7;
        EXPECT_EQ(Ok, GdipGetImageWidth(image, &w));
        EXPECT_EQ(Ok, GdipGetImageHeight(image, &h));
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(h, 0u);

        // Drawing it, or drawing on it, changes nothing.
        Dib dib(4, 4);
        GpGraphics* g = nullptr;
        GdipCreateFromHDC(dib.dc, &g);
        EXPECT_EQ(Ok, GdipDrawImageRectI(g, image, 0, 0, 4, 4));
        EXPECT_EQ(Ok, GdipDrawImageRect(g, image, 0, 0, 4, 4));
        GdipDeleteGraphics(g);
        EXPECT_TRUE(std::all_of(dib.bits, dib.bits + 16, [](std::uint32_t v) { return v == 0; }));
        GpGraphics* on = nullptr;
        EXPECT_EQ(Ok, GdipGetImageGraphicsContext(image, &on));
        GpBitmap* red = SolidImage(2, 2, kRed);
        EXPECT_EQ(Ok, GdipDrawImageRectI(on, red, 0, 0, 2, 2));
        GdipDisposeImage(red);
        GdipDeleteGraphics(on);
        EXPECT_EQ(Ok, GdipDisposeImage(image));
    }
    GpBitmap* none = nullptr;
    EXPECT_EQ(InvalidParameter, GdipCreateBitmapFromStream(nullptr, &none));
    GdipDisposeImage(none);
    EXPECT_EQ(InvalidParameter, GdipCreateBitmapFromScan0(0, 5, 0, PixelFormat32bppARGB, nullptr, &none));
    // Starts at 9 for the same reason: the width of whatever the failed creation left in none must
    // be reported as 0.
    UINT w = 9;
    GdipGetImageWidth(none, &w);
    EXPECT_EQ(w, 0u);
    GdipDisposeImage(none);
}

// The embedded pictures decoded ahead on a thread (as the real program
// starts) are the pictures decoded on the spot: the first decoding of each
// takes the thread's, every later one decodes again, and bytes that are not
// an embedded picture's (cut short here) are never taken for it.
TEST(GdiPlusImages, PicturesDecodedAheadAreThoseDecodedOnTheSpot)
{
    auto decode = [](const std::vector<std::uint8_t>& bytes, GpStatus* status) {
        IStream* stream = StreamOver(bytes);
        GpBitmap* image = nullptr;
        *status = GdipCreateBitmapFromStream(stream, &image);
        stream->Release();
        // The pixels are taken before the image goes, and the image is disposed of even when
        // decoding failed, since a failed call leaves an image behind too.
        PixelBuffer p = PixelsOf(image);
        GdipDisposeImage(image);
        return p;
    };
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<PixelBuffer> onTheSpot;
    // The table ends with an entry whose id is 0. Entries of other types are passed over, because
    // the decoder here is asked for PNG pictures only.
    for (const rt::res::EmbeddedResource* r = rt::res::kEmbeddedResources; r->id != 0; ++r) {
        if (std::strcmp(r->type, "PNG") != 0)
            continue;
        // The bytes are copied out of the table, so what the decoder later receives can be matched
        // to an embedded picture by content but not by address.
        pictures.emplace_back(r->data, r->data + r->size);
        GpStatus status = GenericError;
        onTheSpot.push_back(decode(pictures.back(), &status));
        ASSERT_EQ(status, Ok) << "picture " << r->id;
    }
    // Keeps the loops below from passing with next to nothing to compare.
    ASSERT_GE(pictures.size(), 10u);

    // Must come after the reference pictures above, which would otherwise be the thread's own
    // results compared with themselves.
    rt::imaging::DecodeEmbeddedPicturesAhead();
    std::vector<std::uint8_t> cut = pictures[0];
    cut.resize(cut.size() / 2);
    // Starts as Ok so that the failure expected next has to come from the call; the first loop
    // starts from GenericError for the opposite reason.
    GpStatus status = Ok;
    decode(cut, &status);
    EXPECT_NE(status, Ok) << "half a picture decodes";
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", picture " << i);
            const PixelBuffer p = decode(pictures[i], &status);
            EXPECT_EQ(status, Ok);
            EXPECT_EQ(p.width, onTheSpot[i].width);
            EXPECT_EQ(p.height, onTheSpot[i].height);
            EXPECT_TRUE(p.pixels == onTheSpot[i].pixels);
        }
}

TEST(GdiPlusImages, NullArgumentsAreRefused)
{
    GpBitmap* image = SolidImage(1, 1, kRed);
    GpGraphics* g = nullptr;
    GdipGetImageGraphicsContext(image, &g);
    UINT w = 0;
    RectF r{0, 0, 10, 10};
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(0xFF000000u, &brush);
    // Each call has at least one null where an object or an output is required. The entries of a
    // braced list are evaluated in order, so the calls run from top to bottom while image, g and
    // brush are still alive.
    const GpStatus results[] = {
        GdipGetImageWidth(nullptr, &w),
        GdipGetImageWidth(image, nullptr),
        GdipDrawImageRectI(nullptr, image, 0, 0, 1, 1),
        GdipDrawImageRectI(g, nullptr, 0, 0, 1, 1),
        GdipDrawString(g, L"x", 1, nullptr, &r, nullptr, brush),
        GdipDrawString(g, L"x", 1, nullptr, nullptr, nullptr, brush),
        GdipCreateFromHDC(nullptr, &g),
        GdipDisposeImage(nullptr),
        GdipDeleteGraphics(nullptr),
        GdipDeleteFont(nullptr),
        GdipDeleteBrush(nullptr),
        GdipCreateFont(nullptr, 12, 0, UnitPoint, nullptr),
    };
    for (GpStatus s : results)
        EXPECT_EQ(s, InvalidParameter);
    int notADc = 0;
    GpGraphics* g2 = nullptr;
    EXPECT_NE(Ok, GdipCreateFromHDC(reinterpret_cast<HDC>(&notADc), &g2));
    GdipDeleteBrush(brush);
    GdipDeleteGraphics(g);
    GdipDisposeImage(image);

    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    EXPECT_EQ(Ok, GdiplusStartup(&token, &input, nullptr));
    EXPECT_NE(token, 0u);
    GdiplusShutdown(token);
    // Nothing but the version differs from the startup that succeeded, so the refusal is about the
    // version alone.
    input.GdiplusVersion = 9;
    EXPECT_EQ(UnsupportedGdiplusVersion, GdiplusStartup(&token, &input, nullptr));
}

// ---------------------------------------------------------------- fonts and text

std::wstring FamilyName(GpFontFamily* family)
{
    // LF_FACESIZE counts the terminating zero. The array starts zeroed, so a name that was not
    // written comes back as an empty string.
    WCHAR name[LF_FACESIZE] = {};
    GdipGetFamilyName(family, name, 0);
    return name;
}

TEST(GdiPlusFonts, FamiliesResolveThroughFontconfig)
{
    GpFontFamily* arial = nullptr;
    ASSERT_EQ(Ok, GdipCreateFontFamilyFromName(L"Arial", nullptr, &arial));
    GpFont* font = nullptr;
    ASSERT_EQ(Ok, GdipCreateFont(arial, 12, FontStyleRegular, UnitPoint, &font));
    // The family keeps the name it was asked for while the face behind it is the substitute
    // fontconfig chose. The test therefore needs Liberation Sans installed.
    EXPECT_EQ(rt::imaging::FontFaceName(font), L"Liberation Sans");
    EXPECT_EQ(FamilyName(arial), L"Arial");
    GdipDeleteFont(font);
    GdipDeleteFontFamily(arial);

    for (const wchar_t* missing : {L"No Such Family Anywhere", L"Zzqx"}) {
        // A non-null starting value, so that the check for null proves the failed lookup cleared
        // the output.
        GpFontFamily* family = reinterpret_cast<GpFontFamily*>(&font);
        EXPECT_EQ(FontFamilyNotFound, GdipCreateFontFamilyFromName(missing, nullptr, &family)) << missing;
        EXPECT_EQ(family, nullptr);
    }

    GpFontFamily* generic = nullptr;
    GpFontFamily* again = nullptr;
    ASSERT_EQ(Ok, GdipGetGenericFontFamilySansSerif(&generic));
    // Deleting the generic family succeeds but must not destroy it: the next request returns the
    // same pointer, and its name can still be read.
    EXPECT_EQ(Ok, GdipDeleteFontFamily(generic));
    ASSERT_EQ(Ok, GdipGetGenericFontFamilySansSerif(&again));
    EXPECT_EQ(generic, again) << "one generic family for the process";
    EXPECT_FALSE(FamilyName(again).empty());
}

TEST(GdiPlusFonts, CreateGdipFontFallsBackWhenArialIsMissing)
{
    CGdipFont* arial = CreateGdipFont(12.0f);
    ASSERT_NE(arial->m_pFont, nullptr);
    EXPECT_EQ(rt::imaging::FontFaceName(arial->m_pFont), L"Liberation Sans");
    REAL size = 0;
    GdipGetFontSize(arial->m_pFont, &size);
    EXPECT_EQ(size, 12.0f);
    delete arial;

    // Hiding a family affects the whole process, so it is undone as soon as the fallback font
    // exists and before the next ASSERT. A fatal failure leaves the test at once and would
    // otherwise keep Arial hidden from later tests.
    rt::imaging::SetFontFamilyHidden(L"Arial", true);
    GpFontFamily* family = nullptr;
    EXPECT_EQ(FontFamilyNotFound, GdipCreateFontFamilyFromName(L"Arial", nullptr, &family));
    CGdipFont* fallback = CreateGdipFont(8.0f);
    rt::imaging::SetFontFamilyHidden(L"Arial", false);
    ASSERT_NE(fallback->m_pFont, nullptr);
    GpFontFamily* generic = nullptr;
    GdipGetGenericFontFamilySansSerif(&generic);
    GpFontFamily* used = nullptr;
    GdipGetFamily(fallback->m_pFont, &used);
    EXPECT_EQ(FamilyName(used), FamilyName(generic));
    EXPECT_NE(FamilyName(used), L"Arial");
    GdipDeleteFontFamily(used);
    delete fallback;
}

// Draws text on a transparent w x h image and returns its pixels.
PixelBuffer DrawText(const wchar_t* text, GpFont* font, RectF rect, StringAlignment align, StringAlignment line,
                     int w = 200, int h = 80)
{
    GpBitmap* image = nullptr;
    GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppARGB, nullptr, &image);
    GpGraphics* g = nullptr;
    GdipGetImageGraphicsContext(image, &g);
    GpStringFormat* format = nullptr;
    GdipCreateStringFormat(0, 0, &format);
    GdipSetStringFormatAlign(format, align);
    GdipSetStringFormatLineAlign(format, line);
    GpSolidFill* brush = nullptr;
    // The brush is opaque on a transparent image, so the alpha of each pixel is the coverage of
    // the glyphs, and AlphaInk can measure it.
    GdipCreateSolidFill(0xFF000000u, &brush);
    EXPECT_EQ(Ok, GdipDrawString(g, text, -1, font, &rect, format, brush));
    GdipDeleteBrush(brush);
    GdipDeleteStringFormat(format);
    GdipDeleteGraphics(g);
    PixelBuffer p = PixelsOf(image);
    GdipDisposeImage(image);
    return p;
}

GpFont* ArialFont(REAL size, Unit unit)
{
    GpFontFamily* family = nullptr;
    GdipCreateFontFamilyFromName(L"Arial", nullptr, &family);
    GpFont* font = nullptr;
    GdipCreateFont(family, size, FontStyleRegular, unit, &font);
    // The font remains usable after its family object is deleted. The caller deletes the font.
    GdipDeleteFontFamily(family);
    return font;
}

TEST(GdiPlusText, EmSizeInPointsIsAt96Dpi)
{
    // A point is 1/72 inch, so at 96 dpi 12 points are 12 * 96 / 72 = 16 pixels, and both fonts
    // must put the same ink in the same place.
    GpFont* points = ArialFont(12, UnitPoint);
    GpFont* pixels = ArialFont(16, UnitPixel);
    const RectF rect{10, 10, 180, 60};
    const Box a = AlphaInk(DrawText(L"H", points, rect, StringAlignmentNear, StringAlignmentNear));
    const Box b = AlphaInk(DrawText(L"H", pixels, rect, StringAlignmentNear, StringAlignmentNear));
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    // 16 * 0.716 is about 11.5, so heights of 10, 11 and 12 rows pass.
    EXPECT_NEAR(a.Height(), 16 * 0.716, 1.5) << "cap height of a 16-pixel em";
    GdipDeleteFont(points);
    GdipDeleteFont(pixels);
}

TEST(GdiPlusText, StringFormatsPlaceTextInTheRectangle)
{
    GpFont* font = ArialFont(12, UnitPoint);
    // The rectangle spans x from 20 to 180 and y from 10 to 70, which gives the centre (100, 40)
    // and the far corner (180, 70) used in the cases.
    const RectF rect{20, 10, 160, 60};
    struct Case {
        StringAlignment align, line;
        double x, y;  // expected centre of the ink, or its near edges for Near
    };
    const Case cases[] = {
        {StringAlignmentCenter, StringAlignmentCenter, 100, 40},
        {StringAlignmentNear, StringAlignmentNear, 20, 10},
        {StringAlignmentFar, StringAlignmentFar, 180, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.align << "/" << c.line);
        const Box ink = AlphaInk(DrawText(L"Home", font, rect, c.align, c.line));
        ASSERT_FALSE(ink.Empty());
        if (c.align == StringAlignmentCenter) {
            EXPECT_NEAR(ink.CentreX(), c.x, 2);
            EXPECT_NEAR(ink.CentreY(), c.y, 2.5);
        } else if (c.align == StringAlignmentNear) {
            EXPECT_GE(ink.left, c.x);
            EXPECT_LE(ink.left, c.x + 3);
            EXPECT_GE(ink.top, c.y);
            EXPECT_LE(ink.top, c.y + 6);
        } else {
            // right and bottom are inclusive, so adding 1 gives the outer edge of the ink to
            // compare with the rectangle. The vertical slack is larger because the line also
            // reserves room for descenders, which this word does not have.
            EXPECT_LE(ink.right + 1, c.x);
            EXPECT_GE(ink.right + 1, c.x - 3);
            EXPECT_LE(ink.bottom + 1, c.y);
            EXPECT_GE(ink.bottom + 1, c.y - 7);
        }
    }
    GdipDeleteFont(font);
}

TEST(GdiPlusText, LongTextWrapsAtTheRectangleWidthAndIsClipped)
{
    GpFont* font = ArialFont(12, UnitPoint);
    // The ink height of one word is the yardstick: wrapped text has to be more than twice as high.
    const Box one = AlphaInk(DrawText(L"Home", font, RectF{10, 0, 80, 80}, StringAlignmentNear, StringAlignmentNear));
    const Box many = AlphaInk(DrawText(L"a long line of words that cannot fit", font, RectF{10, 0, 80, 80},
                                       StringAlignmentNear, StringAlignmentNear));
    EXPECT_GE(many.left, 10);
    EXPECT_LE(many.right, 89);
    EXPECT_GT(many.Height(), 2 * one.Height());
    // The same text in a rectangle 20 rows high must stop at row 19, although it needs more lines
    // than that.
    const Box clipped = AlphaInk(DrawText(L"a long line of words that cannot fit", font, RectF{10, 0, 80, 20},
                                          StringAlignmentNear, StringAlignmentNear));
    EXPECT_LE(clipped.bottom, 19);
    GdipDeleteFont(font);
}

TEST(GdiPlusText, ChineseTextFallsBackToAFontThatHasIt)
{
    GpFont* font = ArialFont(12, UnitPoint);
    const Box ink = AlphaInk(DrawText(L"\u767b\u5f55\u6e38\u620f", font, RectF{0, 0, 200, 80}, StringAlignmentNear,
                                      StringAlignmentNear));
    ASSERT_FALSE(ink.Empty());
    // Four characters at an em of 16 pixels take about 64 columns, so a width over 48 shows that
    // none of them was dropped or drawn narrow.
    EXPECT_GT(ink.Width(), 4 * 12);
    EXPECT_GT(ink.Height(), 10);
    GdipDeleteFont(font);
}

// ---------------------------------------------------------------- resources, memory, streams, icons

class Resources : public testing::Test {
protected:
    // Overrides outlast the test that made them. TearDown also runs after a fatal failure, so none
    // reaches the next test.
    void TearDown() override { rt::res::ClearResourceOverrides(); }
};

TEST_F(Resources, FoundByIntegerIdAndTypeName)
{
    rt::res::OverrideResource(901, {1, 2, 3});
    HMODULE self = GetModuleHandleW(nullptr);
    ASSERT_NE(self, nullptr);
    // A null module stands for the program itself and must find the same resource. The cast gives
    // both list entries the same type.
    for (HMODULE module : {self, static_cast<HMODULE>(nullptr)}) {
        HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(901), L"PNG");
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(SizeofResource(module, res), 3u);
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, res)));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes[2], 3);
    }
    // Type names match without regard to case. The lookups after it change one thing at a time,
    // the type, the id and then the kind of name, and each must find nothing.
    EXPECT_NE(FindResourceW(self, MAKEINTRESOURCEW(901), L"png"), nullptr);
    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(901), L"ICON"), nullptr);
    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(902), L"PNG"), nullptr);
    EXPECT_EQ(FindResourceW(self, L"name", L"PNG"), nullptr);
    EXPECT_EQ(SizeofResource(self, nullptr), 0u);
    EXPECT_EQ(LoadResource(self, nullptr), nullptr);
    int foreign = 0;
    EXPECT_EQ(SizeofResource(self, reinterpret_cast<HRSRC>(&foreign)), 0u);
    rt::res::RemoveResource(901);
    EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(901), L"PNG"), nullptr);
}

TEST_F(Resources, GlobalBlocksAndTheirStreams)
{
    const std::size_t before = rt::LiveGlobalBlocks();
    HGLOBAL zero = GlobalAlloc(GPTR, 16);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(GlobalSize(zero), 16u);
    const auto* z = static_cast<const std::uint8_t*>(GlobalLock(zero));
    EXPECT_TRUE(std::all_of(z, z + 16, [](std::uint8_t b) { return b == 0; }));
    // GlobalUnlock returns FALSE for a fixed block, which has no lock count, so this is not a
    // failure. GlobalFree reports the other way round from most calls: null is success and the
    // handle itself means it was refused.
    EXPECT_FALSE(GlobalUnlock(zero));
    EXPECT_EQ(GlobalFree(zero), nullptr);
    EXPECT_EQ(GlobalFree(zero), zero) << "a freed block is unknown";
    EXPECT_EQ(GlobalSize(zero), 0u);

    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 10);
    std::memcpy(GlobalLock(block), "0123456789", 10);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(block, TRUE, &stream));
    char buf[8] = {};
    ULONG got = 0;
    EXPECT_EQ(S_OK, stream->Read(buf, 4, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    ULARGE_INTEGER pos{};
    // Three bytes back from the end of ten is position 7, so the following read of 8 bytes gets 3
    // and answers S_FALSE.
    EXPECT_EQ(S_OK, stream->Seek(LARGE_INTEGER{-3}, STREAM_SEEK_END, &pos));
    EXPECT_EQ(pos.QuadPart, 7u);
    EXPECT_EQ(S_FALSE, stream->Read(buf, 8, &got)) << "short read at the end";
    EXPECT_EQ(got, 3u);
    EXPECT_NE(S_OK, stream->Seek(LARGE_INTEGER{-1}, STREAM_SEEK_SET, nullptr));
    STATSTG stat{};
    EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(stat.cbSize.QuadPart, 10u);

    IStream* second = nullptr;
    ASSERT_EQ(S_OK, stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&second)));
    void* other = &got;
    // The interface is unknown, so the call must refuse and also clear the output, which starts
    // non-null to make that visible.
    EXPECT_EQ(E_NOINTERFACE, stream->QueryInterface(GUID{1, 2, 3, {}}, &other));
    EXPECT_EQ(other, nullptr);
    // Release returns the references that remain. QueryInterface added one for second, so the
    // block must outlive the first Release and go with the second.
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_EQ(rt::LiveGlobalBlocks(), before + 1) << "one reference left";
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(rt::LiveGlobalBlocks(), before) << "the last reference frees the block";

    HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 4);
    // With FALSE the block stays the caller's: it keeps its size after the stream is gone and has
    // to be freed here.
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(kept, FALSE, &stream));
    stream->Release();
    EXPECT_EQ(GlobalSize(kept), 4u);
    EXPECT_EQ(GlobalFree(kept), nullptr);
    EXPECT_EQ(rt::LiveGlobalBlocks(), before);
}

TEST_F(Resources, IconsAreDecodedPngResources)
{
    PixelBuffer art;
    art.Resize(4, 3);
    // The diagonal is opaque and the rest is half-transparent blue. Both colours survive the trip
    // through PNG unchanged (blue 128 at alpha 128 is straight 255 and back), so the pixels can be
    // compared for equality below.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            art.Row(y)[x] = x == y ? kGreen : 0x80000080u;
    rt::res::OverrideResource(905, rt::imaging::EncodePng(art));
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(905));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(905)), icon) << "shared icons";
    const PixelBuffer* pixels = rt::gdi::IconPixels(icon);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->width, 4);
    ASSERT_EQ(pixels->height, 3);
    EXPECT_EQ(pixels->pixels, art.pixels);

    Surface s(10, 10);
    // A width and height of 0 without DI_DEFAULTSIZE mean the icon's own size. Its pixel (0, 0)
    // lands on (3, 2) and is green; (1, 0) lands on (4, 2), where drawing over transparent pixels
    // leaves the premultiplied value as it was.
    EXPECT_TRUE(DrawIconEx(s.dc, 3, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(s.pixels.At(3, 2), kGreen);
    EXPECT_EQ(s.pixels.At(4, 2), 0x80000080u);
    EXPECT_EQ(s.pixels.At(2, 2), 0u);

    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(906)), nullptr);
    int foreign = 0;
    EXPECT_EQ(rt::gdi::IconPixels(reinterpret_cast<HICON>(&foreign)), nullptr);
    EXPECT_FALSE(DrawIconEx(s.dc, 0, 0, reinterpret_cast<HICON>(&foreign), 0, 0, 0, nullptr, DI_NORMAL));
}

}  // namespace
