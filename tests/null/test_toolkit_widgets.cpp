// The translucent widgets: how a button picks its picture from the mouse and
// its flags, when widgets tell their dialog to recompose, and the flags they
// take from their control's template style and from WM_ENABLE.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_toolkit_support.h"

using namespace tktest;

namespace {

// The test button spans x 200 to 260 and y 110 to 140, which fits inside 300 x 200, so its pixels
// can be read from the dialog's face.
constexpr int kWidth = 300;
constexpr int kHeight = 200;
// This grey is neither one of the slot colours nor the white of the label pictures, so a face
// pixel tells bare background from a drawn widget.
constexpr std::uint32_t kBackground = 0xFF808080u;

// Where the button under test sits (client coordinates, clear of the
// template's other controls) and a point of the face away from it.
constexpr POINT kButtonAt{200, 110};
constexpr int kButtonW = 60;
constexpr int kButtonH = 30;
constexpr POINT kAwayAt{150, 170};

// Holds one dialog at a time. Open replaces it, and the helpers below read it through m_dlg, so
// they may be called only after Open.
class ToolkitWidgetTest : public NullDriverTest {
protected:
    void TearDown() override
    {
        // The dialog's destructor calls IsWindow and DestroyWindow, so it has to run before the
        // base fixture takes anything down.
        m_dlg.reset();
        NullDriverTest::TearDown();
    }

    // Creates the test dialog over a plain opaque background and shows it.
    CTestTranslucentDlg& Open(std::function<void(CTestTranslucentDlg&)> init)
    {
        m_dlg = std::make_unique<CTestTranslucentDlg>(SolidImage(kWidth, kHeight, kBackground));
        // Set before creation, because OnInitChildrenWnds silently skips an empty function and the
        // widgets would then never be adopted.
        m_dlg->m_initChildren = std::move(init);
        // An EXPECT and not an ASSERT: the fatal form returns without a value, which does not
        // compile in a function that returns a reference.
        EXPECT_TRUE(m_dlg->CreateFromTemplate());
        m_dlg->ShowWindow(SW_SHOW);
        // Lets the messages caused by showing the window run, so that the counts a test takes next
        // start from a settled state.
        driver.Pump();
        // The reference is good until m_dlg is reset, either by the next Open or by TearDown.
        return *m_dlg;
    }

    // The point is taken by value because ClientToScreen rewrites it in place; the caller's
    // constant stays as it was.
    POINT OnScreen(POINT client) const
    {
        ::ClientToScreen(m_dlg->m_hWnd, &client);
        return client;
    }
    // Counts since the dialog was made. The list is not cleared between steps, so tests compare
    // the count before and after an action.
    int Notifications() const { return static_cast<int>(m_dlg->m_senders.size()); }

    std::unique_ptr<CTestTranslucentDlg> m_dlg;
};

// ---------------------------------------------------------------- the button's states

enum class Act {
    Enter,           // the pointer moves onto the button
    Hover,           // it rests there: the 1 ms hover notification arrives
    Press,           // left button down on the button
    Release,         // left button up on the button
    DragOut,         // the pointer leaves the button with the left button held
    ReleaseOutside,  // left button up away from the button
    Leave,           // the pointer moves away from the button
    Disable,         // EnableWindow(FALSE)
    Enable,          // EnableWindow(TRUE)
    Select,          // the owner turns the selected flag on and updates
    HoverMsg,        // WM_MOUSEHOVER sent directly (a disabled control gets no input)
    PressMsg,        // WM_LBUTTONDOWN sent directly, at the button's centre
    ReleaseMsg,      // WM_LBUTTONUP sent directly, at the button's centre
    LeaveMsg,        // WM_MOUSELEAVE sent directly
};

// One action and what must hold after it. Steps build on each other: the flags left by one step
// are the starting point of the next.
struct Step {
    Act act;
    int slot;        // the picture shown afterwards
    bool notifies;   // whether the dialog was told (and recomposed)
};

struct Scenario {
    const char* name;
    // A pointer to member, because each scenario runs on a new dialog and the table exists before
    // any of them; it is applied to the dialog as dlg.*button.
    CTranslucentButton CTestTranslucentDlg::*button;
    bool fullTable;  // false: no disabled and no selected picture
    std::vector<Step> steps;
};

// The expected order of choice is pressed, hover, disabled, selected, normal, and a press counts
// only while the button is hovered. That is why a press before the hover still shows TWS_NORMAL
// and the hover then goes straight to TWS_PRESSED. A check box flips its flag on release, but
// hover hides this: the first click shows TWS_MOUSEOVER, and TWS_SELECTED appears only after
// Leave. The second click ends in TWS_NORMAL the same way.
const Scenario kScenarios[] = {
    {"push button: hover, press, release inside, leave",
     &CTestTranslucentDlg::m_push, true,
     {{Act::Enter, TWS_NORMAL, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_NORMAL, true}}},
    {"push button pressed before the hover arrives",
     &CTestTranslucentDlg::m_push, true,
     {{Act::Enter, TWS_NORMAL, false},
      {Act::Press, TWS_NORMAL, false},
      {Act::Hover, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_NORMAL, true}}},
    {"push button left while pressed and released outside",
     &CTestTranslucentDlg::m_push, true,
     {{Act::Enter, TWS_NORMAL, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::DragOut, TWS_NORMAL, true},
      {Act::ReleaseOutside, TWS_NORMAL, false}}},
    {"push button never shows the selected picture",
     &CTestTranslucentDlg::m_push, true,
     {{Act::Select, TWS_SELECTED, true},
      {Act::Enter, TWS_SELECTED, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_NORMAL, true}}},
    {"check box toggles on every release inside",
     &CTestTranslucentDlg::m_check, true,
     {{Act::Enter, TWS_NORMAL, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_SELECTED, true},
      {Act::Enter, TWS_SELECTED, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_NORMAL, true}}},
    {"selected check box released outside stays selected",
     &CTestTranslucentDlg::m_check, true,
     {{Act::Enter, TWS_NORMAL, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_SELECTED, true},
      {Act::Enter, TWS_SELECTED, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::DragOut, TWS_SELECTED, true},
      {Act::ReleaseOutside, TWS_SELECTED, false}}},
    {"radio button: a second click turns it off",
     &CTestTranslucentDlg::m_radio, true,
     {{Act::Enter, TWS_NORMAL, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_SELECTED, true},
      {Act::Enter, TWS_SELECTED, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_NORMAL, true}}},
    {"plain radio button toggles like the automatic one",
     &CTestTranslucentDlg::m_radioPlain, true,
     {{Act::Enter, TWS_NORMAL, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_SELECTED, true}}},
    {"check box with BS_LEFTTEXT does not toggle",
     &CTestTranslucentDlg::m_checkLeftText, true,
     {{Act::Enter, TWS_NORMAL, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_NORMAL, true}}},
    {"hover and press win over disabled",
     &CTestTranslucentDlg::m_push, true,
     {{Act::Disable, TWS_DISABLED, true},
      {Act::HoverMsg, TWS_MOUSEOVER, true},
      {Act::PressMsg, TWS_PRESSED, true},
      {Act::ReleaseMsg, TWS_MOUSEOVER, true},
      {Act::LeaveMsg, TWS_DISABLED, true},
      {Act::Enable, TWS_NORMAL, true}}},
    {"disabled wins over selected",
     &CTestTranslucentDlg::m_check, true,
     {{Act::Enter, TWS_NORMAL, false},
      {Act::Hover, TWS_MOUSEOVER, true},
      {Act::Press, TWS_PRESSED, true},
      {Act::Release, TWS_MOUSEOVER, true},
      {Act::Leave, TWS_SELECTED, true},
      {Act::Disable, TWS_DISABLED, true},
      {Act::Enable, TWS_SELECTED, true}}},
    {"disabled and selected without their pictures show the normal one",
     &CTestTranslucentDlg::m_check, false,
     {{Act::Disable, TWS_NORMAL, false},
      {Act::Select, TWS_NORMAL, false},
      {Act::Enable, TWS_NORMAL, false},
      {Act::HoverMsg, TWS_MOUSEOVER, true},
      {Act::LeaveMsg, TWS_NORMAL, true}}},
};

// After each step three things must agree: the current picture pointer, the number of
// notifications, and the pixel composed on the dialog's face. A picture that changes without a
// recompose fails on the last one.
TEST_F(ToolkitWidgetTest, ButtonPicksItsPictureFromMouseAndFlagsAndNotifiesOnlyOnChange)
{
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        // The old dialog goes first, while the window system that holds its windows is still the
        // one it was created in. Left to Open, it would be destroyed only after the reset and
        // after the new dialog was constructed.
        m_dlg.reset();
        rt::ResetWindowSystem();

        CTestTranslucentDlg& dlg = Open([&scenario](CTestTranslucentDlg& d) {
            CTranslucentButton& b = d.*scenario.button;
            // SetImages gives the window its size from the normal picture. Adopt then moves it
            // with SWP_NOSIZE, so the 60 x 30 size survives.
            b.SetImages(SlotTable(kButtonW, kButtonH, scenario.fullTable));
            d.Adopt(b, kButtonAt.x, kButtonAt.y);
        });
        CTranslucentButton& button = dlg.*scenario.button;
        const HWND hButton = button.m_hWnd;
        // With the constants above this is client point (230, 125), converted because the driver
        // is given screen positions.
        const POINT centre = OnScreen(POINT{kButtonAt.x + kButtonW / 2, kButtonAt.y + kButtonH / 2});
        const POINT away = OnScreen(kAwayAt);
        // Mouse messages carry coordinates relative to the window that receives them, so the
        // directly sent ones use (30, 15) and not the dialog's point.
        const LPARAM centreInButton = MAKELPARAM(kButtonW / 2, kButtonH / 2);
        // Starts the pointer outside, so that an Enter step is a real move onto the button.
        driver.MoveMouse(away);

        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            const int notesBefore = Notifications();
            switch (step.act) {
            case Act::Enter:
                driver.MoveMouse(centre);
                break;
            case Act::Hover:
                // The clock moves by hand. One millisecond is enough for the hover notification to
                // fall due, and without this call the button would stay unhovered.
                driver.Advance(1);
                break;
            case Act::Press:
                driver.Press(centre);
                break;
            case Act::Release:
                driver.Release(centre);
                break;
            case Act::DragOut:
                driver.MoveMouse(away);
                break;
            case Act::ReleaseOutside:
                driver.Release(away);
                break;
            case Act::Leave:
                driver.MoveMouse(away);
                break;
            case Act::Disable:
                ::EnableWindow(hButton, FALSE);
                break;
            case Act::Enable:
                ::EnableWindow(hButton, TRUE);
                break;
            case Act::Select:
                // Setting the flag does not pick a picture by itself; UpdateState does, and it
                // notifies the dialog if the picture changed.
                button.m_bSelected = true;
                button.UpdateState();
                break;
            case Act::HoverMsg:
                ::SendMessageW(hButton, WM_MOUSEHOVER, 0, centreInButton);
                break;
            case Act::PressMsg:
                ::SendMessageW(hButton, WM_LBUTTONDOWN, MK_LBUTTON, centreInButton);
                break;
            case Act::ReleaseMsg:
                ::SendMessageW(hButton, WM_LBUTTONUP, 0, centreInButton);
                break;
            case Act::LeaveMsg:
                ::SendMessageW(hButton, WM_MOUSELEAVE, 0, 0);
                break;
            }
            // Delivers what the action left in the queue before anything is checked.
            driver.Pump();

            // If the table has no picture in the named slot, the normal one is expected. The same
            // index chooses the colour below, so the pointer and the pixel are checked against one
            // slot.
            const int shown = button.m_images[static_cast<std::size_t>(step.slot)] ? step.slot : TWS_NORMAL;
            EXPECT_EQ(button.m_pCurImage, button.m_images[static_cast<std::size_t>(shown)]);
            // Exactly one notification, so a step that recomposes twice fails as well.
            EXPECT_EQ(Notifications() - notesBefore, step.notifies ? 1 : 0);
            // A failed EXPECT does not stop the test, so the count is checked again here: back()
            // on an empty vector is undefined.
            if (step.notifies && Notifications() > 0) {
                EXPECT_EQ(dlg.m_senders.back(), &button);
            }
            // The face shows the picked picture.
            EXPECT_EQ(FacePixel(driver, dlg.m_hWnd, kButtonAt.x + kButtonW / 2, kButtonAt.y + kButtonH / 2),
                      kSlotColours[shown]);
        }
    }
}

// The click handler reads the face at the moment BN_CLICKED arrives, which shows whether the
// release was already composed by then.
TEST_F(ToolkitWidgetTest, ButtonClickReachesTheDialogAfterTheReleasedLookIsComposed)
{
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) {
        d.m_push.SetImages(SlotTable(kButtonW, kButtonH));
        d.Adopt(d.m_push, kButtonAt.x, kButtonAt.y);
    });
    // One entry is added per click, so comparing the whole vector later also proves that the click
    // came exactly once.
    std::vector<std::uint32_t> faceAtClick;
    // The handler refers to locals of this test, while the dialog lives on until TearDown; no
    // click may arrive after the body ends.
    dlg.m_onClicked = [&](int id) {
        EXPECT_EQ(id, IDC_T_PUSH);
        faceAtClick.push_back(FacePixel(driver, dlg.m_hWnd, kButtonAt.x + 5, kButtonAt.y + 5));
    };
    const POINT centre = OnScreen(POINT{kButtonAt.x + kButtonW / 2, kButtonAt.y + kButtonH / 2});
    driver.MoveMouse(centre);
    // The hover has to arrive before the press. Otherwise the button would still show its normal
    // picture and the assertion below would stop the test.
    driver.Advance(1);
    driver.Press(centre);
    ASSERT_EQ(dlg.m_push.m_pCurImage, dlg.m_push.m_images[TWS_PRESSED]);
    EXPECT_TRUE(faceAtClick.empty());

    driver.Release(centre);
    // The hover colour, not the pressed one, must be on the face when the handler runs. There is
    // no Pump after Release, so the click has to be delivered within that call.
    EXPECT_EQ(faceAtClick, (std::vector<std::uint32_t>{kSlotColours[TWS_MOUSEOVER]}));
}

TEST_F(ToolkitWidgetTest, SetImagesShowsTheNormalPictureSizesTheWindowAndDoesNotNotify)
{
    // Adopted without pictures, so the size measured next is the one the template gave the
    // control.
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) { d.Adopt(d.m_disabled, 20, 150); });
    CTranslucentButton& button = dlg.m_disabled;  // its control starts disabled
    ASSERT_TRUE(button.m_bDisabled);
    const RECT before = WindowRect(button.m_hWnd);
    const int notesBefore = Notifications();

    button.SetImages(SlotTable(44, 18));
    // The normal picture is shown although the disabled flag is set: SetImages does not consult
    // the flags.
    EXPECT_EQ(button.m_pCurImage, button.m_images[TWS_NORMAL]);
    EXPECT_EQ(Notifications(), notesBefore);
    const RECT after = WindowRect(button.m_hWnd);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, 44);
    EXPECT_EQ(after.bottom - after.top, 18);

    // The first pick from the flags then shows the disabled picture.
    button.UpdateState();
    EXPECT_EQ(button.m_pCurImage, button.m_images[TWS_DISABLED]);
    EXPECT_EQ(Notifications(), notesBefore + 1);

    // A new table that takes over a picture of the old one keeps it: the
    // button goes on drawing it (under AddressSanitizer a released picture
    // would stop the test here).
    CGdipImage* normal = button.m_images[TWS_NORMAL];
    // The new table shares one pointer with the old one, so SetImages must not delete a picture
    // that is found in both.
    CStateImageTable next = MakeEmptyStateTable();
    next[TWS_NORMAL] = normal;
    button.SetImages(std::move(next));
    EXPECT_EQ(button.m_pCurImage, normal);
    // Reads through the pointer on purpose, to touch the picture after the old table has been
    // replaced.
    EXPECT_EQ(normal->GetWidth(), 44u);
    // SetImages does not notify, so the face has to be recomposed by hand before a pixel is read.
    // The point (25, 155) lies 5 pixels inside the button at (20, 150).
    dlg.UpdateView();
    EXPECT_EQ(FacePixel(driver, dlg.m_hWnd, 25, 155), kSlotColours[TWS_NORMAL]);

    // A table without a normal picture leaves the size and shows nothing.
    CStateImageTable empty = MakeEmptyStateTable();
    // The table is not empty, only its normal slot is. The width must stay 44 and not become the
    // 10 of this picture.
    empty[TWS_MOUSEOVER] = SolidImage(10, 10, 0xFFFFFFFFu);
    button.SetImages(std::move(empty));
    EXPECT_EQ(button.m_pCurImage, nullptr);
    const RECT unchanged = WindowRect(button.m_hWnd);
    EXPECT_EQ(unchanged.right - unchanged.left, 44);
    dlg.UpdateView();
    EXPECT_EQ(FacePixel(driver, dlg.m_hWnd, 25, 155), kBackground);
}

// ---------------------------------------------------------------- WM_ENABLE and template styles

TEST_F(ToolkitWidgetTest, EnableMessageDisablesUnlessTheFlagIsExactlyOne)
{
    struct Case {
        WPARAM flag;
        bool disabledAfter;
        bool notifies;
    };
    // The cases run in order on one label that starts enabled. A notification is due only when the
    // flag flips: 0 disables and notifies, the next 0 and the 2 find it disabled already, 1
    // enables and notifies, and the last 2 and 1 each flip it again.
    const Case cases[] = {
        {1, false, false},  // already enabled: nothing happens
        {0, true, true},   {0, true, false},  {2, true, false},  // 2 disables like 0
        {1, false, true},  {2, true, true},   {1, false, true},
    };
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) {
        ShowLabelPicture(d.m_label, SolidImage(40, 20, 0xFFFFFFFFu));
        d.Adopt(d.m_label, 20, 150);
    });
    // WM_ENABLE is sent directly because EnableWindow sends it only when the state changes and so
    // could not repeat a value.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const int notesBefore = Notifications();
        const int presentsBefore = Presents(driver, dlg.m_hWnd);
        ::SendMessageW(dlg.m_label.m_hWnd, WM_ENABLE, cases[i].flag, 0);
        EXPECT_EQ(dlg.m_label.m_bDisabled, cases[i].disabledAfter);
        EXPECT_EQ(Notifications() - notesBefore, cases[i].notifies ? 1 : 0);
        // Each notification must lead to exactly one present of the dialog, and a repeated value
        // to none.
        EXPECT_EQ(Presents(driver, dlg.m_hWnd) - presentsBefore, cases[i].notifies ? 1 : 0);
    }
}

TEST_F(ToolkitWidgetTest, LabelNotifiesOnEveryUpdateEvenWithTheSamePicture)
{
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) {
        ShowLabelPicture(d.m_label, SolidImage(40, 20, 0xFFFFFFFFu));
        d.Adopt(d.m_label, 20, 150);
    });
    const int presentsBefore = Presents(driver, dlg.m_hWnd);
    dlg.m_label.UpdateState();
    dlg.m_label.UpdateState();
    // An ASSERT, because the next lines index the vector. A count of two also shows that opening
    // the dialog produced no notification of its own.
    ASSERT_EQ(dlg.m_senders.size(), 2u);
    EXPECT_EQ(dlg.m_senders[0], &dlg.m_label);
    EXPECT_EQ(dlg.m_senders[1], &dlg.m_label);
    EXPECT_EQ(Presents(driver, dlg.m_hWnd), presentsBefore + 2);

    // A label without a listener changes nothing else.
    dlg.m_label.m_pListener = nullptr;
    // With no listener, UpdateState must cope with the null pointer, and the disabled flag must
    // still follow EnableWindow.
    dlg.m_label.UpdateState();
    ::EnableWindow(dlg.m_label.m_hWnd, FALSE);
    EXPECT_TRUE(dlg.m_label.m_bDisabled);
    EXPECT_EQ(dlg.m_senders.size(), 2u);
}

TEST_F(ToolkitWidgetTest, TemplateStylesSetVisibleAndDisabledOnceWhenAttached)
{
    CTestTranslucentDlg& dlg = Open([](CTestTranslucentDlg& d) {
        d.m_hidden.SetImages(SlotTable(40, 20));
        d.Adopt(d.m_hidden, 20, 150);
        ShowLabelPicture(d.m_labelHidden, SolidImage(40, 20, 0xFFFFFFFFu));
        d.Adopt(d.m_labelHidden, 80, 150);
    });
    // Refers to the dialog's own widgets instead of copying them, so the flags read in the loop
    // are the live ones.
    struct Expect {
        const char* name;
        CTranslucentWnd& widget;
        bool visible;
        bool disabled;
    };
    const Expect expected[] = {
        {"push", dlg.m_push, true, false},           {"hidden button", dlg.m_hidden, false, false},
        {"disabled button", dlg.m_disabled, true, true}, {"label", dlg.m_label, true, false},
        {"hidden label", dlg.m_labelHidden, false, false},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.widget.m_bVisible, e.visible);
        EXPECT_EQ(e.widget.m_bDisabled, e.disabled);
    }
    // Taking the flags from the styles, setting the pictures and adopting must all happen without
    // a notification.
    EXPECT_TRUE(dlg.m_senders.empty());

    // Shown later, the hidden controls are still never composed.
    ::ShowWindow(dlg.m_hidden.m_hWnd, SW_SHOW);
    ::ShowWindow(dlg.m_labelHidden.m_hWnd, SW_SHOW);
    dlg.UpdateView();
    // The flag was taken from the template style at attach time, and a later ShowWindow does not
    // change it.
    EXPECT_FALSE(dlg.m_hidden.m_bVisible);
    // Both points lie inside the 40 x 20 areas of the hidden widgets, at (20, 150) and (80, 150).
    // If either were composed, its picture would replace the grey.
    EXPECT_EQ(FacePixel(driver, dlg.m_hWnd, 30, 160), kBackground);
    EXPECT_EQ(FacePixel(driver, dlg.m_hWnd, 90, 160), kBackground);
}

}  // namespace
