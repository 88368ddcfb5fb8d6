// The launcher over the real window system: the compiled dialog templates,
// the layered launcher at its artwork's size, its colour-keyed companion
// over its client area carrying the login view, the buttons where the
// layout puts them, and the close button ending the program on a click.
#include <gtest/gtest.h>

#include "app/lumo_app.h"
#include "launcher/zarvo_login_dlg.h"
#include "res/resource.h"
#include "runtime/shell/shellapi.h"
#include "win_support.h"

namespace {

// The header of an extended dialog template, as the resource compiler
// writes it.
#pragma pack(push, 1)
struct DialogHeaderEx {
    WORD dlgVer;
    WORD signature;
    DWORD helpID;
    DWORD exStyle;
    DWORD style;
    WORD cDlgItems;
    short x, y, cx, cy;
};
#pragma pack(pop)

struct TemplateCase {
    const char* what;
    UINT id;
    DWORD style;
    DWORD exStyle;
    WORD items;
    short cx, cy;
};

class DialogTemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(DialogTemplateTest, ResourceHasTheTemplatesStylesAndControls)
{
    const TemplateCase& c = GetParam();
    const auto* header = reinterpret_cast<const DialogHeaderEx*>(FindDialogTemplate(c.id));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(1, header->dlgVer);
    EXPECT_EQ(0xFFFF, header->signature) << "an extended template";
    EXPECT_EQ(c.style, header->style);
    EXPECT_EQ(c.exStyle, header->exStyle);
    EXPECT_EQ(c.items, header->cDlgItems);
    EXPECT_EQ(c.cx, header->cx);
    EXPECT_EQ(c.cy, header->cy);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, DialogTemplateTest,
    ::testing::Values(
        TemplateCase{"launcher", IDD_LAUNCHER, WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
                     WS_EX_APPWINDOW, 9, 454, 200},
        TemplateCase{"companion", IDD_COMPANION, 0x80080048u, 0, 1, 316, 183},
        TemplateCase{"game window", IDD_GAME, 0x80CA00C8u, 0, 0, 570, 351}),
    wintest::CaseName());

RECT ScreenRectIn(HWND parent, HWND child)
{
    RECT rc{};
    ::GetWindowRect(child, &rc);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

testing::AssertionResult SameRect(const RECT& expected, const RECT& actual)
{
    if (::EqualRect(&expected, &actual))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected {" << expected.left << ", " << expected.top << ", "
                                       << expected.right << ", " << expected.bottom << "}, got {" << actual.left
                                       << ", " << actual.top << ", " << actual.right << ", " << actual.bottom << "}";
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_app.InitInstance());
        m_launcher = m_app.m_pLoginDlg;
        ASSERT_NE(nullptr, m_launcher);
        m_hLauncher = m_launcher->m_hWnd;
        wintest::PumpFor(300);
    }
    void TearDown() override
    {
        m_app.ExitInstance();
        wchar_t desktop[MAX_PATH] = {};
        ::SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, desktop);
        ::DeleteFileW((std::wstring(desktop) + L"\\lumo_win_tests.lnk").c_str());
    }

    CLumoApp m_app;
    CZarvoLoginDlg* m_launcher = nullptr;
    HWND m_hLauncher = nullptr;
};

// A captionless layered window of the artwork's size, placed where the
// template's framed window would be centred on the work area; the companion, colour-keyed in pure green, lies over its client
// area, owned by it, and carries the login view at the layout's place.
TEST_F(LauncherTest, LayeredLauncherAndColourKeyedCompanion)
{
    EXPECT_EQ(0u, static_cast<DWORD>(::GetWindowLongW(m_hLauncher, GWL_STYLE)) & WS_CAPTION);
    EXPECT_NE(0u, static_cast<DWORD>(::GetWindowLongW(m_hLauncher, GWL_EXSTYLE)) & WS_EX_LAYERED);
    RECT window{}, work{};
    ::GetWindowRect(m_hLauncher, &window);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(867, window.right - window.left);
    EXPECT_EQ(606, window.bottom - window.top);
    RECT framed{0, 0, 867, 606};
    ::AdjustWindowRect(&framed, WS_CAPTION, FALSE);
    EXPECT_EQ(work.left + ((work.right - work.left) - (framed.right - framed.left)) / 2, window.left);
    EXPECT_EQ(work.top + ((work.bottom - work.top) - (framed.bottom - framed.top)) / 2, window.top);

    const HWND companion = m_launcher->GetCompanion()->m_hWnd;
    EXPECT_EQ(m_hLauncher, ::GetWindow(companion, GW_OWNER));
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(companion, &key, &alpha, &flags));
    EXPECT_EQ(RGB(0, 255, 0), key);
    EXPECT_NE(0u, flags & LWA_COLORKEY);
    RECT client{};
    ::GetClientRect(m_hLauncher, &client);
    ::MapWindowPoints(m_hLauncher, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT companionRect{};
    ::GetWindowRect(companion, &companionRect);
    EXPECT_TRUE(SameRect(client, companionRect));

    const HWND view = m_launcher->GetLoginView()->m_hWnd;
    EXPECT_EQ(companion, ::GetParent(view));
    EXPECT_EQ(IDC_LOGIN_PAGE, ::GetDlgCtrlID(view));
    EXPECT_TRUE(SameRect(RECT{g_loginPageRect.left, g_loginPageRect.top + kLauncherBandHeight, g_loginPageRect.right,
                              g_loginPageRect.bottom + kLauncherBandHeight},
                         ScreenRectIn(companion, view)));
}

// Each button sits at the layout's place below the band, at the size of one
// frame of its picture strip.
TEST_F(LauncherTest, ButtonsAtTheLayoutsPlaces)
{
    for (int i = 0; i < kLauncherButtonCount; ++i) {
        SCOPED_TRACE("button " + std::to_string(g_btnCtrlIds[i]));
        const HWND button = ::GetDlgItem(m_hLauncher, g_btnCtrlIds[i]);
        ASSERT_NE(nullptr, button);
        CGdipImage* strip = LoadPngResource(g_btnPngIds[i]);
        const int cx = static_cast<int>(strip->GetWidth());
        const int cy = static_cast<int>(strip->GetHeight()) / 3;
        delete strip;
        const POINT at{g_btnPositions[i].x, g_btnPositions[i].y + kLauncherBandHeight};
        EXPECT_TRUE(SameRect(RECT{at.x, at.y, at.x + cx, at.y + cy}, ScreenRectIn(m_hLauncher, button)));
    }
}

// A real click on the close button (through the platform's input) destroys
// the launcher, the main window, and with it the program's message loop.
TEST_F(LauncherTest, ClickOnTheCloseButtonEndsTheProgram)
{
    const HWND close = ::GetDlgItem(m_hLauncher, IDC_BTN_CLOSE);
    RECT rc{};
    ::GetWindowRect(close, &rc);
    ASSERT_TRUE(::SetCursorPos((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    wintest::PumpFor(200);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    wintest::TakeQuit();
    ASSERT_EQ(2u, ::SendInput(2, clicks, sizeof(INPUT)));
    EXPECT_TRUE(wintest::PumpUntil([&] { return !::IsWindow(m_hLauncher); }, 5000));
    const bool quit = wintest::TakeQuit() || wintest::PumpUntil(wintest::TakeQuit, 1000);
    EXPECT_TRUE(quit) << "the message loop is told to end";
}

struct CloseCase {
    const char* what;
    bool toCompanion;  // else to the launcher
    UINT message;
    WPARAM wParam;
    bool ends;
};

class LauncherCloseTest : public LauncherTest, public ::testing::WithParamInterface<CloseCase> {};

// A close request from the desktop ends the program whether the launcher or
// its page has the focus; Enter and Esc, which the dialog manager turns into
// OK and Cancel, do nothing.
TEST_P(LauncherCloseTest, CloseRequestsEndTheProgramAndDialogKeysDoNot)
{
    const CloseCase& c = GetParam();
    const HWND target = c.toCompanion ? m_launcher->GetCompanion()->m_hWnd : m_hLauncher;
    ::PostMessageW(target, c.message, c.wParam, 0);
    wintest::PumpUntil([&] { return !::IsWindow(m_hLauncher); }, 1000);
    EXPECT_EQ(c.ends, !::IsWindow(m_hLauncher)) << c.what;
    if (!c.ends) {
        EXPECT_TRUE(::IsWindowVisible(m_hLauncher)) << c.what << ": the launcher stays on screen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, LauncherCloseTest,
    ::testing::Values(CloseCase{"close request to the launcher", false, WM_CLOSE, 0, true},
                      CloseCase{"close request while the page has the focus", true, WM_CLOSE, 0, true},
                      CloseCase{"Alt F4 on the launcher", false, WM_SYSCOMMAND, SC_CLOSE, true},
                      CloseCase{"Esc", false, WM_KEYDOWN, VK_ESCAPE, false},
                      CloseCase{"Enter", false, WM_KEYDOWN, VK_RETURN, false}),
    wintest::CaseName());

}  // namespace
