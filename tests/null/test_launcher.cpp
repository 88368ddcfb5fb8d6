// The launcher: layout, animation, revealing the page, the buttons, the keys
// and close requests, and the hand-off to the game window.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "game/zarvo_client_dlg.h"
#include "res/resource.h"
#include "runtime/core/runtime.h"
#include "runtime/imaging/device_scale.h"
#include "runtime/imaging/gdiplus.h"
#include "test_launcher_support.h"

namespace {

using LauncherTest = LumoAppTest;

// Each corner is mapped from screen to client coordinates on its own, so the result can be
// compared directly with layout numbers. The parent argument is only the reference window.
CRect RectInClient(HWND hwnd, HWND parent)
{
    CRect r;
    ::GetWindowRect(hwnd, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ::ScreenToClient(parent, &a);
    ::ScreenToClient(parent, &b);
    return CRect(a.x, a.y, b.x, b.y);
}

// The table writes each right and bottom edge as origin plus size, so the size checks compare the
// plain width and height, such as 127 by 74 for the home button.
TEST_F(LauncherTest, WidgetsSitWhereTheLayoutPutsThem)
{
    Start();
    const struct {
        int id;
        CRect rect;  // launcher client coordinates
    } cases[] = {
        {IDC_BTN_HOME, {40, 96, 40 + 127, 96 + 74}},
        {IDC_BTN_PAY, {160, 96, 160 + 121, 96 + 74}},
        {IDC_BTN_FORUM, {490, 96, 490 + 121, 96 + 75}},
        {IDC_BTN_SERVICE, {610, 96, 610 + 127, 96 + 75}},
        {IDC_BTN_CLOSE, {760, 80, 760 + 15, 80 + 16}},
        {IDC_BTN_MINIMIZE, {760, 100, 760 + 15, 100 + 16}},
        {IDC_ANIMATION, {300, 350, 300 + 193, 350 + 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CRect r = RectInClient(::GetDlgItem(LauncherWnd(), c.id), LauncherWnd());
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.Width(), c.rect.Width());
        EXPECT_EQ(r.Height(), c.rect.Height());
    }

    CRect launcher, companion;
    ::GetWindowRect(LauncherWnd(), &launcher);
    ::GetWindowRect(CompanionWnd(), &companion);
    EXPECT_EQ(launcher.Width(), 867);
    EXPECT_EQ(launcher.Height(), 606);
    EXPECT_TRUE(::EqualRect(&launcher, &companion)) << "the companion lies exactly over the launcher";
    // The page is measured against the companion that holds it. It spans 53 to 726 across and 164
    // to 577 down, which lies within the 867 by 606 window.
    const CRect page = RectInClient(LoginViewWnd(), CompanionWnd());
    EXPECT_EQ(page, CRect(53, 164, 53 + 673, 164 + 413));
}

TEST_F(LauncherTest, AnimationStepsOneFramePerTick)
{
    Start();
    CZarvoLoginDlg& launcher = Launcher();
    ASSERT_EQ(launcher.m_animFrames.size(), 4u);
    const CRect label = RectInClient(::GetDlgItem(LauncherWnd(), IDC_ANIMATION), LauncherWnd());
    // Reads the label's part of the launcher's composed face row by row. The pixels are returned
    // as a copy, so samples taken earlier survive the next redraw.
    auto labelPixels = [&] {
        const rt::PixelBuffer& face = driver.Native(LauncherWnd())->face;
        std::vector<std::uint32_t> pixels;
        for (int y = label.top; y < label.bottom; ++y)
            for (int x = label.left; x < label.right; ++x)
                pixels.push_back(face.At(x, y));
        return pixels;
    };

    // The first entry is the state right after start-up and the other eight follow one tick each,
    // so the wrap from frame 3 to frame 0 is passed twice.
    const int expected[] = {0, 1, 2, 3, 0, 1, 2, 3, 0};
    std::vector<std::vector<std::uint32_t>> seen;
    for (std::size_t step = 0; step < std::size(expected); ++step) {
        SCOPED_TRACE(step);
        if (step > 0) {
            // Stopping one millisecond short and then adding one makes every round exactly one
            // interval long, so the test stays in step with the timer while checking both sides of
            // the tick.
            driver.Advance(kAnimateIntervalMs - 1);
            EXPECT_EQ(launcher.m_nCurFrame, expected[step - 1]) << "not before the tick";
            driver.Advance(1);
        }
        EXPECT_EQ(launcher.m_nCurFrame, expected[step]);
        // Pointer identity shows that the label holds the very image from the frame list, so the
        // index and the picture moved together.
        EXPECT_EQ(launcher.m_animLabel.m_pCurImage, launcher.m_animFrames[static_cast<std::size_t>(expected[step])]);
        seen.push_back(labelPixels());
    }
    // The face shows the frame: the same frame looks the same, the next one differs.
    EXPECT_EQ(seen[0], seen[4]);
    EXPECT_EQ(seen[1], seen[5]);
    // Without these inequalities a face that was never redrawn would pass the two comparisons
    // above.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

// The first notice alone would reveal the page after one full delay. The second comes 500 ms later
// and starts the delay afresh, so the page is due 500 ms later than that.
TEST_F(LauncherTest, PageIsRevealedOneSecondAfterTheLastLoadedNotice)
{
    Start();
    driver.Pump();  // the login page loads and posts its notice
    EXPECT_FALSE(Shown(CompanionWnd()));
    driver.Advance(500);
    ::PostMessageW(LauncherWnd(), WM_LOGINPAGE_LOADED, 0, 0);
    // The clock now stands 499 ms past the end of the first delay, so a timer that had not been
    // restarted would already have shown the page.
    driver.Advance(kRevealPageDelayMs - 1);
    EXPECT_FALSE(Shown(CompanionWnd())) << "the second notice restarted the delay";
    driver.Advance(1);
    EXPECT_TRUE(Shown(CompanionWnd()));
    EXPECT_TRUE(Shown(LauncherWnd()));

    // A later notice shows the visible page once more, which changes nothing.
    ::PostMessageW(LauncherWnd(), WM_LOGINPAGE_LOADED, 0, 0);
    driver.Advance(kRevealPageDelayMs);
    EXPECT_TRUE(Shown(CompanionWnd()));
}

// A login page that never finishes loading is revealed all the same: a few
// seconds after it first shows something, at the latest a fixed time after
// start-up, and still one second after it completes when it does.
TEST_F(LauncherTest, APageThatNeverFinishesIsRevealedAllTheSame)
{
    struct Case {
        const char* what;
        int contentAtMs;   // when the page first shows something; -1: never
        int completeAtMs;  // when it completes; -1: never
        int revealAtMs;
    } cases[] = {
        {"an image that never finishes", 200, -1, 200 + static_cast<int>(kRevealShownDelayMs)},
        {"nothing ever shows", -1, -1, static_cast<int>(kRevealAtLatestMs)},
        {"shows late, never finishes", 14000, -1, static_cast<int>(kRevealAtLatestMs)},
        {"completes soon after it shows", 200, 1000, 1000 + static_cast<int>(kRevealPageDelayMs)},
        {"completes just before the delay after showing ends", 200, 2900, 200 + static_cast<int>(kRevealShownDelayMs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Start();
        driver.AddDocument(rt::null::NullDocument{LoginPageUrl(), L"login", {}, true});
        driver.Pump();  // the load starts and never completes by itself
        std::vector<std::pair<int, std::function<void()>>> steps;
        if (c.contentAtMs >= 0)
            steps.emplace_back(c.contentAtMs, [this] { LoginBrowser()->PageShowsContent(); });
        if (c.completeAtMs >= 0)
            steps.emplace_back(c.completeAtMs, [this] { ::PostMessageW(LauncherWnd(), WM_LOGINPAGE_LOADED, 0, 0); });
        steps.emplace_back(c.revealAtMs - 1, [] {});
        std::sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        int now = 0;
        for (auto& [at, step] : steps) {
            driver.Advance(static_cast<std::uint64_t>(at - now));
            now = at;
            step();
            driver.Pump();
        }
        EXPECT_FALSE(Shown(CompanionWnd())) << "revealed before " << c.revealAtMs << " ms";
        driver.Advance(1);
        EXPECT_TRUE(Shown(CompanionWnd())) << "not revealed at " << c.revealAtMs << " ms";
    }
}

TEST_F(LauncherTest, OnlyThePagesFirstContentCountsForTheReveal)
{
    Start();
    driver.AddDocument(rt::null::NullDocument{LoginPageUrl(), L"login", {}, true});
    driver.Pump();
    LoginBrowser()->PageShowsContent();
    driver.Advance(kRevealShownDelayMs - 500);
    // The page shows something anew (it navigates on): the reveal stays due.
    LoginBrowser()->PageShowsContent();
    driver.Advance(499);
    EXPECT_FALSE(Shown(CompanionWnd()));
    driver.Advance(1);
    EXPECT_TRUE(Shown(CompanionWnd()));
}

// Start-up without the edition's links: the launcher shows, nothing else.
class CNoLinksApp : public CLumoApp {
public:
    // Replaces the edition's setup, which is where the links come from, and only shows the dialog.
    // The test can still run the skipped setup later through a qualified call.
    void SetupLauncher() override { m_pLoginDlg->ShowWindow(SW_SHOW); }
};

TEST_F(LauncherTest, LinkButtonsOpenTheirAddressesAndNothingWhileEmpty)
{
    CNoLinksApp& app = Start<CNoLinksApp>();
    const int links[] = {IDC_BTN_HOME, IDC_BTN_PAY, IDC_BTN_FORUM, IDC_BTN_SERVICE};
    for (int id : links)
        ClickControl(id);
    EXPECT_TRUE(driver.openedUris.empty());

    app.CLumoApp::SetupLauncher();
    CZarvoLoginDlg& launcher = Launcher();
    // An edition's link with blanks around it (a path of "/ ", a pasted
    // address): the desktop gets it without them, as a browser would.
    const std::wstring service = launcher.m_strServiceUrl.str();
    ASSERT_FALSE(service.empty());
    launcher.m_strServiceUrl = CString((L" \t" + service + L" \r\n").c_str());
    for (int id : links)
        ClickControl(id);

    const std::vector<std::wstring> expected = {launcher.m_strHomeUrl.str(), launcher.m_strPayUrl.str(),
                                                launcher.m_strForumUrl.str(), service};
    EXPECT_EQ(driver.openedUris, expected);
    EXPECT_TRUE(Shown(LauncherWnd())) << "opening a link changes nothing in the launcher";
}

// Blanks and control characters around a link's address are no part of it,
// at either end; the address inside is handed over as it is.
struct LinkCase {
    const char* what;
    const wchar_t* stored;              // the link as the edition gives it
    std::vector<std::wstring> opened;  // what the desktop is asked to open
};

TEST_F(LauncherTest, LinkAddressesReachTheDesktopWithoutBlanksAround)
{
    const LinkCase cases[] = {
        {"leading spaces", L"  http://site/pay", {L"http://site/pay"}},
        {"a leading tab", L"\thttp://site/pay", {L"http://site/pay"}},
        {"both ends", L" \r\nhttp://site/pay\t \n", {L"http://site/pay"}},
        {"the rest kept as it is", L" http://site/pay?a=1&b=%20 ", {L"http://site/pay?a=1&b=%20"}},
        {"blanks only", L" \t ", {}},
    };
    Start();
    for (const LinkCase& c : cases) {
        driver.openedUris.clear();
        Launcher().m_strPayUrl = c.stored;
        ClickControl(IDC_BTN_PAY);
        EXPECT_EQ(driver.openedUris, c.opened) << c.what;
    }
}

TEST_F(LauncherTest, EscAndEnterDoNothing)
{
    Start();
    RevealPage();
    ASSERT_TRUE(Shown(CompanionWnd()));
    // The handles are taken before any key is sent, so the final checks ask about these same
    // windows whatever the keys did.
    const HWND launcher = LauncherWnd();
    const HWND companion = CompanionWnd();

    ::SetFocus(launcher);
    // Keys go to the window with the focus, so both are tried on the launcher and then again on
    // the companion, since each is a dialog of its own.
    driver.Key(static_cast<UINT>(VK_ESCAPE));
    driver.Key(static_cast<UINT>(VK_RETURN));
    ::SetFocus(companion);
    driver.Key(static_cast<UINT>(VK_ESCAPE));
    driver.Key(static_cast<UINT>(VK_RETURN));
    ClickControl(IDOK);
    ClickControl(IDCANCEL);

    EXPECT_TRUE(Shown(launcher));
    EXPECT_TRUE(Shown(companion));
    EXPECT_EQ(AfxGetMainWnd(), &Launcher());
    EXPECT_FALSE(::IsIconic(launcher));
}

// A close request from the desktop, on the launcher or on the page over it,
// ends the message loop and the program as the close button does.
TEST_F(LauncherTest, CloseRequestFromTheDesktopEndsTheProgram)
{
    // pageShown decides whether the round waits for the reveal, and it is then asserted, so a
    // request never runs against the wrong starting state.
    struct Case {
        const char* name;
        bool pageShown;
        std::function<void()> request;  // posts what the desktop would, runs nothing
    };
    // The lambdas look up their windows when called, not when the table is built. No application
    // runs yet at this point, and each round creates new windows.
    const Case cases[] = {
        {"the taskbar's close while the page loads", false, [this] { rt::input::CloseRequest(LauncherWnd()); }},
        {"the taskbar's close with the page shown", true, [this] { rt::input::CloseRequest(LauncherWnd()); }},
        {"Alt+F4 on the launcher", true,
         [this] {
             ::SetFocus(LauncherWnd());
             rt::input::Key(VK_F4, true, true, 0);
             rt::input::Key(VK_F4, false, true, 0);
         }},
        {"Alt+F4 in the login page", true,
         [this] { rt::input::KeyFromBrowser(LoginBrowser()->Host(), VK_F4, true, true, 0); }},
        {"a close request on the page's window", true, [this] { rt::input::CloseRequest(CompanionWnd()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        if (c.pageShown)
            RevealPage();
        ASSERT_EQ(Shown(CompanionWnd()), c.pageShown);
        // The handles are kept because the launcher object can no longer be asked for its windows
        // once the program has ended.
        const HWND launcher = LauncherWnd();
        const HWND companion = CompanionWnd();

        c.request();
        // The application's own message loop must come to its end; a loop
        // that goes on waits past the limit and throws.
        driver.SetWaitLimit(driver.Now() + 5000);
        // The value -1 stays in place if Run throws, so the check for exit code 0 fails as well
        // and cannot pass by accident.
        int code = -1;
        EXPECT_NO_THROW(code = m_app->Run());
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(::IsWindow(launcher));
        EXPECT_FALSE(::IsWindow(companion));
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        EXPECT_TRUE(driver.Natives().empty());
        // The finished application is released here, so the next round starts without one and
        // TearDown, which calls ExitInstance on an application it still finds, has nothing to do
        // after the last round.
        m_app.reset();
        // The limit was an absolute time on the driver's clock. Left in place, it could stop a
        // later round while it waits for its page.
        driver.SetWaitLimit(UINT64_MAX);
    }
}

// Here the click itself must take the windows down. Unlike the desktop requests above, the
// application's Run is not called, so the windows are checked directly after the click.
TEST_F(LauncherTest, CloseButtonEndsTheProgram)
{
    Start();
    RevealPage();
    const HWND launcher = LauncherWnd();
    const HWND companion = CompanionWnd();
    const HWND view = LoginViewWnd();

    ClickControl(IDC_BTN_CLOSE);

    EXPECT_FALSE(::IsWindow(launcher));
    EXPECT_FALSE(::IsWindow(companion));
    EXPECT_FALSE(::IsWindow(view));
    EXPECT_EQ(AfxGetMainWnd(), nullptr) << "the main window is gone, so the message loop ends";
    // The window system's side is checked too: the driver must have dropped its native window
    // along with the handle.
    EXPECT_EQ(driver.Native(launcher), nullptr);
}

TEST_F(LauncherTest, MinimiseHidesLauncherAndPageTogether)
{
    Start();
    RevealPage();
    ClickControl(IDC_BTN_MINIMIZE);
    EXPECT_TRUE(::IsIconic(LauncherWnd()));
    EXPECT_FALSE(Shown(LauncherWnd()));
    // Only the native window's visibility is asked for here, so the test says nothing about what
    // IsWindowVisible reports for the companion in the meantime.
    EXPECT_FALSE(driver.Native(CompanionWnd())->visible);

    // Nothing in the test asks for the page itself, so the companion must come back as a result of
    // the launcher being restored.
    rt::input::Restored(LauncherWnd());
    driver.Pump();
    EXPECT_FALSE(::IsIconic(LauncherWnd()));
    EXPECT_TRUE(Shown(LauncherWnd()));
    EXPECT_TRUE(Shown(CompanionWnd()));
}

// Records the messages that reach the page's window.
std::vector<UINT> g_pageMessages;
// Holds the procedure that the recorder replaced. It must be set before the next message arrives,
// because the recorder forwards everything to it.
WNDPROC g_pageProc = nullptr;
// The message is noted before it is forwarded, so messages sent while it is handled are listed
// after it. Forwarding keeps the page working as usual.
LRESULT RecordPageMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_pageMessages.push_back(msg);
    return ::CallWindowProcW(g_pageProc, hwnd, msg, wParam, lParam);
}

TEST_F(LauncherTest, RightButtonPressOnThePageNeverReachesIt)
{
    Start();
    RevealPage();
    // The list is a global and outlives a single test, so it is emptied before counting begins.
    g_pageMessages.clear();
    g_pageProc = ::SetWindowLongW(LoginViewWnd(), GWL_WNDPROC, &RecordPageMessage);
    ASSERT_NE(g_pageProc, nullptr);
    const POINT centre = CentreOf(LoginViewWnd());

    driver.Press(centre, rt::input::Button::Right);
    driver.Release(centre, rt::input::Button::Right);
    // The left button at the same point is the control: it shows that the recorder is in place and
    // the point lies on the page, so the zero count for the right button means something.
    driver.Press(centre);
    driver.Release(centre);

    auto reached = [](UINT msg) { return std::count(g_pageMessages.begin(), g_pageMessages.end(), msg); };
    EXPECT_EQ(reached(WM_RBUTTONDOWN), 0);
    EXPECT_EQ(reached(WM_LBUTTONDOWN), 1) << "other presses do reach the page";
    EXPECT_FALSE(LoginBrowser()->RightClick(POINT{10, 10})) << "no context menu";
    // A real web view takes its buttons straight from the display; they are
    // offered to the same pre-translation before the page sees them.
    EXPECT_FALSE(LoginBrowser()->PageMouse(centre, rt::input::Button::Right, true));
    // Only the press of the right button is held back. Its release and both halves of a left click
    // are passed on.
    EXPECT_TRUE(LoginBrowser()->PageMouse(centre, rt::input::Button::Right, false));
    EXPECT_TRUE(LoginBrowser()->PageMouse(centre, rt::input::Button::Left, true));
    EXPECT_TRUE(LoginBrowser()->PageMouse(centre, rt::input::Button::Left, false));
    ::SetWindowLongW(LoginViewWnd(), GWL_WNDPROC, g_pageProc);
}

const std::wstring kGameAddress = L"http://site.test/game/Play?ZarvoClient=1";

// A widget that draws nothing and counts the compositions it is drawn in; it
// takes itself off the dialog's list when it goes.
struct CompositionCounter : CTranslucentWnd {
    // The dialog's list stores a bare pointer to this object, so the counter must be destroyed
    // before the dialog. A local variable in a test meets this, as the launcher lives until
    // TearDown.
    explicit CompositionCounter(CTranslucentDialog& dlg) : m_dlg(dlg) { m_dlg.m_widgets.push_back(this); }
    ~CompositionCounter() override
    {
        auto& list = m_dlg.m_widgets;
        // Removing by pointer value leaves the other widgets in their order. An entry left behind
        // would be drawn through a dangling pointer at the next composition.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    void Render(CGdipGraphics*) override { ++renders; }
    CTranslucentDialog& m_dlg;
    int renders = 0;
};

TEST_F(LauncherTest, HiddenLauncherComposesNothingAndComesBackWithTheCurrentFrame)
{
    Start();
    driver.Pump();  // the page loads; it shows only after the reveal delay
    CZarvoLoginDlg& launcher = Launcher();
    const HWND hLauncher = LauncherWnd();
    const CRect label = RectInClient(::GetDlgItem(hLauncher, IDC_ANIMATION), hLauncher);
    auto labelPixels = [&] {
        const rt::PixelBuffer& face = driver.Native(hLauncher)->face;
        std::vector<std::uint32_t> pixels;
        for (int y = label.top; y < label.bottom; ++y)
            for (int x = label.left; x < label.right; ++x)
                pixels.push_back(face.At(x, y));
        return pixels;
    };
    // What each frame looks like on the face, while the launcher is shown.
    std::array<std::vector<std::uint32_t>, 4> frames;
    for (int i = 0; i < 4; ++i) {
        frames[static_cast<std::size_t>(launcher.m_nCurFrame)] = labelPixels();
        driver.Advance(kAnimateIntervalMs);
    }
    driver.Advance(kRevealPageDelayMs);
    ASSERT_TRUE(Shown(CompanionWnd()));
    CompositionCounter counter(launcher);

    LoginBrowser()->PageNavigates(kGameAddress);
    driver.Pump();
    ASSERT_NE(launcher.m_pClientDlg, nullptr);
    ASSERT_FALSE(Shown(hLauncher));
    const int presents = driver.Native(hLauncher)->presents;
    const int frame = launcher.m_nCurFrame;
    counter.renders = 0;

    driver.Advance(kAnimateIntervalMs * 23);
    EXPECT_EQ(launcher.m_nCurFrame, (frame + 23) % 4) << "the animation runs on";
    EXPECT_EQ(launcher.m_animLabel.m_pCurImage, launcher.m_animFrames[static_cast<std::size_t>(launcher.m_nCurFrame)]);
    EXPECT_EQ(counter.renders, 0) << "no face composed while hidden";
    EXPECT_EQ(driver.Native(hLauncher)->presents, presents) << "no face handed over while hidden";

    // Shown again: one composition, with the frame it would have had.
    ::ShowWindow(hLauncher, SW_SHOW);
    driver.Pump();
    EXPECT_EQ(counter.renders, 1);
    EXPECT_GT(driver.Native(hLauncher)->presents, presents);
    EXPECT_EQ(labelPixels(), frames[static_cast<std::size_t>(launcher.m_nCurFrame)]);
    const int shownPresents = driver.Native(hLauncher)->presents;
    driver.Advance(kAnimateIntervalMs);
    EXPECT_GT(driver.Native(hLauncher)->presents, shownPresents) << "shown, every tick composes again";
    EXPECT_EQ(labelPixels(), frames[static_cast<std::size_t>(launcher.m_nCurFrame)]);
}

// The face as the window system holds it: the plain pixels and, on a scaled
// desktop, the fine copy.
struct FaceShot {
    std::vector<std::uint32_t> pixels, fine;
    bool operator==(const FaceShot&) const = default;
};
FaceShot ShotOf(rt::null::NullDriver& driver, HWND hwnd)
{
    const rt::PixelBuffer& face = driver.Native(hwnd)->face;
    return FaceShot{face.pixels, face.fine};
}
// Where two shots differ first, for the failure message.
std::string FirstDifference(const FaceShot& a, const FaceShot& b, int width)
{
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i])
            return "plain pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) + "): " +
                   std::to_string(a.pixels[i]) + " against " + std::to_string(b.pixels[i]);
    return a.fine == b.fine ? "sizes" : "the fine copy";
}

class LauncherFaceTest : public LumoAppTest, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override
    {
        LumoAppTest::TearDown();
        rt::imaging::SetDeviceScale(1);
    }
    // The face after a partial composition, checked against the whole face
    // composed anew from the same state.
    void ExpectSameAsWhole(const char* step)
    {
        const HWND h = LauncherWnd();
        const FaceShot partial = ShotOf(driver, h);
        Launcher().UpdateView();
        const FaceShot whole = ShotOf(driver, h);
        EXPECT_TRUE(partial == whole) << step << ": differs at "
                                      << FirstDifference(partial, whole, driver.Native(h)->face.width);
    }
};

// A run of animation frames and hover changes, each composed only where it
// changed, shows exactly what composing the whole face shows, at scale 1 and
// on a scale-2 desktop (whose fine copy is composed the same way).
TEST_P(LauncherFaceTest, PartialCompositionsShowWhatWholeOnesShow)
{
    rt::imaging::SetDeviceScale(GetParam());
    Start();
    driver.Pump();  // the page loads; it shows only after the reveal delay
    const HWND hLauncher = LauncherWnd();
    ASSERT_TRUE(Shown(hLauncher));
    ASSERT_FALSE(Shown(CompanionWnd()));
    ASSERT_EQ(driver.Native(hLauncher)->face.fineScale, GetParam() > 1 ? GetParam() : 0);
    // Four frames, all before the page is revealed over the animation.
    for (int i = 0; i < kAnimFrameCount; ++i) {
        const int presents = driver.Native(hLauncher)->presents;
        driver.Advance(kAnimateIntervalMs);
        ASSERT_GT(driver.Native(hLauncher)->presents, presents) << "every frame is handed over";
        ExpectSameAsWhole("animation frame");
    }
    // A hover over each button, and away again: its pictures change, and the
    // buttons beside it must not lose a pixel.
    for (int id : g_btnCtrlIds) {
        driver.MoveMouse(CentreOf(::GetDlgItem(hLauncher, id)));
        driver.Pump();
        ExpectSameAsWhole("hover");
    }
    RECT rc{};
    ::GetWindowRect(hLauncher, &rc);
    driver.MoveMouse(POINT{rc.left + 2, rc.bottom - 2});
    driver.Pump();
    ExpectSameAsWhole("hover gone");
}

INSTANTIATE_TEST_SUITE_P(Scales, LauncherFaceTest, ::testing::Values(1, 2),
                         [](const auto& info) { return "Scale" + std::to_string(info.param); });

// Once the page is revealed the animation lies wholly under it: its frames
// run on but nothing is composed or handed over. When the page goes away,
// the face under it shows the frame it would have had.
TEST_P(LauncherFaceTest, TheAnimationUnderThePageComposesNothingUntilThePageGoes)
{
    rt::imaging::SetDeviceScale(GetParam());
    Start();
    RevealPage();
    const HWND hLauncher = LauncherWnd();
    ASSERT_TRUE(Shown(CompanionWnd()));
    CZarvoLoginDlg& launcher = Launcher();
    const int presents = driver.Native(hLauncher)->presents;
    const int frame = launcher.m_nCurFrame;
    driver.Advance(kAnimateIntervalMs * 7);
    EXPECT_EQ(launcher.m_nCurFrame, (frame + 7) % kAnimFrameCount) << "the animation runs on";
    EXPECT_EQ(driver.Native(hLauncher)->presents, presents) << "nothing handed over under the page";

    ::ShowWindow(CompanionWnd(), SW_HIDE);
    driver.Pump();
    EXPECT_GT(driver.Native(hLauncher)->presents, presents);
    ExpectSameAsWhole("page gone");
    // Without the page every frame shows again.
    const int uncovered = driver.Native(hLauncher)->presents;
    driver.Advance(kAnimateIntervalMs);
    EXPECT_GT(driver.Native(hLauncher)->presents, uncovered);
    ExpectSameAsWhole("frame after the page went");
}

TEST_F(LauncherTest, MarkerAddressHandsOffToTheGameWindow)
{
    Start();
    RevealPage();
    // False means that the login browser cancelled the navigation. The hand-off itself is posted
    // to the launcher, so the message loop must run before the game window can be looked for.
    EXPECT_FALSE(LoginBrowser()->PageNavigates(kGameAddress));
    driver.Pump();

    EXPECT_FALSE(Shown(LauncherWnd()));
    EXPECT_FALSE(Shown(CompanionWnd()));
    CZarvoClientDlg* game = Launcher().m_pClientDlg;
    ASSERT_NE(game, nullptr);
    const HWND hGame = game->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(hGame));
    EXPECT_TRUE(Shown(hGame));
    EXPECT_EQ(::GetWindow(hGame, GW_OWNER), LauncherWnd());
    // Windows gives an owned window no taskbar button of its own by default. This style asks for
    // one, which matters while the owner is hidden.
    EXPECT_TRUE(game->GetExStyle() & WS_EX_APPWINDOW);
    EXPECT_EQ(AfxGetMainWnd(), &Launcher()) << "the launcher stays the main window";

    CRect client, window, work;
    ::GetClientRect(hGame, &client);
    ::GetWindowRect(hGame, &window);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(client.Width(), kGameClientWidth);
    EXPECT_EQ(client.Height(), kGameClientHeight);
    // Centre and half width are divided separately because integer rounding shows. With a work
    // area from 0 to 1920 and a width of 1001 this gives 960 - 500 = 460, while (1920 - 1001) / 2
    // gives 459.
    EXPECT_EQ(window.left, (work.left + work.right) / 2 - window.Width() / 2);
    EXPECT_EQ(window.top, (work.top + work.bottom) / 2 - window.Height() / 2);

    rt::null::NullBrowser* gameBrowser = driver.BrowserOf(game->GetBrowserHost());
    ASSERT_NE(gameBrowser, nullptr);
    // Comparing the whole list shows that the game browser was sent to one address only, and that
    // the address arrived unchanged.
    EXPECT_EQ(gameBrowser->Navigations(), std::vector<std::wstring>{kGameAddress});
    EXPECT_EQ(LoginBrowser()->Url(), LoginPageUrl()) << "the login page stays loaded";
}

TEST_F(LauncherTest, AfterTheHandOffLaterNoticesChangeNothing)
{
    Start();
    driver.Pump();  // loaded: the reveal delay runs
    LoginBrowser()->PageNavigates(kGameAddress);
    driver.Pump();
    CZarvoClientDlg* game = Launcher().m_pClientDlg;
    ASSERT_NE(game, nullptr);
    const std::size_t windows = driver.Natives().size();

    ::PostMessageW(LauncherWnd(), WM_ENTER_GAME, reinterpret_cast<WPARAM>(new CString(kGameAddress + L"&again")), 0);
    ::PostMessageW(LauncherWnd(), WM_LOGINPAGE_LOADED, 0, 0);
    // Twice the delay outlasts both the reveal that was pending at the hand-off and one started by
    // the notice just posted.
    driver.Advance(kRevealPageDelayMs * 2);

    EXPECT_EQ(Launcher().m_pClientDlg, game);
    EXPECT_EQ(driver.Natives().size(), windows) << "no second game window";
    EXPECT_EQ(driver.BrowserOf(game->GetBrowserHost())->Navigations(), std::vector<std::wstring>{kGameAddress});
    EXPECT_FALSE(Shown(CompanionWnd())) << "the page of the hidden launcher stays hidden";
    EXPECT_FALSE(Shown(LauncherWnd()));
    EXPECT_TRUE(Shown(game->GetSafeHwnd()));
}

TEST_F(LauncherTest, ThisEditionDrawsOverlay149)
{
    Start();
    EXPECT_EQ(g_overlayPngId, 149);

    // The artwork is composed from the global overlay id, so each call changes it. The canvas
    // belongs to the caller, and its pixels are copied out before it is deleted.
    auto compose = [](int overlay) {
        g_overlayPngId = overlay;
        CGdipImage* canvas = ComposeLauncherArtwork();
        rt::PixelBuffer pixels;
        rt::imaging::CopyImagePixels(canvas->m_pImage, &pixels);
        delete canvas;
        return pixels;
    };
    const rt::PixelBuffer edition = compose(149);
    const rt::PixelBuffer initial = compose(143);
    // The last composition left 143 in the global, so the edition's value is put back before the
    // rest of the test.
    g_overlayPngId = 149;

    // Where the two overlays differ and no widget is drawn, the face shows 149.
    std::vector<CRect> widgets;
    // The list has to name every widget drawn over the artwork, because pixels of one left out
    // would be counted as wrong.
    for (int id : {IDC_BTN_HOME, IDC_BTN_PAY, IDC_BTN_FORUM, IDC_BTN_SERVICE, IDC_BTN_CLOSE, IDC_BTN_MINIMIZE,
                   IDC_ANIMATION})
        widgets.push_back(RectInClient(::GetDlgItem(LauncherWnd(), id), LauncherWnd()));
    const rt::PixelBuffer& face = driver.Native(LauncherWnd())->face;
    // The loops use the same coordinates for the face and the composed picture, so the sizes must
    // agree before any pixel is read.
    ASSERT_EQ(face.width, edition.width);
    ASSERT_EQ(face.height, edition.height);
    int compared = 0, wrong = 0;
    for (int y = 0; y < face.height; ++y) {
        for (int x = 0; x < face.width; ++x) {
            // Where both overlays give the same pixel, the face cannot tell which one was drawn,
            // so only differing pixels are evidence.
            if (edition.At(x, y) == initial.At(x, y))
                continue;
            const POINT p{x, y};
            if (std::any_of(widgets.begin(), widgets.end(), [&](const CRect& r) { return r.PtInRect(p); }))
                continue;
            ++compared;
            wrong += face.At(x, y) != edition.At(x, y);
        }
    }
    // Without this check the test would pass with nothing compared, for example if both overlays
    // gave the same picture.
    EXPECT_GT(compared, 0);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
