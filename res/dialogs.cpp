// The program's dialog templates, as data. Positions and sizes are in dialog
// units; the runtime turns them into pixels when it creates a dialog.
#include <iterator>

#include "resource.h"
#include "runtime/base/winapi.h"

namespace {

// The product's title: the launcher's caption and the game window's caption
// until the first page title replaces it; both show on the taskbar. The
// edition names it (a narrow UTF-8 literal from the build, made wide here).
#define LUMO_WIDEN2(s) L##s
#define LUMO_WIDEN(s) LUMO_WIDEN2(s)
constexpr wchar_t kProductTitle[] = LUMO_WIDEN(LUMO_PRODUCT);
constexpr wchar_t kDialogFont[] = L"MS Shell Dlg";
constexpr int kDialogFontPoints = 8;

constexpr DWORD kPushButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// The launcher. Its window loses the caption and takes the size of its
// artwork when it is created, so only the controls' ids, classes and styles
// matter here. OK and Cancel are never drawn; they sit in the transparent band
// above the artwork, where the mouse passes through the window.
const DialogItemTemplate kLauncherItems[] = {
    {IDOK, L"Button", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 50, 14},
    {IDCANCEL, L"Button", L"Cancel", kPushButton, 0, 52, 0, 50, 14},
    {IDC_BTN_HOME, L"Button", L"", kPushButton, 0, 27, 59, 85, 46},
    {IDC_BTN_PAY, L"Button", L"", kPushButton, 0, 107, 59, 81, 46},
    {IDC_BTN_FORUM, L"Button", L"", kPushButton, 0, 327, 59, 81, 46},
    {IDC_BTN_SERVICE, L"Button", L"", kPushButton, 0, 407, 59, 85, 46},
    {IDC_BTN_CLOSE, L"Button", L"", kPushButton, 0, 507, 49, 10, 10},
    {IDC_BTN_MINIMIZE, L"Button", L"", kPushButton, 0, 507, 62, 10, 10},
    {IDC_ANIMATION, L"Static", L"", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0, 200, 215, 129, 15},
};

const DialogTemplate kLauncher = {
    WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    WS_EX_APPWINDOW,
    0, 0, 454, 200,
    kProductTitle, kDialogFont, kDialogFontPoints,
    kLauncherItems, static_cast<int>(std::size(kLauncherItems)),
};

// The launcher's colour-keyed companion: one placeholder that the login page
// view replaces.
const DialogItemTemplate kCompanionItems[] = {
    {IDC_LOGIN_PAGE, L"Static", L"Static", WS_CHILD | WS_VISIBLE | WS_GROUP, 0, 63, 50, 213, 69},
};

const DialogTemplate kCompanion = {
    WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS,
    0,
    0, 0, 316, 183,
    L"", kDialogFont, kDialogFontPoints,
    kCompanionItems, static_cast<int>(std::size(kCompanionItems)),
};

// The game window: a fixed frame with caption, system menu and minimise box;
// the browser fills its client area, so it has no controls.
const DialogTemplate kGame = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    0,
    0, 0, 570, 351,
    kProductTitle, kDialogFont, kDialogFontPoints,
    nullptr, 0,
};

static_assert((WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS) == 0x80080048u);
static_assert((WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS) ==
              0x80CA00C8u);
static_assert((WS_CHILD | WS_VISIBLE | WS_GROUP) == 0x50020000u);

}  // namespace

const DialogTemplate* FindDialogTemplate(UINT id)
{
    switch (id) {
    case IDD_LAUNCHER:
        return &kLauncher;
    case IDD_COMPANION:
        return &kCompanion;
    case IDD_GAME:
        return &kGame;
    default:
        return nullptr;
    }
}
