// A desktop of scale 2: every face keeps a fine copy drawn at that scale, the
// skin from its pictures twice as fine and the runtime's own drawing (fills,
// pixels, text) twice as fine, while the plain faces stay as at scale 1.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "runtime/imaging/device_scale.h"
#include "runtime/imaging/gdiplus.h"
#include "runtime/imaging/resources.h"
#include "runtime/imaging/wingdi.h"
#include "test_launcher_support.h"
#include "toolkit/image_resources.h"

namespace {

using rt::PixelBuffer;

// How a fine copy compares with its plain picture, block by block: the mean
// difference of a block's average from its plain pixel (per channel, 0-255),
// and the share of blocks whose pixels are not all the same (detail that an
// enlarged plain picture does not have).
struct FineMatch {
    double meanDifference = 1e9;
    double detailedShare = 0;
};

FineMatch Compare(const PixelBuffer& face, const RECT& area)
{
    FineMatch m;
    if (!face.HasFine())
        return m;
    const int n = face.fineScale;
    const int fineWidth = face.width * n;
    double total = 0;
    long blocks = 0, detailed = 0;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            const std::uint32_t plain = face.At(x, y);
            int sum[4] = {0, 0, 0, 0};
            bool same = true;
            const std::uint32_t first = face.fine[static_cast<std::size_t>(y * n) * fineWidth + x * n];
            for (int dy = 0; dy < n; ++dy) {
                for (int dx = 0; dx < n; ++dx) {
                    const std::uint32_t p = face.fine[static_cast<std::size_t>(y * n + dy) * fineWidth + x * n + dx];
                    same = same && p == first;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += static_cast<int>((p >> (8 * c)) & 0xFF);
                }
            }
            for (int c = 0; c < 4; ++c)
                total += std::abs(sum[c] / static_cast<double>(n * n) - static_cast<double>((plain >> (8 * c)) & 0xFF));
            ++blocks;
            detailed += same ? 0 : 1;
        }
    }
    m.meanDifference = total / (4.0 * static_cast<double>(blocks));
    m.detailedShare = static_cast<double>(detailed) / static_cast<double>(blocks);
    return m;
}

// A shown layered window of WIDTH x HEIGHT at the screen's corner, of a class
// of its own with PROC.
HWND MakeLayered(const wchar_t* className, WNDPROC proc, int width, int height)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_LAYERED, className, L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
}

class ScaledDesktopTest : public LumoAppTest {
protected:
    void TearDown() override
    {
        LumoAppTest::TearDown();
        rt::imaging::SetDeviceScale(1);
    }
};

TEST_F(ScaledDesktopTest, TheLauncherFaceIsDrawnTwiceAsFineFromTheFineSkin)
{
    rt::imaging::SetDeviceScale(2);
    Start();
    const PixelBuffer& face = driver.Native(LauncherWnd())->face;
    ASSERT_EQ(face.fineScale, 2);
    ASSERT_TRUE(face.HasFine());
    // The whole face: the artwork, the buttons and the animation's frame. The
    // fine copy shows the same picture in the same place (halved, it differs
    // from the plain face by a fraction of a level where edges are smoothed
    // differently), and it is drawn, not enlarged: most blocks have detail.
    const FineMatch m = Compare(face, RECT{0, 0, face.width, face.height});
    EXPECT_LT(m.meanDifference, 1.0);
    EXPECT_GT(m.detailedShare, 0.3);
}

TEST_F(ScaledDesktopTest, AtScaleOneNoFaceHasAFineCopy)
{
    Start();
    EXPECT_EQ(driver.Native(LauncherWnd())->face.fineScale, 0);
    EXPECT_TRUE(driver.Native(LauncherWnd())->face.fine.empty());
}

TEST_F(ScaledDesktopTest, OnlyTheEmbeddedPictureGetsTheFineSkin)
{
    rt::imaging::SetDeviceScale(2);
    // A picture that stands in for the background (a test's override) is
    // enlarged: its fine copy has no detail of the embedded fine picture.
    PixelBuffer plain;
    plain.Resize(867, 556);
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x)
            plain.Row(y)[x] = (x / 7 + y / 5) % 2 ? 0xFF204080u : 0xFF806040u;
    const std::vector<std::uint8_t> bytes = rt::imaging::EncodePng(plain);
    EXPECT_EQ(rt::res::FineVersionOf(bytes.data(), bytes.size()), nullptr);
    rt::res::OverrideResource(150, bytes);
    Start();
    rt::res::ClearResourceOverrides();
    const PixelBuffer& face = driver.Native(LauncherWnd())->face;
    ASSERT_TRUE(face.HasFine());
    // Inside the artwork, away from every widget and the page.
    const FineMatch m = Compare(face, RECT{300, 420, 500, 500});
    EXPECT_LT(m.meanDifference, 0.5);
    EXPECT_EQ(m.detailedShare, 0.0);
}

// A painted window: a fill, a few pixels and a line of text, on a colour key.
LRESULT PaintProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT all{0, 0, 200, 100};
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, key);
    DeleteObject(key);
    RECT block{10, 10, 30, 20};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
    FillRect(dc, &block, blue);
    DeleteObject(blue);
    SetPixel(dc, 40, 10, RGB(200, 0, 0));
    RECT line{10, 40, 190, 80};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, L"Lumo Starfall", -1, &line, DT_SINGLELINE | DT_LEFT);
    EndPaint(hwnd, &ps);
    return 0;
}

TEST_F(ScaledDesktopTest, TheRuntimesOwnDrawingLandsTwiceAsFine)
{
    rt::imaging::SetDeviceScale(2);
    HWND h = MakeLayered(L"FinePainter", PaintProc, 200, 100);
    ASSERT_TRUE(SetColourKey(h, RGB(255, 0, 255)));
    driver.Pump();
    const PixelBuffer& face = driver.Native(h)->face;
    ASSERT_TRUE(face.HasFine());
    const int fineWidth = face.width * 2;
    auto fine = [&](int x, int y) { return face.fine[static_cast<std::size_t>(y) * fineWidth + x]; };
    // The fill and the pixel cover exactly their blocks; the key colour is
    // transparent in the fine copy as in the plain face.
    const struct {
        int x, y;  // fine pixel
        std::uint32_t want;
    } cases[] = {
        {20, 20, 0xFF0000C8u}, {59, 39, 0xFF0000C8u}, {60, 39, 0u},  {59, 40, 0u},
        {80, 20, 0xFFC80000u}, {81, 21, 0xFFC80000u}, {82, 21, 0u},  {0, 0, 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fine(c.x, c.y), c.want) << "fine pixel (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(face.At(10, 10), 0xFF0000C8u);
    EXPECT_EQ(face.At(0, 0), 0u);
    // The text is laid out at twice the size: where the plain face has ink,
    // the fine copy has it too, with detail of its own.
    const FineMatch m = Compare(face, RECT{10, 40, 120, 60});
    EXPECT_LT(m.meanDifference, 20.0);
    EXPECT_GT(m.detailedShare, 0.05);
}

// A face pushed to a hidden layered window whose fine copy is new (the
// first face had none) is handed over again: a driver may draw from the
// old one. The null driver's check of lent faces fails the test otherwise.
TEST_F(ScaledDesktopTest, AHiddenWindowsNewFineCopyIsHandedOver)
{
    rt::imaging::SetDeviceScale(2);
    HWND h = MakeLayered(L"FineLayered", DefWindowProcW, 40, 30);
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = CreateDib32(40, 30, &bits);
    ASSERT_NE(bits, nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    HMODULE user32 = LoadLibraryW(L"User32.DLL");
    auto update = reinterpret_cast<PFN_UpdateLayeredWindow>(GetProcAddress(user32, "UpdateLayeredWindow"));
    ASSERT_NE(update, nullptr);
    SIZE size{40, 30};
    POINT src{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Written straight into the bits: no fine copy.
    static_cast<std::uint32_t*>(bits)[0] = 0xFF102030u;
    ASSERT_TRUE(update(h, nullptr, nullptr, &size, dc, &src, 0, &blend, ULW_ALPHA));
    driver.Pump();
    EXPECT_FALSE(driver.Native(h)->face.HasFine());
    ShowWindow(h, SW_HIDE);
    // Drawn through the runtime: the source, and so the face, get one.
    RECT r{0, 0, 10, 10};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ASSERT_TRUE(update(h, nullptr, nullptr, &size, dc, &src, 0, &blend, ULW_ALPHA));
    driver.Pump();
    EXPECT_TRUE(driver.Native(h)->face.HasFine());
    FreeLibrary(user32);
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
}

}  // namespace
