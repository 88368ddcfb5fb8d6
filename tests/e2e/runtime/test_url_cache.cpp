// The gtk driver's URL cache on WebKit: a web view with a private profile
// loads the demo site's storage page, which keeps a
// value in a cookie, local storage, IndexedDB and the Cache API and shows an
// image the site lets browsers cache. The cache cleaner's ClearUrlCache then
// runs over the engine's website data, and the page, loaded again, tells what
// survived; the site counts how often the image was asked for. The site is
// the test's (tests/e2e/test_runtime.py): LUMO_DEMO_PORT names its port and
// LUMO_E2E_SITE_EVENTS the file it records its events in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_driver.h"
#include "game/cache_cleaner.h"
#include "runtime/core/runtime.h"
#include "runtime/base/winapi.h"
#include "runtime/drivers/gtk/gtk_url_cache.h"
#include "runtime/shell/wininet.h"

namespace {

namespace fs = std::filesystem;

// The entry tags that may be listed: cookies and the engine's caches.
const std::set<std::wstring> kListedTags = {L"cookie", L"memory-cache", L"disk-cache", L"offline-cache",
                                            L"dom-cache"};

struct Entry {
    std::wstring url;
    DWORD type = 0;
};

std::wstring Tag(const std::wstring& url) { return url.substr(0, url.find(L':')); }

// Every entry of the URL cache, through the two-call size protocol.
std::vector<Entry> ListEntries()
{
    std::vector<Entry> out;
    DWORD size = 0;
    FindFirstUrlCacheEntryW(nullptr, nullptr, &size);
    auto buffer = std::make_unique<std::uint64_t[]>(size / 8 + 1);
    auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.get());
    HANDLE find = FindFirstUrlCacheEntryW(nullptr, entry, &size);
    if (find == nullptr)
        return out;
    for (;;) {
        out.push_back({entry->lpszSourceUrlName, entry->CacheEntryType});
        size = 0;
        FindNextUrlCacheEntryW(find, nullptr, &size);
        buffer = std::make_unique<std::uint64_t[]>(size / 8 + 1);
        entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.get());
        if (!FindNextUrlCacheEntryW(find, entry, &size))
            break;
    }
    FindCloseUrlCache(find);
    return out;
}

std::string Describe(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& e : entries)
        text += std::string(e.url.begin(), e.url.end()) + ((e.type & COOKIE_CACHE_ENTRY) ? " (cookie) " : " ");
    return text.empty() ? "(none)" : text;
}

class PageEvents final : public rt::IBrowserEvents {
public:
    bool OnBeforeNavigate(const std::wstring&, bool, const std::wstring&) override { return false; }
    void OnDocumentComplete(const std::wstring&, bool) override {}
    void OnTitleChanged(const std::wstring& title) override { this->title = title; }
    bool OnContextMenu(POINT) override { return true; }
    void OnProcessGone() override { gone = true; }
    std::wstring title;
    bool gone = false;
};

class UrlCacheE2eTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The profile is made on the first use of the engine and reads these.
        char pattern[] = "/tmp/lumo-urlcache.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = new fs::path(pattern);
        setenv("XDG_DATA_HOME", (*home_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (*home_ / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*home_ / "config").c_str(), 1);
        e2e::Driver();
        const char* port = std::getenv("LUMO_DEMO_PORT");
        const char* events = std::getenv("LUMO_E2E_SITE_EVENTS");
        port_ = port ? std::atoi(port) : 0;
        events_file_ = new fs::path(events ? events : "");
    }

    static void TearDownTestSuite()
    {
        delete events_file_;
        events_file_ = nullptr;
        if (home_) {
            std::error_code ec;
            fs::remove_all(*home_, ec);
            delete home_;
            home_ = nullptr;
        }
    }

    void SetUp() override
    {
        ASSERT_GT(port_, 0) << "LUMO_DEMO_PORT does not name the demo site's port";
        ASSERT_FALSE(events_file_->empty()) << "LUMO_E2E_SITE_EVENTS does not name the site's event file";
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"UrlCacheHost";
        RegisterClassW(&wc);
        host_ = CreateWindowExW(0, L"UrlCacheHost", L"URL cache test", WS_POPUP | WS_VISIBLE, 40, 40, 480, 320,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(host_, nullptr);
        browser_ = rt::CurrentDriver().CreateBrowser(host_, host_, &events_);
        ASSERT_NE(browser_, nullptr);
        browser_->SetBounds({0, 0, 480, 320});
        browser_->SetVisible(true);
    }

    void TearDown() override
    {
        browser_.reset();
        rt::ResetWindowSystem();
    }

    // How often the site recorded the event NAME.
    static int SiteEvents(const std::string& name)
    {
        std::ifstream in(*events_file_);
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            if (line.size() > name.size() && line.compare(line.size() - name.size() - 1, std::string::npos,
                                                          " " + name) == 0)
                ++n;
        return n;
    }

    // Files of the engine's HTTP disk cache in the private cache folder.
    static int DiskCacheRecords()
    {
        int n = 0;
        std::error_code ec;
        const fs::path root = *home_ / "cache" / "lumo-client" / "WebKitCache";
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec) && it->path().string().find("/Records/") != std::string::npos)
                ++n;
        return n;
    }


    // Loads the storage page and returns what it reports in its title.
    std::string Visit(const std::wstring& value)
    {
        events_.title.clear();
        browser_->Navigate(L"http://127.0.0.1:" + std::to_wstring(port_) + L"/test/storage.html?v=" + value);
        const bool reported = e2e::RunUntil([&] { return events_.title.rfind(L"stored ", 0) == 0 || events_.gone; },
                                       20000);
        EXPECT_TRUE(reported) << "the page did not report; its title: "
                              << std::string(events_.title.begin(), events_.title.end());
        // The image's request, if any, has been recorded before the load ended.
        return std::string(events_.title.begin(), events_.title.end());
    }

    static inline fs::path* home_ = nullptr;
    static inline fs::path* events_file_ = nullptr;
    static inline int port_ = 0;

    HWND host_ = nullptr;
    std::unique_ptr<rt::IBrowserEngine> browser_;
    PageEvents events_;
};

TEST_F(UrlCacheE2eTest, ClearingRemovesTheCachesAndKeepsCookiesAndPageStorage)
{
    const std::string value = "k" + std::to_string(getpid());
    const std::wstring wvalue(value.begin(), value.end());
    const std::string kept = "stored cookie=" + value + " local=" + value + " idb=" + value + " cache=" + value;

    // A fresh profile holds nothing; the page stores its value everywhere.
    EXPECT_EQ(Visit(wvalue), "stored cookie=- local=- idb=- cache=-");
    EXPECT_EQ(SiteEvents("game-emblem-served"), 1);

    // Loaded again, the page finds everything, and the image comes from the cache.
    EXPECT_EQ(Visit(wvalue), kept);
    EXPECT_EQ(SiteEvents("game-emblem-served"), 1) << "the image was asked for again instead of taken from the cache";
    // The engine writes its disk cache a moment after the load, into the
    // private cache folder; only what is written is listed.
    EXPECT_TRUE(e2e::RunUntil([] { return DiskCacheRecords() > 0; }, 10000))
        << "no disk cache record in the private cache folder";

    // The listing shows the cookie and the caches of the site, nothing else.
    const std::vector<Entry> before = ListEntries();
    std::set<std::wstring> tags;
    for (const Entry& e : before) {
        EXPECT_EQ(kListedTags.count(Tag(e.url)), 1u) << "listed: " << Describe({e});
        EXPECT_EQ((e.type & COOKIE_CACHE_ENTRY) != 0, Tag(e.url) == L"cookie") << Describe({e});
        tags.insert(Tag(e.url));
    }
    for (const wchar_t* tag : {L"cookie", L"disk-cache", L"dom-cache"})
        EXPECT_EQ(tags.count(tag), 1u) << "no entry tagged " << std::string(tag, tag + wcslen(tag)) << " in "
                                       << Describe(before);

    // The cleaner's size query and its enumeration list the data once each;
    // each entry is removed from that list without listing again.
    const unsigned fetches = rt::gtk::testing::UrlCacheFetches();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ClearUrlCache());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("ClearUrlCache over %zu entries: %lld ms, %u listing(s) of the website data\n", before.size(),
                static_cast<long long>(ms), rt::gtk::testing::UrlCacheFetches() - fetches);
    EXPECT_EQ(rt::gtk::testing::UrlCacheFetches() - fetches, 2u);

    const std::vector<Entry> after = ListEntries();
    EXPECT_FALSE(after.empty());
    for (const Entry& e : after)
        EXPECT_TRUE(e.type & COOKIE_CACHE_ENTRY) << "left after clearing: " << Describe(after);
    SetLastError(0);
    EXPECT_FALSE(DeleteUrlCacheEntryW(L"disk-cache:127.0.0.1"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The cookie and the page's storage are there; the Cache API entry is
    // gone, and the image is asked for again.
    EXPECT_EQ(Visit(wvalue), "stored cookie=" + value + " local=" + value + " idb=" + value + " cache=-");
    EXPECT_EQ(SiteEvents("game-emblem-served"), 2) << "the image still came from a cache";
    EXPECT_FALSE(events_.gone);
}

}  // namespace
