// A hostile login page against the whole launcher: storms of navigations in
// the top page and its frames, addresses of 1 MiB, every shape of the game
// address marker, and the game address reached twice. The launcher must stay
// whole, open exactly one game window, and hold no more memory after further
// storms than after the first.
#include <malloc.h>

#include <cstddef>
#include <string>
#include <vector>

#include "game/zarvo_client_dlg.h"
#include "marker_shapes.h"
#include "test_launcher_support.h"

namespace {

// Under AddressSanitizer the heap is the sanitizer's, and glibc's figures say
// nothing about it; LeakSanitizer watches for leaks there instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapIsMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHeapIsMeasured = false;
#else
constexpr bool kHeapIsMeasured = true;
#endif
#else
constexpr bool kHeapIsMeasured = true;
#endif

constexpr int kStormNavigations = 10000;
// What the heap may grow by over two storms after a warm-up storm. A leaked
// address string costs at least 32 bytes for the object plus 4 bytes per
// character (wchar_t) for its text: 20,000 navigations leaking even the
// shortest address of a storm would grow the heap by well over 1 MiB.
constexpr long long kHeapSlackBytes = 64 * 1024;

const std::wstring kSite = L"http://127.0.0.1:8610";
const std::wstring kMarker = L"zarvoclient=1";
const std::wstring kFrames[] = {L"frame0", L"frame1"};

using markers::Mebibyte;

// Bytes the program holds on the heap right now (glibc's count of bytes in
// allocated blocks).
long long HeapInUse() { return kHeapIsMeasured ? static_cast<long long>(mallinfo2().uordblks) : 0; }

// Addresses a hostile page may try without reaching the game: they carry the
// marker in every shape but at the very end of the address.
std::vector<std::wstring> NearMisses()
{
    return {
        kSite + L"/test/hostile/frame.html?zarvoclient%3D1",
        kSite + L"/test/hostile/frame.html?%7Aarvoclient=1",
        kSite + L"/test/hostile/frame.html?zarvoclient=1#end",
        kSite + L"/test/hostile/frame.html?zarvoclient=1&n=2",
        kSite + L"/test/hostile/frame.html?zarvoclient=1?again",
        kSite + L"/test/hostile/\u00fcber/\u6e38\u620f?q=\u00e9",
        kSite + L"/test/hostile/%C3%BCber/%E6%B8%B8%E6%88%8F?zarvoclient=1%00",
        kSite + L"/test/hostile/frame.html?ZARVOCLIENT=1\u00e9",
        kSite + L"/zarvoclient=1/next",
    };
}

// The n-th address of a storm: ordinary pages mostly, now and then a near
// miss, and every thousandth an address of 1 MiB without the marker at its
// end. With bMarker every address ends with the marker instead.
std::wstring StormAddress(int n, bool bMarker)
{
    static const std::vector<std::wstring> misses = NearMisses();
    std::wstring url;
    if (n % 1000 == 999)
        url = kSite + L"/test/hostile/frame.html?big=" + Mebibyte(n % 2000 == 999 ? L'a' : L'\u6e38');
    else if (n % 7 == 3)
        url = misses[static_cast<std::size_t>(n / 7) % misses.size()];
    else
        url = kSite + L"/test/hostile/frame.html?n=" + std::to_wstring(n);
    return bMarker ? url + L"&ZarvoClient=1" : url;
}

class HostileLoginTest : public LumoAppTest {
protected:
    // Starts the application; the login page is a page with two frames, and
    // it is loaded and revealed.
    void StartWithHostilePage()
    {
        Start();
        driver.AddDocument({LoginPageUrl(), L"Hostile",
                            {kSite + L"/test/hostile/frame.html", kSite + L"/test/hostile/frame.html?b"}});
        RevealPage();
    }

    // One storm: the page navigates its top document and its frames in turn,
    // with the message loop running every few navigations. Returns how many
    // navigations the launcher let go on.
    int Storm(bool bMarker)
    {
        int wentOn = 0;
        for (int n = 0; n < kStormNavigations; ++n) {
            const std::wstring frame = n % 5 < 3 ? kFrames[n % 2] : std::wstring();
            if (LoginBrowser()->PageNavigates(StormAddress(n, bMarker), frame))
                ++wentOn;
            if (n % 7 == 6 || n % 1000 == 999)
                driver.Pump();
        }
        Settle();
        return wentOn;
    }

    // Runs every message and due timer; forgets the loads the null browser
    // recorded for the test (that list belongs to the driver, not to the
    // program, and would otherwise grow with every top-level navigation).
    void Settle()
    {
        driver.Pump();
        driver.Advance(kRevealPageDelayMs);
        driver.Pump();
        LoginBrowser()->Navigations().clear();
    }

    std::vector<HWND> VisibleWindows() const
    {
        std::vector<HWND> out;
        for (const auto& [hwnd, native] : driver.Natives()) {
            if (native.visible && ::IsWindowVisible(hwnd))
                out.push_back(hwnd);
        }
        return out;
    }

    // A warm-up storm (it lets queues, tables and the allocator's caches reach
    // their working size), then two more: the heap after the last must be
    // within the slack of the heap after the first.
    void ExpectStormsKeepMemoryFlat(bool bMarker, int wentOnPerStorm)
    {
        EXPECT_EQ(Storm(bMarker), wentOnPerStorm);
        const long long before = HeapInUse();
        EXPECT_EQ(Storm(bMarker), wentOnPerStorm);
        EXPECT_EQ(Storm(bMarker), wentOnPerStorm);
        const long long after = HeapInUse();
        if (kHeapIsMeasured) {
            EXPECT_LT(after - before, kHeapSlackBytes)
                << "heap in use went from " << before << " to " << after << " bytes over "
                << 2 * kStormNavigations << " navigations";
        }
    }
};

TEST_F(HostileLoginTest, NavigationStormsLeaveTheLauncherAsItWasWithFlatMemory)
{
    StartWithHostilePage();
    const std::size_t windows = driver.Natives().size();
    const std::size_t browsers = driver.Browsers().size();
    ASSERT_TRUE(Shown(LauncherWnd()));
    ASSERT_TRUE(Shown(CompanionWnd()));

    // Nothing in a storm is the game address: every navigation goes on.
    ExpectStormsKeepMemoryFlat(false, kStormNavigations);

    EXPECT_EQ(Launcher().m_pClientDlg, nullptr) << "no near miss may open the game window";
    EXPECT_EQ(driver.Natives().size(), windows);
    EXPECT_EQ(driver.Browsers().size(), browsers);
    EXPECT_TRUE(Shown(LauncherWnd()));
    EXPECT_TRUE(Shown(CompanionWnd()));
    EXPECT_EQ(AfxGetMainWnd(), &Launcher());

    // The launcher still works: the game address hands off as ever.
    EXPECT_FALSE(LoginBrowser()->PageNavigates(kSite + L"/game/?" + kMarker, kFrames[1]));
    driver.Pump();
    ASSERT_NE(Launcher().m_pClientDlg, nullptr);
    EXPECT_EQ(VisibleWindows(), std::vector<HWND>{Launcher().m_pClientDlg->GetSafeHwnd()});
}

TEST_F(HostileLoginTest, GameAddressTwiceBeforeAndAfterTheHandOffOpensOneGameWindow)
{
    StartWithHostilePage();
    const std::wstring first = kSite + L"/game/?from=top&ZarvoClient=1";
    const std::wstring second = kSite + L"/game/?from=frame&zarvoclient=1";

    // Both arrive before the launcher has handled the first.
    EXPECT_FALSE(LoginBrowser()->PageNavigates(first));
    EXPECT_FALSE(LoginBrowser()->PageNavigates(second, kFrames[0]));
    driver.Pump();

    CZarvoClientDlg* game = Launcher().m_pClientDlg;
    ASSERT_NE(game, nullptr);
    const HWND hGame = game->GetSafeHwnd();
    const std::size_t windows = driver.Natives().size();
    const std::size_t browsers = driver.Browsers().size();
    rt::null::NullBrowser* gameBrowser = driver.BrowserOf(game->GetBrowserHost());
    ASSERT_NE(gameBrowser, nullptr);
    const std::vector<std::wstring> gameLoads{first};

    auto expectOneGameWindow = [&] {
        EXPECT_EQ(Launcher().m_pClientDlg, game);
        EXPECT_EQ(driver.Natives().size(), windows) << "no second game window";
        EXPECT_EQ(driver.Browsers().size(), browsers);
        EXPECT_EQ(VisibleWindows(), std::vector<HWND>{hGame}) << "only the game window shows";
        EXPECT_FALSE(Shown(LauncherWnd()));
        EXPECT_FALSE(Shown(CompanionWnd()));
        EXPECT_EQ(gameBrowser->Navigations(), gameLoads) << "the game page went only where the first notice said";
    };
    expectOneGameWindow();

    // Both again once the hand-off has happened.
    EXPECT_FALSE(LoginBrowser()->PageNavigates(second));
    EXPECT_FALSE(LoginBrowser()->PageNavigates(first, kFrames[1]));
    driver.Pump();
    driver.Advance(kRevealPageDelayMs * 2);
    expectOneGameWindow();

    // A page that keeps at it: every later notice carries a string (of 1 MiB
    // now and then) that must be freed, not kept.
    ExpectStormsKeepMemoryFlat(true, 0);
    expectOneGameWindow();
}

// The shapes of the marker (the table the login view's test uses too)
// against the whole launcher, in the top page and in a frame.
using markers::MarkerCase;
using markers::Outcome;

class HostileMarkerTest : public HostileLoginTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(HostileMarkerTest, MarkerAtTheVeryEndAloneOpensTheGameWindow)
{
    const MarkerCase& c = GetParam();
    const std::wstring url = c.shape.Url();
    StartWithHostilePage();
    const std::wstring pageBefore = LoginBrowser()->Url();
    const std::size_t windows = driver.Natives().size();

    const bool wentOn = LoginBrowser()->PageNavigates(url, c.inFrame ? kFrames[1] : L"");
    driver.Pump();
    driver.Advance(kRevealPageDelayMs);

    // A marker address that is not a web address is cancelled and opens nothing.
    EXPECT_EQ(wentOn, c.shape.outcome == Outcome::GoesOn);
    CZarvoClientDlg* game = Launcher().m_pClientDlg;
    if (c.shape.outcome != Outcome::HandsOff) {
        EXPECT_EQ(game, nullptr);
        EXPECT_EQ(driver.Natives().size(), windows);
        EXPECT_TRUE(Shown(LauncherWnd()));
        EXPECT_TRUE(Shown(CompanionWnd()));
        return;
    }
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(VisibleWindows(), std::vector<HWND>{game->GetSafeHwnd()}) << "one game window, nothing else";
    EXPECT_EQ(driver.Natives().size(), windows + 1);
    EXPECT_EQ(LoginBrowser()->Url(), pageBefore) << "the login page stays";
    rt::null::NullBrowser* gameBrowser = driver.BrowserOf(game->GetBrowserHost());
    ASSERT_NE(gameBrowser, nullptr);
    ASSERT_EQ(gameBrowser->Navigations().size(), 1u);
    EXPECT_EQ(gameBrowser->Navigations()[0].size(), url.size());
    EXPECT_TRUE(gameBrowser->Navigations()[0] == url) << "the game page goes to the page's own address";
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileMarkerTest, ::testing::ValuesIn(markers::MarkerCases(kSite)),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) { return markers::CaseName(info.param); });

}  // namespace
