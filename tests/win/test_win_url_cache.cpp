// The URL cache cleaner on the platform's own cache, filled from the demo
// site (which tools/wine_test.sh serves on a free port, LUMO_DEMO_PORT).
#include <gtest/gtest.h>

#include <memory>

#include "game/cache_cleaner.h"
#include "game/zarvo_client_dlg.h"
#include "runtime/shell/shellapi.h"
#include "runtime/shell/wininet.h"
#include "win_support.h"

namespace {

// The site lets a browser keep this one for a day.
const std::wstring kCacheable = wintest::Site() + L"/game/emblem.svg";
const std::wstring kCookieSite = wintest::Site() + L"/";

// Fetches an address through WinINet and reads it to the end; the number
// of bytes read, or -1 when it could not be fetched.
long Fetch(const std::wstring& url)
{
    HINTERNET session = ::InternetOpenW(L"lumo-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (session == nullptr)
        return -1;
    long total = -1;
    if (HINTERNET request = ::InternetOpenUrlW(session, url.c_str(), nullptr, 0, 0, 0)) {
        total = 0;
        char buffer[4096];
        DWORD read = 0;
        while (::InternetReadFile(request, buffer, sizeof(buffer), &read) && read > 0)
            total += static_cast<long>(read);
        ::InternetCloseHandle(request);
    }
    ::InternetCloseHandle(session);
    return total;
}

// The entry of an address in the cache: whether there is one, and the file
// that holds its body.
struct Entry {
    bool present = false;
    std::wstring file;
};

Entry Lookup(const std::wstring& url)
{
    Entry entry;
    DWORD size = 0;
    ::GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size);
    if (size == 0)
        return entry;
    std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.get());
    if (!::GetUrlCacheEntryInfoW(url.c_str(), info, &size))
        return entry;
    entry.present = true;
    if (info->lpszLocalFileName != nullptr)
        entry.file = info->lpszLocalFileName;
    return entry;
}

// The types of every entry in the cache.
std::vector<DWORD> EntryTypes()
{
    std::vector<DWORD> types;
    DWORD size = 0;
    ::FindFirstUrlCacheEntryW(nullptr, nullptr, &size);
    if (size == 0)
        return types;
    std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    HANDLE find = ::FindFirstUrlCacheEntryW(nullptr, reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.get()), &size);
    if (find == nullptr)
        return types;
    for (;;) {
        types.push_back(reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.get())->CacheEntryType);
        size = 0;
        ::FindNextUrlCacheEntryW(find, nullptr, &size);
        if (size == 0)
            break;
        buffer.reset(new BYTE[size]);
        if (!::FindNextUrlCacheEntryW(find, reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.get()), &size))
            break;
    }
    ::FindCloseUrlCache(find);
    return types;
}

std::wstring Cookies()
{
    wchar_t text[1024] = {};
    DWORD size = 1024;
    return ::InternetGetCookieW(kCookieSite.c_str(), nullptr, text, &size) ? std::wstring(text) : std::wstring();
}

// A cookie that lives past this run, as a login would.
void SetPlayerCookie()
{
    ASSERT_TRUE(::InternetSetCookieW(kCookieSite.c_str(), L"lumo_player",
                                     L"star; expires=Sat, 01-Jan-2050 00:00:00 GMT"));
}

class UrlCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(Fetch(kCacheable), 0) << "the demo site must answer (LUMO_DEMO_PORT)";
        SetPlayerCookie();
        m_before = Lookup(kCacheable);
        ASSERT_TRUE(m_before.present) << "the site's cacheable file went into the cache";
        ASSERT_FALSE(m_before.file.empty());
        ASSERT_TRUE(wintest::Exists(m_before.file));
    }
    Entry m_before;
};

// Every entry but the cookies goes, with the file that held it; the player
// stays logged in.
TEST_F(UrlCacheTest, ClearingRemovesEntriesAndTheirFilesButKeepsCookies)
{
    EXPECT_TRUE(ClearUrlCache());

    EXPECT_FALSE(Lookup(kCacheable).present);
    EXPECT_FALSE(wintest::Exists(m_before.file));
    for (DWORD type : EntryTypes())
        EXPECT_NE(0u, type & COOKIE_CACHE_ENTRY) << "only cookies are left, found type " << type;
    EXPECT_NE(std::wstring::npos, Cookies().find(L"lumo_player=star"));
}

// F6: the cache entries go, then the Temporary Internet Files folder is
// emptied but for desktop.ini; pages still load afterwards.
TEST_F(UrlCacheTest, ClearingTheBrowserCacheEmptiesTheCacheFolder)
{
    wchar_t folder[MAX_PATH + 1] = {};
    ASSERT_TRUE(::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_INTERNET_CACHE, FALSE));
    const std::wstring root = folder;
    ::CreateDirectoryW((root + L"\\lumo-left").c_str(), nullptr);
    wintest::WriteFileBytes(root + L"\\lumo-left\\page.htm", "<p>left over</p>");
    wintest::WriteFileBytes(root + L"\\lumo-left.tmp", "left over");
    wintest::WriteFileBytes(root + L"\\desktop.ini", "[.ShellClassInfo]");

    CZarvoClientDlg::ClearBrowserCache();

    EXPECT_FALSE(Lookup(kCacheable).present);
    EXPECT_FALSE(wintest::Exists(m_before.file));
    EXPECT_FALSE(wintest::Exists(root + L"\\lumo-left"));
    EXPECT_FALSE(wintest::Exists(root + L"\\lumo-left.tmp"));
    EXPECT_TRUE(wintest::Exists(root + L"\\desktop.ini"));
    EXPECT_NE(std::wstring::npos, Cookies().find(L"lumo_player=star"));

    EXPECT_GT(Fetch(kCacheable), 0) << "pages still load";
}

}  // namespace
