// The gtk driver's web views before the web engine's module is in: a view
// asked for before any window of the program has been drawn keeps what it is
// told and passes it on, in order, to the web view made once a window shows;
// a view in a window that never shows is made a moment later all the same.
// Each case runs in a process of its own (tests/e2e/test_runtime.py), so
// each starts before the engine is in. LUMO_DEMO_PORT names the demo site's
// port.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e_driver.h"
#include "runtime/base/winapi.h"
#include "runtime/core/runtime.h"
#include "runtime/drivers/gtk/gtk_driver.h"

namespace {

namespace fs = std::filesystem;

class TitleEvents final : public rt::IBrowserEvents {
public:
    bool OnBeforeNavigate(const std::wstring&, bool, const std::wstring&) override { return false; }
    void OnDocumentComplete(const std::wstring&, bool) override {}
    void OnTitleChanged(const std::wstring& t) override { title = std::string(t.begin(), t.end()); }
    bool OnContextMenu(POINT) override { return true; }
    void OnProcessGone() override {}
    std::string title;
};

class EngineStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lumo-engine-start.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        e2e::Driver();
        const char* port = std::getenv("LUMO_DEMO_PORT");
        ASSERT_TRUE(port && std::atoi(port) > 0) << "LUMO_DEMO_PORT does not name the demo site's port";
        url_ = L"http://127.0.0.1:" + std::wstring(port, port + std::char_traits<char>::length(port)) +
               L"/test/size.html";
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"EngineStartHost";
        RegisterClassW(&wc);
        // Hidden: nothing of the program is on screen yet.
        host_ = CreateWindowExW(0, L"EngineStartHost", L"engine start", WS_POPUP, 40, 40, 480, 320, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(host_, nullptr);
    }

    void TearDown() override
    {
        rt::ResetWindowSystem();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }


    fs::path home_;
    std::wstring url_;
    HWND host_ = nullptr;
};

TEST_F(EngineStartTest, ViewsAskedForBeforeAWindowShowsAreMadeWithWhatTheyWereToldInOrder)
{
    TitleEvents events, endedEvents;
    auto view = rt::CurrentDriver().CreateBrowser(host_, host_, &events);
    auto ended = rt::CurrentDriver().CreateBrowser(host_, host_, &endedEvents);
    ASSERT_TRUE(view && ended);
    view->SetBounds({0, 0, 200, 150});
    view->SetVisible(true);
    view->Navigate(url_);
    // The size it is given after the address: the page must load at this one.
    view->SetBounds({0, 0, 320, 240});
    ended->Navigate(url_);
    EXPECT_EQ(rt::gtk::testing::ViewsWaitingForTheEngine(), 2u);
    EXPECT_TRUE(view->Url() == url_) << "a view reports the address it was told to load at once";
    // One of them ends before the engine is in: it is never made.
    ended.reset();
    EXPECT_EQ(rt::gtk::testing::ViewsWaitingForTheEngine(), 1u);

    ShowWindow(host_, SW_SHOW);
    UpdateWindow(host_);
    EXPECT_TRUE(e2e::RunUntil([&] { return events.title.rfind("size ", 0) == 0; }, 20000))
        << "the page did not load; its title: " << events.title;
    EXPECT_EQ(events.title, "size 320x240");
    EXPECT_EQ(rt::gtk::testing::ViewsWaitingForTheEngine(), 0u);
    EXPECT_TRUE(view->Url() == url_);

    // Once the engine is in, a new view is made at once.
    TitleEvents laterEvents;
    auto later = rt::CurrentDriver().CreateBrowser(host_, host_, &laterEvents);
    ASSERT_TRUE(later);
    EXPECT_EQ(rt::gtk::testing::ViewsWaitingForTheEngine(), 0u);
    later->SetBounds({0, 0, 160, 120});
    later->SetVisible(true);
    later->Navigate(url_);
    EXPECT_TRUE(e2e::RunUntil([&] { return laterEvents.title.rfind("size ", 0) == 0; }, 20000))
        << "the later page did not load; its title: " << laterEvents.title;
    EXPECT_EQ(laterEvents.title, "size 160x120");
}

TEST_F(EngineStartTest, AViewInAWindowThatNeverShowsIsMadeAllTheSame)
{
    TitleEvents events;
    auto view = rt::CurrentDriver().CreateBrowser(host_, host_, &events);
    ASSERT_TRUE(view);
    view->SetBounds({0, 0, 480, 320});
    view->Navigate(url_);
    EXPECT_EQ(rt::gtk::testing::ViewsWaitingForTheEngine(), 1u);
    EXPECT_TRUE(e2e::RunUntil([&] { return events.title.rfind("size ", 0) == 0; }, 20000))
        << "the page in the hidden window did not load; its title: " << events.title;
    EXPECT_EQ(events.title, "size 480x320");
}

}  // namespace
