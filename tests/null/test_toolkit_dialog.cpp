// The translucent dialog and its colour-keyed companion: the composed face
// read back pixel by pixel, placement on creation, the companion kept over the
// client area, dragging by the face, and clicks through the key colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/imaging/wingdi.h"
#include "test_toolkit_support.h"

using namespace tktest;

namespace {

// The size of the default background, and so of the face of a dialog opened with it. Test points
// such as (150, 100) or (5, kHeight - 5) are chosen against these numbers, so a change here can
// move a point into another colour zone.
constexpr int kWidth = 300;
constexpr int kHeight = 200;
// Colours are 0xAARRGGBB. All five have alpha 255, which premultiplying leaves unchanged, so a
// face pixel can be compared with them exactly and needs no tolerance.
constexpr std::uint32_t kGrey = 0xFF808080u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kGreen = 0xFF00C000u;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The background: grey, a blue band along the top (so that a face turned
// upside down shows), a fully transparent corner at the bottom left and a
// half-transparent red corner at the bottom right.
CGdipImage* Background()
{
    // The four zones do not overlap: the corners take rows 180 to 199, the band rows 0 to 9, and
    // grey is the rest. The order of the checks therefore does not matter.
    return PaintedImage(kWidth, kHeight, [](int x, int y) -> std::uint32_t {
        if (y >= kHeight - 20 && x < 20)
            return 0x00000000u;
        // Written as straight alpha: full red at alpha 128. On the face it is expected as
        // 0x80800000, because the red is scaled by the alpha there.
        if (y >= kHeight - 20 && x >= kWidth - 20)
            return 0x80FF0000u;
        if (y < 10)
            return kBlue;
        return kGrey;
    });
}

// Only the normal state gets a picture; the other entries stay as MakeEmptyStateTable left them.
// Tests that read pixels through this table do so while the widget is at rest.
CStateImageTable Solid(int w, int h, std::uint32_t argb)
{
    CStateImageTable table = MakeEmptyStateTable();
    table[TWS_NORMAL] = SolidImage(w, h, argb);
    return table;
}

// Holds the one dialog under test and reads its face. Tests either call Open or, when a flag has
// to be set before the window is created, fill m_dlg themselves; Face and OnScreen need m_dlg to
// be set in both cases.
class ToolkitDialogTest : public NullDriverTest {
protected:
    void TearDown() override
    {
        // Fixture members would otherwise live until the fixture's destructor, which runs after
        // TearDown. The reset makes the dialog go while the base fixture is still set up.
        m_dlg.reset();
        NullDriverTest::TearDown();
    }

    // Creates the dialog and, unless show is false, shows it and pumps so that the face can be
    // read. The reference it returns is good until m_dlg is reset or replaced. Background() is
    // painted only when no other image is passed.
    CTestTranslucentDlg& Open(std::function<void(CTestTranslucentDlg&)> init, bool show = true,
                              const DialogTemplate* tmpl = &kWidgetDialog, CGdipImage* background = nullptr)
    {
        // The assignment builds the new dialog before it destroys an old one. Tests that open
        // several in a loop therefore reset m_dlg first, and only then reset the window system.
        m_dlg = std::make_unique<CTestTranslucentDlg>(background ? background : Background(), tmpl);
        // Has to be in place before CreateFromTemplate, since the widgets are set up during
        // creation.
        m_dlg->m_initChildren = std::move(init);
        // EXPECT rather than ASSERT, because the fatal macros return without a value and cannot be
        // used in a function that returns a reference. A failed creation is reported, but the test
        // runs on.
        EXPECT_TRUE(m_dlg->CreateFromTemplate());
        if (show) {
            m_dlg->ShowWindow(SW_SHOW);
            driver.Pump();
        }
        return *m_dlg;
    }
    std::uint32_t Face(int x, int y) { return FacePixel(driver, m_dlg->m_hWnd, x, y); }
    // The point is taken by value, so ClientToScreen converts the copy and the caller's point
    // stays in client coordinates.
    POINT OnScreen(POINT client) const
    {
        ::ClientToScreen(m_dlg->m_hWnd, &client);
        return client;
    }

    std::unique_ptr<CTestTranslucentDlg> m_dlg;
};

// Pixels of a face rectangle that pass a test, and their bounding box.
struct Ink {
    // Check this before using box: with no matching pixel the box keeps its inverted start values
    // and its width and height mean nothing.
    int count = 0;
    // Starts inside out, so the first matching pixel sets all four edges without a special case.
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};
// Scans the area, given in face coordinates with right and bottom exclusive, and tests the colour
// of each pixel with pred.
template <class Pred>
Ink FindInk(rt::null::NullDriver& driver, HWND hwnd, RECT area, Pred pred)
{
    Ink ink;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (!pred(FacePixel(driver, hwnd, x, y)))
                continue;
            ++ink.count;
            // The explicit LONG is needed where LONG and int are different types, since std::min
            // and std::max cannot deduce one type from two.
            ink.box.left = std::min<LONG>(ink.box.left, x);
            ink.box.top = std::min<LONG>(ink.box.top, y);
            // One past the pixel, to keep the box half open like other RECTs: a single hit at (5,
            // 7) gives {5, 7, 6, 8}, one pixel wide and high.
            ink.box.right = std::max<LONG>(ink.box.right, x + 1);
            ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
        }
    }
    return ink;
}

// Compares alpha, red, green and blue separately, so that rounding in one channel does not count
// as a large difference of the whole number. With the default tolerance 0x807F0000 is near
// 0x80800000, but 0x807E0000 is not.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 1)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- composition

TEST_F(ToolkitDialogTest, FaceIsTheBackgroundPremultipliedAndTheRightWayUp)
{
    Open([](CTestTranslucentDlg&) {});
    const RECT r = WindowRect(m_dlg->m_hWnd);
    EXPECT_EQ(r.right - r.left, kWidth);
    EXPECT_EQ(r.bottom - r.top, kHeight);
    EXPECT_TRUE(::GetWindowLongW(m_dlg->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(driver.Native(m_dlg->m_hWnd)->mode, rt::FaceMode::PerPixelAlpha);

    EXPECT_EQ(Face(5, 5), kBlue);                   // top band at the top
    EXPECT_EQ(Face(150, 100), kGrey);
    EXPECT_EQ(Face(5, kHeight - 5), 0u);            // transparent stays transparent
    // Half-transparent red arrives premultiplied: alpha 128, red 128.
    EXPECT_TRUE(Near(Face(kWidth - 5, kHeight - 5), 0x80800000u)) << std::hex << Face(kWidth - 5, kHeight - 5);
    // The desktop shows through it by half.
    const POINT p = OnScreen(POINT{kWidth - 5, kHeight - 5});
    // The expected red is 128 from the premultiplied face plus about half of the desktop's 0x20,
    // so 128 + 16 = 144, give or take 2 for rounding.
    const std::uint32_t screen = driver.ScreenPixel(p);
    EXPECT_NEAR(static_cast<int>((screen >> 16) & 0xFF), 0x80 + 0x20 / 2, 2);
}

TEST_F(ToolkitDialogTest, WidgetsAreDrawnInListOrderAndInvisibleOnesAreSkipped)
{
    struct Case {
        const char* name;
        bool pushFirst;
        std::uint32_t overlap;
    };
    // The push button covers x 20 to 99 and y 30 to 69, the check button x 60 to 139 and y 50 to
    // 89. They share (80, 60), whose colour tells which was drawn last; the positions are the same
    // in both cases and only the order of adoption differs.
    const Case cases[] = {{"push then check", true, kGreen}, {"check then push", false, kBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog goes before the window system is reset, so that its destructor does not work
        // with handles from before the reset.
        m_dlg.reset();
        rt::ResetWindowSystem();
        Open([&c](CTestTranslucentDlg& d) {
            d.m_push.SetImages(Solid(80, 40, kBlue));
            d.m_check.SetImages(Solid(80, 40, kGreen));
            d.m_hidden.SetImages(Solid(40, 40, kRed));
            if (c.pushFirst) {
                d.Adopt(d.m_push, 20, 30);
                d.Adopt(d.m_check, 60, 50);
            } else {
                d.Adopt(d.m_check, 60, 50);
                d.Adopt(d.m_push, 20, 30);
            }
            d.Adopt(d.m_hidden, 200, 30);
        });
        EXPECT_EQ(Face(30, 40), kBlue);     // push alone
        EXPECT_EQ(Face(130, 80), kGreen);   // check alone
        EXPECT_EQ(Face(80, 60), c.overlap); // both: the later one is on top
        EXPECT_EQ(Face(220, 50), kGrey);    // the hidden button is never drawn
    }
}

TEST_F(ToolkitDialogTest, ButtonTextIsCentredInBlackAndLabelTextTopLeftInRed)
{
    const RECT button{20, 40, 140, 80};
    const RECT label{160, 40, 280, 100};
    const RECT bare{160, 120, 280, 160};
    Open([&](CTestTranslucentDlg& d) {
        ::SetWindowTextW(d.m_push.m_hWnd, L"OK");
        d.m_push.SetImages(Solid(button.right - button.left, button.bottom - button.top, kWhite));
        d.Adopt(d.m_push, button.left, button.top);
        ::SetWindowTextW(d.m_label.m_hWnd, L"Lp");
        ShowLabelPicture(d.m_label, SolidImage(label.right - label.left, label.bottom - label.top, kWhite));
        d.Adopt(d.m_label, label.left, label.top);
        d.m_label.MoveWindow(label.left, label.top, label.right - label.left, label.bottom - label.top);
        // A widget with text but no picture draws nothing at all.
        ::SetWindowTextW(d.m_disabled.m_hWnd, L"none");
        d.Adopt(d.m_disabled, bare.left, bare.top);
    });

    // The limit of 100 also lets in darker edge pixels of smoothed letters, which gives a fuller
    // box for measuring. The box centre is compared with the button's centre, (80, 60).
    const Ink black = FindInk(driver, m_dlg->m_hWnd, button, [](std::uint32_t p) {
        return rt::Red(p) < 100 && rt::Green(p) < 100 && rt::Blue(p) < 100;
    });
    ASSERT_GT(black.count, 10);
    EXPECT_NEAR((black.box.left + black.box.right) / 2.0, (button.left + button.right) / 2.0, 3.0);
    EXPECT_NEAR((black.box.top + black.box.bottom) / 2.0, (button.top + button.bottom) / 2.0, 4.0);
    // 12 points is 16 pixels: the capitals stand about 11 to 12 pixels high.
    EXPECT_GE(black.box.bottom - black.box.top, 10);
    EXPECT_LE(black.box.bottom - black.box.top, 14);
    // A stricter limit than before: some pixels must be nearly pure black, so text drawn in a mid
    // grey would not pass.
    const Ink darkest = FindInk(driver, m_dlg->m_hWnd, button, [](std::uint32_t p) {
        return rt::Red(p) < 30 && rt::Green(p) < 30 && rt::Blue(p) < 30;
    });
    EXPECT_GT(darkest.count, 0);

    const Ink red = FindInk(driver, m_dlg->m_hWnd, label, [](std::uint32_t p) {
        return rt::Red(p) > 200 && rt::Green(p) < 120 && rt::Blue(p) < 120;
    });
    ASSERT_GT(red.count, 10);
    EXPECT_LE(red.box.left - label.left, 3);
    EXPECT_LE(red.box.top - label.top, 6);
    // The label spans x 160 to 280, so the text must end before 220. Together with the left edge
    // check this rules out centred text.
    EXPECT_LT(red.box.right, (label.left + label.right) / 2);
    // Nothing of the text is anything but red on white.
    const Ink other = FindInk(driver, m_dlg->m_hWnd, label, [](std::uint32_t p) {
        // Red and white both have a full red channel, and so do all blends of the two. A pixel
        // with less red can only come from another colour.
        return rt::Red(p) < 200;
    });
    EXPECT_EQ(other.count, 0);

    // The bare rectangle lies wholly in the grey zone of the background, so a single pixel of
    // another colour means that something was drawn.
    const Ink bareInk = FindInk(driver, m_dlg->m_hWnd, bare, [](std::uint32_t p) { return p != kGrey; });
    EXPECT_EQ(bareInk.count, 0);
}

TEST_F(ToolkitDialogTest, EveryNotificationRecomposesTheWholeFaceEvenFromAStranger)
{
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) {
        d.m_push.SetImages(Solid(40, 40, kBlue));
        d.Adopt(d.m_push, 20, 30);
    });
    // Counted after Open has shown and pumped the dialog, so the presents of the start are not
    // mixed with the one the notification causes.
    const int before = Presents(driver, dlg.m_hWnd);
    // The picture changes behind the dialog's back; a notification from a
    // widget that is not even in the list brings it onto the face.
    dlg.m_push.SetImages(Solid(40, 40, kGreen));
    // Still the old colour: changing the pictures does not recompose the face by itself.
    EXPECT_EQ(Face(30, 40), kBlue);
    dlg.OnRenderEvent(&dlg.m_radio);
    EXPECT_EQ(Face(30, 40), kGreen);
    EXPECT_EQ(Presents(driver, dlg.m_hWnd), before + 1);
}

// The face's bitmap is kept between compositions and made anew only when the
// background's size changes; when it cannot be made, the window keeps its
// previous face, and the next composition tries again.
TEST_F(ToolkitDialogTest, FailedBitmapKeepsThePreviousFace)
{
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) {
        d.m_push.SetImages(Solid(40, 40, kBlue));
        d.Adopt(d.m_push, 20, 30);
    });
    const int before = Presents(driver, dlg.m_hWnd);
    dlg.m_push.SetImages(Solid(40, 40, kGreen));
    delete dlg.m_pBackground;
    dlg.m_pBackground = SolidImage(kWidth + 10, kHeight, kWhite);

    rt::gdi::FailNextDibSections(1);
    dlg.UpdateView();
    EXPECT_EQ(Presents(driver, dlg.m_hWnd), before);
    EXPECT_EQ(Face(30, 40), kBlue);
    EXPECT_EQ(Face(150, 100), kGrey);

    dlg.UpdateView();
    EXPECT_EQ(Presents(driver, dlg.m_hWnd), before + 1);
    EXPECT_EQ(Face(30, 40), kGreen);
    EXPECT_EQ(Face(150, 100), kWhite);
    EXPECT_EQ(Face(kWidth + 5, 100), kWhite) << "the face took the new size";
}

// A change composes the changed widget's part again, grown to hold whole
// every widget it touches, and leaves the rest of the face alone. Each step
// is checked against the whole face composed anew.
TEST_F(ToolkitDialogTest, ANotificationComposesOnlyThePartOfTheWidgetsItTouches)
{
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) {
        d.m_push.SetImages(Solid(40, 40, kBlue));
        d.Adopt(d.m_push, 20, 30);
        // Half over the push button, and reaching further right.
        d.m_check.SetImages(Solid(60, 20, 0x80FF0000u));
        d.Adopt(d.m_check, 40, 60);
        d.m_radio.SetImages(Solid(30, 30, kWhite));
        d.Adopt(d.m_radio, 200, 120);
    });
    auto whole = [&] {
        std::vector<std::uint32_t> shot = driver.Native(dlg.m_hWnd)->face.pixels;
        dlg.UpdateView();
        return shot == driver.Native(dlg.m_hWnd)->face.pixels;
    };
    // Behind the dialog's back, the radio button loses its picture: only a
    // composition that takes it in shows that.
    auto sneak = [&] { dlg.m_radio.m_pCurImage = nullptr; };

    // The push button turns green: its part, with the check box it touches.
    const std::uint32_t checkOverGrey = Face(95, 65);
    dlg.m_push.SetImages(Solid(40, 40, kGreen));
    sneak();
    dlg.OnRenderEvent(&dlg.m_push);
    EXPECT_EQ(Face(30, 40), kGreen);
    EXPECT_EQ(Face(95, 65), checkOverGrey) << "the check box beyond the push button is drawn once, over grey";
    EXPECT_EQ(Face(210, 130), kWhite) << "the radio button, far away, was left alone";
    dlg.m_radio.m_pCurImage = dlg.m_radio.m_images[TWS_NORMAL];
    EXPECT_TRUE(whole());

    // The push button shrinks: where it was, the background comes back.
    dlg.m_push.SetImages(Solid(10, 10, kGreen));
    dlg.OnRenderEvent(&dlg.m_push);
    EXPECT_EQ(Face(50, 35), kGrey);
    EXPECT_EQ(Face(25, 35), kGreen);
    EXPECT_TRUE(whole());

    // The half-transparent check box is drawn over the background once, not
    // over its own previous picture.
    const std::uint32_t checked = Face(90, 65);
    dlg.OnRenderEvent(&dlg.m_check);
    dlg.OnRenderEvent(&dlg.m_check);
    EXPECT_EQ(Face(90, 65), checked);
    EXPECT_TRUE(whole());

    // A widget that is hidden leaves the background where it was.
    dlg.m_radio.m_bVisible = false;
    dlg.OnRenderEvent(&dlg.m_radio);
    EXPECT_EQ(Face(210, 130), kGrey);
    EXPECT_TRUE(whole());
}

// A widget wholly under a visible child of the shown companion is only
// noted; the companion's hiding composes it before the face shows there.
TEST_F(ToolkitDialogTest, AWidgetUnderTheCompanionsPageWaitsUntilThePageGoes)
{
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) {
        d.m_radio.SetImages(Solid(10, 10, kWhite));
        d.Adopt(d.m_radio, 100, 70);  // under the page
        d.m_push.SetImages(Solid(40, 40, kBlue));
        d.Adopt(d.m_push, 120, 60);  // only partly under it
    });
    const HWND hPage = ::GetDlgItem(dlg.Companion()->m_hWnd, IDC_T_PAGE);
    RECT page{};
    ::GetWindowRect(hPage, &page);
    ::ScreenToClient(dlg.m_hWnd, reinterpret_cast<POINT*>(&page.left));
    ::ScreenToClient(dlg.m_hWnd, reinterpret_cast<POINT*>(&page.right));
    ASSERT_TRUE(page.left <= 100 && page.top <= 70 && page.right >= 110 && page.bottom >= 80)
        << page.left << "," << page.top << " " << page.right << "," << page.bottom;
    dlg.Companion()->ShowWindow(SW_SHOW);
    driver.Pump();

    const int before = Presents(driver, dlg.m_hWnd);
    dlg.m_radio.SetImages(Solid(10, 10, kGreen));
    dlg.OnRenderEvent(&dlg.m_radio);
    EXPECT_EQ(Presents(driver, dlg.m_hWnd), before) << "nothing composed under the page";
    EXPECT_EQ(Face(105, 75), kWhite);

    dlg.m_push.SetImages(Solid(40, 40, kRed));
    dlg.OnRenderEvent(&dlg.m_push);
    EXPECT_EQ(Presents(driver, dlg.m_hWnd), before + 1) << "partly seen: composed";
    EXPECT_EQ(Face(150, 90), kRed);

    dlg.Companion()->ShowWindow(SW_HIDE);
    driver.Pump();
    EXPECT_EQ(Face(105, 75), kGreen) << "composed before the page went";
    std::vector<std::uint32_t> shot = driver.Native(dlg.m_hWnd)->face.pixels;
    dlg.UpdateView();
    EXPECT_EQ(shot, driver.Native(dlg.m_hWnd)->face.pixels);

    // Hidden, the page covers nothing: each change shows at once.
    dlg.m_radio.SetImages(Solid(10, 10, kBlue));
    dlg.OnRenderEvent(&dlg.m_radio);
    EXPECT_EQ(Face(105, 75), kBlue);
}

// ---------------------------------------------------------------- placement on creation

TEST_F(ToolkitDialogTest, CreationCentresTheFramedSizeAndTakesTheBackgroundSize)
{
    struct Case {
        const char* name;
        DWORD style;
        short cx, cy;  // template size in dialog units
        RECT workArea;
        POINT topLeft;
    };
    constexpr DWORD kFramed = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    const Case cases[] = {
        // 867 x 606 framed by caption and dialog frame is 873 x 635.
        {"launcher-like template", kFramed, 454, 200, {0, 0, 1920, 1040}, {523, 202}},
        {"tiny template", kFramed, 20, 10, {0, 0, 1920, 1040}, {523, 202}},
        {"work area off the origin", kFramed, 454, 200, {100, 50, 1700, 950}, {463, 182}},
        {"no caption", WS_POPUP | DS_SETFONT, 454, 200, {0, 0, 1920, 1040}, {526, 217}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dlg.reset();
        rt::ResetWindowSystem();
        driver.SetWorkArea(c.workArea);
        const DialogTemplate tmpl{c.style, 0, 10, 10, c.cx, c.cy, L"Launcher", L"MS Shell Dlg", 8, nullptr, 0};
        CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg&) {}, false, &tmpl, SolidImage(867, 606, kGrey));
        const RECT r = WindowRect(dlg.m_hWnd);
        EXPECT_EQ(r.left, c.topLeft.x);
        EXPECT_EQ(r.top, c.topLeft.y);
        EXPECT_EQ(r.right - r.left, 867);
        EXPECT_EQ(r.bottom - r.top, 606);
        const DWORD style = static_cast<DWORD>(::GetWindowLongW(dlg.m_hWnd, GWL_STYLE));
        EXPECT_EQ(style & WS_CAPTION, 0u);
        EXPECT_NE(style & WS_POPUP, 0u);
        const DWORD exStyle = static_cast<DWORD>(::GetWindowLongW(dlg.m_hWnd, GWL_EXSTYLE));
        EXPECT_EQ(exStyle & WS_EX_DLGMODALFRAME, 0u) << "the modal frame goes with the caption";
        // No frame is left: the client area is the whole face.
        const RECT client = ClientRectOnScreen(dlg.m_hWnd);
        EXPECT_TRUE(::EqualRect(&client, &r));
        EXPECT_EQ(Presents(driver, dlg.m_hWnd), 0);  // composed, but not shown yet
        dlg.ShowWindow(SW_SHOW);
        driver.Pump();
        EXPECT_EQ(FacePixel(driver, dlg.m_hWnd, 866, 605), kGrey);
    }
}

TEST_F(ToolkitDialogTest, WithoutCentringTheDialogStaysWhereTheTemplatePutsIt)
{
    constexpr DWORD kFramed = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
    const DialogTemplate tmpl{kFramed, 0, 40, 30, 100, 60, L"t", L"MS Shell Dlg", 8, nullptr, 0};
    // A plain dialog from the same template serves as the reference, so the test need not work out
    // how 40 and 30 dialog units turn into pixels.
    CDialog plain;
    ASSERT_TRUE(plain.CreateIndirect(&tmpl, nullptr));
    const RECT expected = WindowRect(plain.m_hWnd);

    m_dlg = std::make_unique<CTestTranslucentDlg>(SolidImage(120, 90, kGrey), &tmpl);
    // Set before creation, when the placement is decided; this is why the test does not go through
    // Open.
    m_dlg->m_bCenterOnCreate = false;
    ASSERT_TRUE(m_dlg->CreateFromTemplate());
    const RECT r = WindowRect(m_dlg->m_hWnd);
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 90);
}

// ---------------------------------------------------------------- the companion

TEST_F(ToolkitDialogTest, CompanionExistsHiddenAndLayeredBeforeTheWidgetsAreSetUp)
{
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg&) {}, false);
    ASSERT_NE(dlg.Companion(), nullptr);
    const HWND companion = dlg.Companion()->m_hWnd;
    EXPECT_TRUE(dlg.m_bCompanionHiddenAtInit);
    EXPECT_FALSE(::IsWindowVisible(companion));
    // Owned, not a child: Windows keeps an owned window above its owner, which lets the companion
    // lie over the face.
    EXPECT_EQ(::GetWindow(companion, GW_OWNER), dlg.m_hWnd);
    EXPECT_TRUE(::GetWindowLongW(companion, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_NE(dlg.Companion()->m_keyBrush.GetSafeHandle(), nullptr);
    // The dialog's own background asks for the key brush.
    EXPECT_EQ(reinterpret_cast<HBRUSH>(::SendMessageW(companion, WM_CTLCOLORDLG, 0,
                                                      reinterpret_cast<LPARAM>(companion))),
              dlg.Companion()->m_keyBrush.GetSafeHandle());
}

TEST_F(ToolkitDialogTest, DialogWorksAloneWithoutACompanion)
{
    m_dlg = std::make_unique<CTestTranslucentDlg>(Background());
    m_dlg->m_bWithCompanion = false;
    ASSERT_TRUE(m_dlg->CreateFromTemplate());
    EXPECT_EQ(m_dlg->m_pStandardDlg, nullptr);
    // Moving would normally take the companion along; here the pointer is null and the move must
    // still work.
    m_dlg->MoveWindow(10, 20, kWidth, kHeight);
    EXPECT_EQ(WindowRect(m_dlg->m_hWnd).left, 10);
}

TEST_F(ToolkitDialogTest, CompanionFollowsEveryMoveAndSizeOverTheClientArea)
{
    constexpr DWORD kFramed = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
    const DialogTemplate framed{kFramed, 0, 0, 0, 150, 60, L"t", L"MS Shell Dlg", 8, nullptr, 0};
    struct Op {
        const char* name;
        std::function<void(CTestTranslucentDlg&)> run;
    };
    // The steps build on each other. After the move to (500, 300) the size is still 300 x 200, and
    // the resize to 250 x 150 keeps that position. The zeros in the calls are ignored because of
    // SWP_NOSIZE and SWP_NOMOVE.
    const Op ops[] = {
        {"after creation", [](CTestTranslucentDlg&) {}},
        {"MoveWindow", [](CTestTranslucentDlg& d) { d.MoveWindow(40, 70, kWidth, kHeight); }},
        {"SetWindowPos move", [](CTestTranslucentDlg& d) {
             d.SetWindowPos(nullptr, 500, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
         }},
        {"SetWindowPos size", [](CTestTranslucentDlg& d) {
             d.SetWindowPos(nullptr, 0, 0, 250, 150, SWP_NOMOVE | SWP_NOZORDER);
         }},
        {"move and size", [](CTestTranslucentDlg& d) { d.MoveWindow(7, 9, 320, 210); }},
    };
    const DialogTemplate* templates[] = {&kWidgetDialog, &framed};
    for (const DialogTemplate* tmpl : templates) {
        SCOPED_TRACE(tmpl == &framed ? "with a dialog frame" : "without a frame");
        m_dlg.reset();
        rt::ResetWindowSystem();
        CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg&) {}, true, tmpl);
        for (const Op& op : ops) {
            SCOPED_TRACE(op.name);
            op.run(dlg);
            const RECT client = ClientRectOnScreen(dlg.m_hWnd);
            const RECT companion = WindowRect(dlg.Companion()->m_hWnd);
            // Both rectangles are in screen coordinates, so a companion of the right size in the
            // wrong place fails too.
            EXPECT_TRUE(::EqualRect(&client, &companion))
                << client.left << "," << client.top << "," << client.right << "," << client.bottom << " vs "
                << companion.left << "," << companion.top << "," << companion.right << "," << companion.bottom;
        }
    }
}

TEST_F(ToolkitDialogTest, PressOnTheFaceDragsTheWindowAndTheCompanionAlong)
{
    struct Case {
        const char* name;
        bool dragMove;
        POINT by;  // how far the mouse goes while held
        POINT moved;
    };
    const Case cases[] = {
        {"drag", true, {35, -20}, {35, -20}},
        {"press and release without moving", true, {0, 0}, {0, 0}},
        {"dragging switched off", false, {35, -20}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dlg.reset();
        rt::ResetWindowSystem();
        CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg&) {});
        dlg.m_bDragMove = c.dragMove;
        // Shown without being activated, so the companion covers the face while activation stays
        // as it was.
        dlg.Companion()->ShowWindow(SW_SHOWNA);
        driver.Pump();
        const HWND hwnd = dlg.m_hWnd;
        const RECT before = WindowRect(hwnd);
        // A face pixel under the companion's key-coloured background.
        const POINT p = OnScreen(POINT{20, 150});
        // The companion is on top here, yet the grey of the face is what the screen shows. This
        // has to hold first, or the press would not test a click through the key colour.
        ASSERT_EQ(driver.ScreenPixel(p), kGrey);
        const POINT to{p.x + c.by.x, p.y + c.by.y};
        driver.MoveMouse(p);
        if (c.dragMove) {
            // The move and the release are queued before the press, so that they are there to be
            // taken while the press is still being handled.
            driver.QueueInput([&] {
                driver.SetCursorPos(to);
                rt::input::MouseMove(hwnd, to);
            });
            driver.QueueInput([&] {
                driver.SetCursorPos(to);
                rt::input::MouseButton(hwnd, to, rt::input::Button::Left, false, false);
            });
            driver.Press(p);
            // Both steps must have run by the time Press returns. They also capture locals by
            // reference, so none may be left over when this round ends.
            EXPECT_TRUE(driver.ScriptEmpty());
        } else {
            // With dragging off, the press is followed by ordinary mouse input over the same
            // distance, and the window must stay where it was.
            driver.Press(p);
            driver.MoveMouse(to);
            driver.Release(to);
        }
        const RECT after = WindowRect(hwnd);
        EXPECT_EQ(after.left - before.left, c.moved.x);
        EXPECT_EQ(after.top - before.top, c.moved.y);
        const RECT client = ClientRectOnScreen(hwnd);
        const RECT companion = WindowRect(dlg.Companion()->m_hWnd);
        EXPECT_TRUE(::EqualRect(&client, &companion));
    }
}

TEST_F(ToolkitDialogTest, OkAndCancelOfTheCompanionCloseItsParent)
{
    struct Case {
        const char* name;
        int command;
        bool parentDestroysItself;
    };
    const Case cases[] = {
        {"OK", IDOK, false},
        {"Cancel", IDCANCEL, false},
        {"Cancel, parent destroyed by the close", IDCANCEL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dlg.reset();
        rt::ResetWindowSystem();
        CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg&) {});
        dlg.m_bDestroyOnClose = c.parentDestroysItself;
        // The handle is copied now because the last case destroys the windows, and it is still
        // needed afterwards to ask whether the companion exists.
        const HWND companion = dlg.Companion()->m_hWnd;
        dlg.Companion()->ShowWindow(SW_SHOW);
        ASSERT_TRUE(::IsWindowVisible(companion));

        ::SendMessageW(companion, WM_COMMAND, MAKEWPARAM(c.command, BN_CLICKED), 0);
        driver.Pump();
        // Exactly one close per command. The dialog object is still owned by m_dlg, so the counter
        // can be read even when its window is gone.
        EXPECT_EQ(dlg.m_nCloses, 1);
        if (c.parentDestroysItself) {
            EXPECT_FALSE(::IsWindow(dlg.m_hWnd));
            EXPECT_FALSE(::IsWindow(companion));
        } else {
            // The framework's OK and Cancel ran too: the modeless dialog is hidden.
            EXPECT_TRUE(::IsWindow(companion));
            EXPECT_FALSE(::IsWindowVisible(companion));
        }
    }
}

TEST_F(ToolkitDialogTest, KeyColouredPixelsOfTheCompanionPassTheMouseToTheDialogBelow)
{
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) {
        d.m_check.SetImages(Solid(80, 40, kBlue));
        d.Adopt(d.m_check, 20, 120);
    });
    dlg.Companion()->ShowWindow(SW_SHOW);
    driver.Pump();
    const HWND companion = dlg.Companion()->m_hWnd;
    const HWND page = ::GetDlgItem(companion, IDC_T_PAGE);
    ASSERT_TRUE(::IsWindowVisible(page));
    ASSERT_EQ(driver.Native(companion)->mode, rt::FaceMode::ColorKey);

    // Over the button: the companion is key-coloured there.
    const POINT overButton = OnScreen(POINT{60, 140});
    EXPECT_EQ(::WindowFromPoint(overButton), dlg.m_check.m_hWnd);
    EXPECT_EQ(driver.ScreenPixel(overButton), kBlue);
    driver.Click(overButton);
    // The click must have reached the button: its own flag and its answer to BM_GETCHECK have to
    // agree.
    EXPECT_TRUE(dlg.m_check.m_bSelected);
    EXPECT_EQ(::SendMessageW(dlg.m_check.m_hWnd, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));

    // Over the page: the companion's child is seen and hit.
    const POINT overPage = CentreOf(page);
    EXPECT_EQ(::WindowFromPoint(overPage), page);
    // The page's exact colour is left open; it only has to differ from 0xFF00FF00 and from the
    // grey face below.
    EXPECT_NE(driver.ScreenPixel(overPage), 0xFF00FF00u);
    EXPECT_NE(driver.ScreenPixel(overPage), kGrey);
}

}  // namespace
