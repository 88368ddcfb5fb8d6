// Dialogs from templates and the built-in controls: creation order and
// geometry, the dialog manager's Enter, Esc and Tab, WM_CLOSE, the dialog's
// background, and buttons that report a click only on a release inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "null_fixture.h"
#include "res/resource.h"
#include "runtime/base/winapi.h"
#include "runtime/imaging/wingdi.h"

namespace {

using rt::input::Button;

// The ids stay clear of IDOK and IDCANCEL, which the template uses too. Id 200 is taken later by a
// static control that one test creates on its own.
constexpr int kLabel = 100, kCheck = 101, kHidden = 102, kDisabled = 103, kRadio1 = 110, kRadio2 = 111;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The order here matters: the tab walk follows it, and the Tab test spells out the result. Hidden
// lacks WS_VISIBLE, Off is disabled, and the label and Two carry no WS_TABSTOP, so the walk passes
// over these four. Positions and sizes are dialog units, not pixels. A new entry changes the count
// of 8 controls that the creation test expects.
const DialogItemTemplate kItems[] = {
    {kLabel, L"Static", L"Label text", kChild | SS_LEFT, 0, 10, 10, 100, 10},
    {IDOK, L"Button", L"OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 70, 50, 14},
    {IDCANCEL, L"Button", L"Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 70, 70, 50, 14},
    {kHidden, L"Button", L"Hidden", WS_CHILD | WS_TABSTOP, 0, 130, 70, 50, 14},
    {kDisabled, L"Button", L"Off", kChild | WS_TABSTOP | WS_DISABLED, 0, 130, 50, 50, 14},
    {kCheck, L"Button", L"Check", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 25, 80, 10},
    {kRadio1, L"Button", L"One", kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 10, 40, 50, 10},
    {kRadio2, L"Button", L"Two", kChild | BS_AUTORADIOBUTTON, 0, 70, 40, 50, 10},
};
// WS_VISIBLE in the style is what produces the WM_SHOWWINDOW event after WM_INITDIALOG. The item
// count is computed from the array, so it follows any change to kItems.
const DialogTemplate kDialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE,
                                0,
                                100,
                                100,
                                200,
                                100,
                                L"Dialog",
                                L"MS Shell Dlg",
                                8,
                                kItems,
                                static_cast<int>(sizeof(kItems) / sizeof(kItems[0]))};

// One logged message with its raw parameters. A window handle in wParam or lParam is kept as a
// number and compared with the handle of the expected control.
struct Event {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::size_t controls;  // how many controls the dialog had at that moment
};
// Both window procedures append here in order of arrival. They are plain functions with no pointer
// to the running test, so the log and the settings below are globals, which SetUp resets.
std::vector<Event> g_events;
// TestDlgProc hands these brushes out for the two colour messages; null means no answer and leaves
// the default colour. Whoever deletes one early must set it back to null, because TearDown deletes
// what is still set.
HBRUSH g_dialogBrush = nullptr;
HBRUSH g_staticBrush = nullptr;
// When false, a cancel command is logged and nothing more, so a test can see that the dialog
// manager does not close the dialog by itself.
bool g_endOnCancel = false;

// Counts direct children by taking the first child and then following the sibling chain; a dialog
// without controls gives 0.
std::size_t ControlCount(HWND dlg)
{
    std::size_t n = 0;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        ++n;
    return n;
}

// The dialog window's own procedure, seen before the dialog manager.
LRESULT DialogSpy(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // The count is taken before the message is passed on, so it shows the state on arrival.
    // WM_COMMAND is left out because TestDlgProc logs it; logging it here as well would double the
    // commands.
    if (msg == WM_CREATE || msg == WM_INITDIALOG || msg == WM_SHOWWINDOW || msg == WM_LBUTTONDOWN)
        g_events.push_back({msg, wp, lp, ControlCount(h)});
    // Forwarding goes on for logged and other messages alike, so the dialog manager works as usual
    // and TestDlgProc is still called through it.
    return CallWindowProcW(DefDlgProcW, h, msg, wp, lp);
}

// The create hook that SetUp installs. It compares the class name with L"#32770", the system's
// dialog class, so buttons and statics keep their own procedures. The swap has to be in place
// before WM_CREATE arrives, since the creation test expects the spy to log that message first.
void SubclassDialogs(HWND h, CREATESTRUCTW* cs)
{
    if (cs && cs->lpszClass && std::wstring(cs->lpszClass) == L"#32770")
        SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogSpy));
}

// Holds the dialog's side of the exchange. For the colour messages the return value is the brush
// handle itself, so a null brush comes out as 0, the same value as FALSE, and counts as unhandled.
INT_PTR TestDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        // TRUE lets the dialog manager put the focus on the control named in wParam, which is why
        // the dialogs start with the focus on OK.
        return TRUE;
    case WM_COMMAND:
        // The control count is not taken for commands; the 0 is a filler, not a measurement.
        g_events.push_back({msg, wp, lp, 0});
        if (LOWORD(wp) == IDCANCEL && g_endOnCancel)
            EndDialog(h, IDCANCEL);
        return TRUE;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(g_dialogBrush);
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(g_staticBrush);
    default:
        return FALSE;
    }
}

// Picks the commands out of the log in order of arrival, so creation and mouse messages logged in
// between do not disturb the expected counts.
std::vector<Event> Commands()
{
    std::vector<Event> out;
    for (const Event& e : g_events)
        if (e.msg == WM_COMMAND)
            out.push_back(e);
    return out;
}

// Rebuilds a surface pixel as a COLORREF, which keeps red in its lowest byte, so that it can be
// compared directly with RGB() and GetSysColor() values.
COLORREF Rgb(std::uint32_t px) { return RGB(rt::Red(px), rt::Green(px), rt::Blue(px)); }

class DialogsTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the globals are reset, and the create hook comes
        // last, so it acts on windows that a test creates.
        NullDriverTest::SetUp();
        g_events.clear();
        g_dialogBrush = nullptr;
        g_staticBrush = nullptr;
        g_endOnCancel = false;
        rt::SetCreateHook(&SubclassDialogs);
    }
    void TearDown() override
    {
        // Taking the hook out first keeps the spy off windows created after this test; the hook is
        // not tied to the fixture object and would otherwise stay installed.
        rt::SetCreateHook(nullptr);
        for (HBRUSH b : {g_dialogBrush, g_staticBrush})
            if (b)
                DeleteObject(b);
        NullDriverTest::TearDown();
    }

    // Creates a modeless dialog from kDialog and remembers it in dlg; param arrives as the lParam
    // of WM_INITDIALOG. A second call overwrites dlg, so tests that loop destroy the dialog at the
    // end of each round.
    HWND Open(HWND owner = nullptr, LPARAM param = 0)
    {
        dlg = CreateDialogIndirectParamW(nullptr, &kDialog, owner, TestDlgProc, param);
        driver.Pump();
        return dlg;
    }
    HWND Item(int id) const { return GetDlgItem(dlg, id); }
    // Works in screen coordinates with integer halves. The OK button of an unowned dialog spans x
    // 165 to 240 and y 275 to 297, so its centre is (202, 286).
    static POINT Centre(HWND h)
    {
        RECT r;
        GetWindowRect(h, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Forgets the events so far, then moves the mouse to an item's centre and
    // presses the left button there; returns that point.
    POINT PressOnCentre(HWND h)
    {
        const POINT centre = Centre(h);
        g_events.clear();
        driver.MoveMouse(centre);
        driver.Press(centre);
        return centre;
    }
    // The program's loop: the dialog manager sees every message first.
    void RunDialogLoop()
    {
        MSG m;
        // PeekMessageW returns at once when the queue is empty, so the loop ends instead of
        // waiting. A message that IsDialogMessageW has handled must not be dispatched again, or
        // the key would take effect twice.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageW(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
    }
    // The queue is drained after the key goes down and again after it comes up, so the release
    // meets the focus and state that the press left behind. ch is the character belonging to the
    // key, or 0 for none.
    void PressKey(UINT vk, wchar_t ch = 0)
    {
        rt::input::Key(vk, true, false, ch);
        RunDialogLoop();
        rt::input::Key(vk, false, false, 0);
        RunDialogLoop();
    }
    // The face covers the whole window, frame and caption included, so a client point is shifted
    // by the distance from the window's corner to the client origin. With a 3-pixel frame and a
    // 23-pixel caption that is (3, 26), and client point (290, 150) is read at (293, 176).
    std::uint32_t FaceAtClient(int x, int y) const
    {
        RECT w;
        GetWindowRect(dlg, &w);
        POINT o{0, 0};
        ClientToScreen(dlg, &o);
        return driver.Native(dlg)->face.At(o.x - w.left + x, o.y - w.top + y);
    }

    // The dialog that Item, FaceAtClient and the message loop work on; set by Open, or directly by
    // a test that loads another template.
    HWND dlg = nullptr;
};

TEST_F(DialogsTest, CreateComesBeforeInitDialogWhichFindsTheControls)
{
    ASSERT_NE(Open(nullptr, 1234), nullptr);
    // The exact count matters as much as the order: a second WM_SHOWWINDOW or WM_INITDIALOG would
    // fail here before the entries are looked at.
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0].msg, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(g_events[0].controls, 0u);
    EXPECT_EQ(g_events[1].msg, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(g_events[1].controls, 8u);
    EXPECT_EQ(g_events[1].wParam, reinterpret_cast<WPARAM>(Item(IDOK))) << "the first tab stop";
    EXPECT_EQ(g_events[1].lParam, 1234);
    EXPECT_EQ(g_events[2].msg, static_cast<UINT>(WM_SHOWWINDOW)) << "a visible template shows after WM_INITDIALOG";
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(GetFocus(), Item(IDOK));
    EXPECT_EQ(GetWindowTextString(dlg), L"Dialog");
    EXPECT_EQ(GetWindowTextString(Item(kLabel)), L"Label text");
    wchar_t cls[16];
    GetClassNameW(Item(kCheck), cls, 16);
    EXPECT_EQ(std::wstring(cls), L"Button");
    GetClassNameW(dlg, cls, 16);
    EXPECT_EQ(std::wstring(cls), L"#32770");
}

TEST_F(DialogsTest, TemplateUnitsGiveTheClientAreaAndThePosition)
{
    // The owner has no border or caption, so its client area starts at its own corner (400, 300).
    // Adding the offset (150, 162) gives the expected origin (550, 462).
    HWND owner = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 400, 300, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    struct Case {
        const char* name;
        HWND owner;
        POINT clientOrigin;
    };
    // 200 x 100 units are 300 x 162 pixels (6 and 13 pixels to 4 and 8 units);
    // the position (100, 100) units is (150, 162) pixels from the owner's client area.
    const Case cases[] = {{"no owner", nullptr, {150, 162}}, {"owned", owner, {550, 462}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.owner);
        RECT client, window;
        GetClientRect(dlg, &client);
        GetWindowRect(dlg, &window);
        POINT o{0, 0};
        ClientToScreen(dlg, &o);
        EXPECT_EQ(client.right, 300);
        EXPECT_EQ(client.bottom, 162);
        EXPECT_EQ(o.x, c.clientOrigin.x);
        EXPECT_EQ(o.y, c.clientOrigin.y);
        EXPECT_EQ(window.right - window.left, 306) << "a modal frame of 3 pixels";
        EXPECT_EQ(window.bottom - window.top, 191) << "and a 23-pixel caption";
        EXPECT_EQ(GetWindow(dlg, GW_OWNER), c.owner);
        RECT ok;
        GetWindowRect(Item(IDOK), &ok);
        // Fractions are dropped, not rounded. The button sits at (10, 70) units with size 50 x 14:
        // 10 * 6 / 4 = 15, 70 * 13 / 8 = 113.75 gives 113, 50 * 6 / 4 = 75, and 14 * 13 / 8 =
        // 22.75 gives 22.
        EXPECT_EQ(ok.left - o.x, 15);
        EXPECT_EQ(ok.top - o.y, 113);
        EXPECT_EQ(ok.right - ok.left, 75);
        EXPECT_EQ(ok.bottom - ok.top, 22);
        DestroyWindow(dlg);
    }
}

TEST_F(DialogsTest, ResourceTemplateIsFoundById)
{
    // Open is bypassed because it is tied to kDialog; storing the handle in dlg still lets Item
    // work.
    dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_COMPANION), nullptr, TestDlgProc, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(IsWindowVisible(dlg)) << "the template is not visible";
    RECT window;
    GetWindowRect(dlg, &window);
    EXPECT_EQ(window.right - window.left, 474) << "316 units, no frame";
    // 183 * 13 / 8 is 297.375, cut to 297; the width divides evenly, 316 * 6 / 4 = 474.
    EXPECT_EQ(window.bottom - window.top, 297) << "183 units";
    HWND page = Item(IDC_LOGIN_PAGE);
    ASSERT_NE(page, nullptr);
    RECT r;
    GetWindowRect(page, &r);
    EXPECT_EQ(r.left - window.left, 94);
    EXPECT_EQ(r.top - window.top, 81);
    EXPECT_EQ(r.right - r.left, 319);
    EXPECT_EQ(r.bottom - r.top, 112);
    // An id without a template yields null instead of an empty dialog.
    EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(9999), nullptr, TestDlgProc, 0), nullptr);
}

TEST_F(DialogsTest, EnterEscapeAndCloseBecomeCommands)
{
    struct Case {
        const char* name;
        int focus;
        UINT key;     // 0: WM_CLOSE instead of a key
        int defId;    // set by DM_SETDEFID first, or 0
        int command;
    };
    const Case cases[] = {
        {"Enter gives the default button", kCheck, VK_RETURN, 0, IDOK},
        {"Enter on a push button gives that button", IDCANCEL, VK_RETURN, 0, IDCANCEL},
        {"Enter after DM_SETDEFID", kCheck, VK_RETURN, IDCANCEL, IDCANCEL},
        {"Escape", kCheck, VK_ESCAPE, 0, IDCANCEL},
        {"Escape on the OK button", IDOK, VK_ESCAPE, 0, IDCANCEL},
        {"WM_CLOSE", kCheck, 0, 0, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        if (c.defId) {
            SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(c.defId), 0);
            // Moving the default also moves the button style: OK drops to a plain push button and
            // the new default takes BS_DEFPUSHBUTTON.
            EXPECT_EQ(GetWindowLongW(Item(IDOK), GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_PUSHBUTTON));
            EXPECT_EQ(GetWindowLongW(Item(c.defId), GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_DEFPUSHBUTTON));
        }
        LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
        EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(def)), DC_HASDEFID);
        EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(def)), c.defId ? c.defId : IDOK);
        // The focus decides what Enter does. A focused push button answers for itself, while the
        // check box leaves the key to the default button.
        SetFocus(Item(c.focus));
        g_events.clear();
        if (c.key)
            PressKey(c.key);
        else
            SendMessageW(dlg, WM_CLOSE, 0, 0);
        std::vector<Event> commands = Commands();
        // One command for press and release together: the key-up that PressKey also sends must not
        // add a second.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(LOWORD(commands[0].wParam), c.command);
        EXPECT_EQ(HIWORD(commands[0].wParam), BN_CLICKED);
        // Although no mouse click took place, the command carries the handle of the matching
        // button, just as a real click would.
        EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(Item(c.command)));
        EXPECT_TRUE(IsWindow(dlg)) << "the dialog decides what a command does";
        DestroyWindow(dlg);
    }
}

TEST_F(DialogsTest, EndDialogOnCancelHidesAModelessDialog)
{
    g_endOnCancel = true;
    Open();
    PressKey(VK_ESCAPE);
    // EndDialog does not destroy a modeless dialog. The window is hidden but still exists until
    // DestroyWindow is called on it.
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_FALSE(IsWindowVisible(dlg));
}

TEST_F(DialogsTest, TabMovesTheFocusAmongVisibleEnabledTabStops)
{
    Open();
    ASSERT_EQ(GetFocus(), Item(IDOK));
    std::vector<HWND> seen;
    // Five presses go once round and one step further: Cancel, Check, One, then past the end of
    // the template to OK, and Cancel again.
    for (int i = 0; i < 5; ++i) {
        PressKey(VK_TAB, L'\t');
        seen.push_back(GetFocus());
    }
    EXPECT_EQ(seen, (std::vector<HWND>{Item(IDCANCEL), Item(kCheck), Item(kRadio1), Item(IDOK), Item(IDCANCEL)}));
    EXPECT_TRUE(Commands().empty());

    EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, FALSE), Item(IDOK));
    EXPECT_EQ(GetNextDlgTabItem(dlg, Item(IDOK), TRUE), Item(kRadio1)) << "backwards, wrapping";
    EXPECT_EQ(GetNextDlgTabItem(dlg, Item(kLabel), FALSE), Item(IDOK)) << "from a control that is no tab stop";
    EnableWindow(Item(kDisabled), TRUE);
    ShowWindow(Item(kHidden), SW_SHOW);
    // Once shown and enabled, the two buttons take their places in template order, directly after
    // Cancel and before Check.
    EXPECT_EQ(GetNextDlgTabItem(dlg, Item(IDCANCEL), FALSE), Item(kHidden));
    EXPECT_EQ(GetNextDlgTabItem(dlg, Item(kHidden), FALSE), Item(kDisabled));
}

TEST_F(DialogsTest, ButtonReportsAClickOnlyOnAReleaseInside)
{
    struct Case {
        const char* name;
        std::vector<POINT> path;  // offsets from the button's centre, visited while the button is down
        bool clicked;
    };
    // The OK button's centre is (202, 286). Moving 38 to the right gives x = 240, the right edge,
    // which no longer belongs to the button. Moving 60 down gives y = 346, below the whole dialog,
    // which ends at 327, so just the mouse capture can bring that move to the button.
    const Case cases[] = {
        {"release inside", {}, true},
        {"release outside", {{0, 60}}, false},
        {"out and back in", {{0, 60}, {5, 0}}, true},
        {"release just past the right edge", {{38, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        HWND ok = Item(IDOK);
        const POINT centre = PressOnCentre(ok);
        EXPECT_EQ(GetCapture(), ok);
        EXPECT_TRUE(SendMessageW(ok, BM_GETSTATE, 0, 0) & BST_PUSHED);
        POINT last = centre;
        for (POINT d : c.path) {
            last = POINT{centre.x + d.x, centre.y + d.y};
            driver.MoveMouse(last);
            RECT r;
            GetWindowRect(ok, &r);
            // The pushed look follows the pointer while the button is held. PtInRect counts the
            // left and top edges as inside but not the right and bottom ones.
            EXPECT_EQ((SendMessageW(ok, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0, PtInRect(&r, last) != 0);
        }
        driver.Release(last);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_FALSE(SendMessageW(ok, BM_GETSTATE, 0, 0) & BST_PUSHED);
        std::vector<Event> commands = Commands();
        ASSERT_EQ(commands.size(), c.clicked ? 1u : 0u);
        if (c.clicked) {
            EXPECT_EQ(commands[0].wParam, MAKEWPARAM(IDOK, BN_CLICKED));
            EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(ok));
        }
        DestroyWindow(dlg);
    }
}

// A disabled control takes no mouse input: a click on it neither presses it
// nor reports a command nor changes its check, nor moves the focus to it.
// Enabled again, the same click reaches it.
TEST_F(DialogsTest, DisabledControlTakesNoClick)
{
    const struct {
        const char* name;
        int id;
        bool disable;  // disabled here, else by its template
    } cases[] = {
        {"push button disabled by its template", kDisabled, false},
        {"the OK button disabled", IDOK, true},
        {"a check box disabled", kCheck, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        HWND item = Item(c.id);
        if (c.disable)
            EnableWindow(item, FALSE);
        ASSERT_FALSE(IsWindowEnabled(item));
        // The focus is parked on Cancel, which is none of the tested controls, so a click that
        // moved it would show.
        SetFocus(Item(IDCANCEL));
        const POINT centre = PressOnCentre(item);
        EXPECT_NE(GetCapture(), item);
        EXPECT_FALSE(SendMessageW(item, BM_GETSTATE, 0, 0) & BST_PUSHED);
        driver.Release(centre);
        EXPECT_TRUE(Commands().empty());
        EXPECT_EQ(IsDlgButtonChecked(dlg, c.id), BST_UNCHECKED);
        EXPECT_EQ(GetFocus(), Item(IDCANCEL));

        EnableWindow(item, TRUE);
        driver.Click(centre);
        std::vector<Event> commands = Commands();
        ASSERT_EQ(commands.size(), 1u) << "enabled, it takes the click";
        EXPECT_EQ(commands[0].wParam, MAKEWPARAM(c.id, BN_CLICKED));
        DestroyWindow(dlg);
    }
}

TEST_F(DialogsTest, AutoCheckBoxesAndRadioButtonsChangeOnAClick)
{
    Open();
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_UNCHECKED);
    driver.Click(Centre(Item(kCheck)));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_CHECKED);
    driver.Click(Centre(Item(kCheck)));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_UNCHECKED);
    EXPECT_EQ(Commands().size(), 2u);

    SetFocus(Item(kCheck));
    PressKey(VK_SPACE, L' ');
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_CHECKED) << "the space bar clicks the focused button";
    CheckDlgButton(dlg, kCheck, BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_UNCHECKED);

    struct Step {
        int click;
        UINT one, two;
    };
    // The third step clicks a radio button that is already checked: it stays checked, unlike the
    // check box, which toggles. One carries WS_GROUP and Two follows it, so checking either clears
    // the other.
    for (const Step& s : {Step{kRadio2, BST_UNCHECKED, BST_CHECKED}, Step{kRadio1, BST_CHECKED, BST_UNCHECKED},
                          Step{kRadio1, BST_CHECKED, BST_UNCHECKED}}) {
        driver.Click(Centre(Item(s.click)));
        EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio1), s.one);
        EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio2), s.two);
    }
}

TEST_F(DialogsTest, StaticTextLetsTheMouseThroughUnlessItNotifies)
{
    Open();
    // These coordinates are pixels, unlike the template's. The centres used below, (190, 18) here
    // and (90, 24) for the label in client coordinates, each lie in just one of the two controls.
    HWND notify = CreateWindowExW(0, L"Static", L"Notify", kChild | SS_NOTIFY, 150, 10, 80, 16, dlg,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(200)), nullptr, nullptr);
    EXPECT_EQ(WindowFromPoint(Centre(Item(kLabel))), dlg);
    EXPECT_EQ(WindowFromPoint(Centre(notify)), notify);
    g_events.clear();
    driver.Click(Centre(Item(kLabel)));
    // The single entry proves two things: the press went to the dialog itself, and the label sent
    // no WM_COMMAND.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].msg, static_cast<UINT>(WM_LBUTTONDOWN)) << "the dialog gets the click";
    g_events.clear();
    driver.Click(Centre(notify));
    std::vector<Event> commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 200);
}

TEST_F(DialogsTest, BackgroundComesFromCtlColorAnswers)
{
    struct Case {
        const char* name;
        COLORREF dialog;  // the brush answered for WM_CTLCOLORDLG, or CLR_INVALID for none
        COLORREF label;   // and for WM_CTLCOLORSTATIC
        COLORREF expectDialog, expectLabel;
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const Case cases[] = {
        {"defaults", CLR_INVALID, CLR_INVALID, face, face},
        {"answered", RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 255, 0), RGB(0, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_dialogBrush = c.dialog == CLR_INVALID ? nullptr : CreateSolidBrush(c.dialog);
        g_staticBrush = c.label == CLR_INVALID ? nullptr : CreateSolidBrush(c.label);
        Open();
        // The point lies near the bottom right corner of the 300 x 162 client area, beyond the
        // last button, which ends at x = 270, so it shows bare dialog background.
        EXPECT_EQ(Rgb(FaceAtClient(290, 150)), c.expectDialog);
        // The label spans (15, 16) to (165, 32) in the client area; its text starts at the left.
        EXPECT_EQ(Rgb(FaceAtClient(160, 20)), c.expectLabel);
        int darkest = 255;
        for (int y = 16; y < 32; ++y)
            for (int x = 15; x < 60; ++x) {
                std::uint32_t px = FaceAtClient(x, y);
                darkest = std::min(darkest, (rt::Red(px) + rt::Green(px) + rt::Blue(px)) / 3);
            }
        EXPECT_LT(darkest, 100) << "the label's text is drawn";
        DestroyWindow(dlg);
        // The brushes go after the dialog that paints with them. Setting them to null keeps
        // TearDown from deleting the same handles a second time.
        for (HBRUSH* b : {&g_dialogBrush, &g_staticBrush})
            if (*b) {
                DeleteObject(*b);
                *b = nullptr;
            }
    }
}

}  // namespace
