// The browser cache cleaner on real folders: what the URL cache keeps, what
// the folder walk deletes and keeps, the index-file wipe, and that nothing
// outside the cache folder is ever touched through a symbolic link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/cache_cleaner.h"
#include "game/zarvo_client_dlg.h"
#include "null_fixture.h"
#include "runtime/shell/url_cache_store.h"
#include "runtime/shell/wininet.h"
#include "test_shell_support.h"

namespace {

using namespace shelltest;

// Every path below a folder, relative to it, with '/' after folder names
// (symbolic links are listed, never entered).
std::set<std::string> Tree(const fs::path& root)
{
    std::set<std::string> out;
    std::error_code ec;
    // A root that is missing or cannot be read sets ec and gives an empty set, so an empty result
    // does not prove that the folder exists; tests that care check is_directory as well.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = fs::relative(it->path(), root).string();
        // is_directory follows links, so the second test keeps a link to a folder from getting a
        // real folder's slash.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            rel += "/";
        out.insert(rel);
    }
    return out;
}

std::vector<std::wstring> Urls(rt::MemoryUrlCacheStore& store)
{
    std::vector<std::wstring> urls;
    for (const auto& r : store.Snapshot())
        urls.push_back(r.url);
    return urls;
}

// A byte pattern without zeros, so that a wipe shows in every byte it touches.
std::string Pattern(std::size_t size)
{
    std::string s(size, '\0');
    // The bytes run from 'A' to 'W' and then start again, so byte 23 is 'A' once more and none is
    // ever zero.
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('A' + i % 23);
    return s;
}

// Gives each test an in-memory URL cache and a temporary cache folder beside an outside folder
// that must stay untouched. Since XDG_CACHE_HOME points into the temporary folder,
// ClearBrowserCache works there and not on the user's real cache.
class CacheCleanerTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        driver.SetUrlCache(&store);
        fs::create_directories(cache);
        fs::create_directories(outside);
    }
    void TearDown() override
    {
        rt::files::testing::ClearDeleteBlocked();
        NullDriverTest::TearDown();
    }

    void Make(const std::string& rel, const std::string& text = "x")
    {
        fs::create_directories((cache / rel).parent_path());
        WriteText(cache / rel, text);
    }

    // Declared first because the members below build their paths from it; as members are destroyed
    // in reverse order, it also outlives the environment change.
    TempDir tmp;
    ScopedEnv cacheHome{"XDG_CACHE_HOME", (tmp / "xdg-cache").string()};
    fs::path cache = tmp / "xdg-cache" / "lumo-client";
    fs::path outside = tmp / "outside";
    rt::MemoryUrlCacheStore store;
};

TEST_F(CacheCleanerTest, ClearingKeepsCookiesAndDesktopIniAndDeletesEverythingElse)
{
    // The cookie bit alone decides: the entry with COOKIE and NORMAL together stays, while the one
    // with no flags at all goes.
    const std::vector<rt::UrlCacheRecord> entries = {
        {L"http://game.example/#cookies", COOKIE_CACHE_ENTRY, 10},
        {L"http://game.example/#disk-cache", NORMAL_CACHE_ENTRY, 20},
        {L"http://pay.example/#cookies", COOKIE_CACHE_ENTRY | NORMAL_CACHE_ENTRY, 30},
        {L"http://pay.example/#dom-cache", STICKY_CACHE_ENTRY, 40},
        {L"http://forum.example/#history", URLHISTORY_CACHE_ENTRY, 50},
        {L"http://forum.example/#plain", 0, 60},
    };
    for (const auto& e : entries)
        store.Add(e);

    Make("page.html");
    Make("index.dat");
    Make("desktop.ini", "kept");
    Make("Cache_Data/f_000001");
    Make("Cache_Data/index.dat");
    Make("Cache_Data/deeper/still/blob.bin");
    // The kept name is matched whole and in any case, so DESKTOP.INI stays but desktop.ini.bak and
    // xdesktop.ini go.
    Make("images/DESKTOP.INI", "kept");
    Make("images/logo.png");
    Make("images/nested/Desktop.ini", "kept");
    Make("images/nested/desktop.ini.bak");
    Make("xdesktop.ini");
    fs::create_directories(cache / "empty");

    CZarvoClientDlg::ClearBrowserCache();

    EXPECT_EQ(Urls(store), (std::vector<std::wstring>{L"http://game.example/#cookies", L"http://pay.example/#cookies"}));
    EXPECT_TRUE(fs::is_directory(cache));
    // A folder survives only when something kept lies below it: images/ and images/nested/ stay,
    // while Cache_Data/ and empty/ are removed.
    EXPECT_EQ(Tree(cache), (std::set<std::string>{"desktop.ini", "images/", "images/DESKTOP.INI", "images/nested/",
                                                  "images/nested/Desktop.ini"}));
    EXPECT_EQ(ReadText(cache / "images" / "nested" / "Desktop.ini"), "kept");
}

TEST_F(CacheCleanerTest, UrlCacheResultAndFolderCleanedEvenWithoutEntries)
{
    // An empty cache: the enumeration cannot start, the folder is cleaned all the same.
    Make("a/b.bin");
    EXPECT_FALSE(ClearUrlCache());
    CZarvoClientDlg::ClearBrowserCache();
    EXPECT_TRUE(Tree(cache).empty());

    // With entries the enumeration runs to its end, deleting as it goes.
    store.Add({L"http://a.example/#disk-cache", NORMAL_CACHE_ENTRY, 1});
    store.Add({L"http://b.example/#cookies", COOKIE_CACHE_ENTRY, 1});
    store.Add({L"http://c.example/#disk-cache", NORMAL_CACHE_ENTRY, 1});
    EXPECT_TRUE(ClearUrlCache());
    EXPECT_EQ(Urls(store), (std::vector<std::wstring>{L"http://b.example/#cookies"}));
    EXPECT_TRUE(ClearUrlCache());  // only a cookie left: still an enumeration
    EXPECT_EQ(Urls(store), (std::vector<std::wstring>{L"http://b.example/#cookies"}));
}

TEST_F(CacheCleanerTest, MissingCacheFolderLeavesOnlyTheUrlCacheCleared)
{
    store.Add({L"http://a.example/#disk-cache", NORMAL_CACHE_ENTRY, 1});
    fs::remove_all(cache);
    CZarvoClientDlg::ClearBrowserCache();
    EXPECT_TRUE(Urls(store).empty());
    EXPECT_FALSE(Exists(cache));  // not created by the cleaner
    // FALSE tells that the folder itself could not be walked; entries that could not be deleted
    // still give TRUE, as the blocked-file test below shows.
    EXPECT_FALSE(CZarvoClientDlg::DeleteFolderContents(W(cache), FALSE, FALSE));
}

TEST_F(CacheCleanerTest, OptionsDecideOverDesktopIniAndIndexDat)
{
    struct Case {
        const char* name;
        BOOL deleteDesktopIni;
        std::set<std::string> left;
    };
    // INDEX.DAT goes in both cases, so sub/ stays in the first only because of its desktop.ini.
    const Case cases[] = {
        {"desktop.ini kept", FALSE, {"DeskTop.Ini", "sub/", "sub/desktop.ini"}},
        {"desktop.ini deleted", TRUE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make("DeskTop.Ini");
        Make("sub/desktop.ini");
        Make("sub/INDEX.DAT", Pattern(200));
        EXPECT_TRUE(CZarvoClientDlg::DeleteFolderContents(W(cache), c.deleteDesktopIni, FALSE));
        EXPECT_EQ(Tree(cache), c.left);
        EXPECT_TRUE(fs::is_directory(cache));
        // Rebuilt so that the files the first case keeps do not reach the second.
        fs::remove_all(cache);
        fs::create_directories(cache);
    }
}

TEST_F(CacheCleanerTest, ReadOnlyEntriesAreMadeWritableAndDeleted)
{
    Make("readonly.txt");
    ::chmod((cache / "readonly.txt").c_str(), 0444);
    // Unlinking needs write permission on the containing folder, not on the file, so it is the
    // 0555 on locked, not the 0444, that would stop inner.txt from being deleted.
    Make("locked/inner.txt");
    ::chmod((cache / "locked" / "inner.txt").c_str(), 0444);
    ::chmod((cache / "locked").c_str(), 0555);

    // Root passes over permission bits, so without this the test could succeed there even if
    // nothing were made writable.
    ScopedObeyPermissions obey;
    EXPECT_TRUE(CZarvoClientDlg::DeleteFolderContents(W(cache), FALSE, FALSE));
    EXPECT_TRUE(Tree(cache).empty());
}

TEST_F(CacheCleanerTest, EntryThatCannotBeDeletedIsSkippedAndTheWalkGoesOn)
{
    // The neighbours' names sort before and after the blocked file, and both levels have some, so
    // a walk that stopped at the failure would show by what it leaves behind.
    Make("a.bin");
    Make("held/0.bin");
    Make("held/in-use.bin", "open elsewhere");
    Make("held/z.bin");
    Make("later/x.bin");
    Make("z.bin");
    rt::files::testing::SetDeleteBlocked(W(cache / "held" / "in-use.bin"), true);

    EXPECT_TRUE(CZarvoClientDlg::DeleteFolderContents(W(cache), FALSE, FALSE));
    // held/ cannot be removed while in-use.bin is in it, and neither failure turns the result to
    // FALSE.
    EXPECT_EQ(Tree(cache), (std::set<std::string>{"held/", "held/in-use.bin"}));
    EXPECT_EQ(ReadText(cache / "held" / "in-use.bin"), "open elsewhere");
}

TEST_F(CacheCleanerTest, IndexDatIsWipedBeforeDeletionOnlyWithTheWipeOption)
{
    // The deletion is held so that what happened to the file before it shows.
    const std::string original = Pattern(10100);
    for (BOOL wipe : {FALSE, TRUE}) {
        SCOPED_TRACE(wipe ? "wipe on" : "wipe off");
        Make("Index.DAT", original);
        Make("other.dat", original);
        rt::files::testing::SetDeleteBlocked(W(cache / "Index.DAT"), true);
        rt::files::testing::SetDeleteBlocked(W(cache / "other.dat"), true);

        EXPECT_TRUE(CZarvoClientDlg::DeleteFolderContents(W(cache), FALSE, wipe));
        const std::string after = ReadText(cache / "Index.DAT");
        ASSERT_EQ(after.size(), original.size());
        EXPECT_EQ(after.substr(0, 64), original.substr(0, 64));
        // The first 64 bytes are the header and stay; of the 10100 bytes the remaining 10036
        // become zero with the option and keep their pattern without it.
        EXPECT_EQ(after.substr(64), wipe ? std::string(original.size() - 64, '\0') : original.substr(64));
        EXPECT_EQ(ReadText(cache / "other.dat"), original);  // no other name is wiped

        // With the blocks lifted, a second walk shows that a wiped file is deleted like any other.
        rt::files::testing::ClearDeleteBlocked();
        EXPECT_TRUE(CZarvoClientDlg::DeleteFolderContents(W(cache), FALSE, wipe));
        EXPECT_TRUE(Tree(cache).empty());
    }
}

TEST_F(CacheCleanerTest, WipeKeepsSizeAndHeaderAndZeroesTheRest)
{
    struct Case {
        std::size_t size;
        std::size_t zeroed;
    };
    // Files no longer than the header are opened and closed with nothing written.
    const Case cases[] = {{0, 0}, {10, 0}, {63, 0}, {64, 0}, {65, 1}, {10064, 10000}, {10065, 10001}, {20065, 20001}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        const std::string original = Pattern(c.size);
        WriteText(cache / "index.dat", original);
        EXPECT_TRUE(WipeIndexFile(W(cache), L"index.dat"));
        const std::string after = ReadText(cache / "index.dat");
        ASSERT_EQ(after.size(), c.size);
        // For size 65, 65 - 1 keeps 64 bytes and the last becomes zero; for size 63 nothing is
        // zeroed and all 63 are kept. 10064 leaves exactly 10000 to zero and 10065 one more, so a
        // rest of a round length and one just past it are both tried.
        const std::size_t kept = c.size - c.zeroed;
        EXPECT_EQ(after.substr(0, kept), original.substr(0, kept));
        EXPECT_EQ(after.substr(kept), std::string(c.zeroed, '\0'));
    }
    EXPECT_FALSE(WipeIndexFile(W(cache), L"missing.dat"));
}

TEST_F(CacheCleanerTest, SymbolicLinksAreDeletedThemselvesAndTheirTargetsStay)
{
    fs::create_directories(outside / "folder" / "sub");
    WriteText(outside / "folder" / "precious.txt", "keep");
    WriteText(outside / "folder" / "sub" / "deep.txt", "keep");
    WriteText(outside / "file.txt", "keep");
    WriteText(outside / "index.dat", Pattern(300));
    // Tree holds names only, so the contents are read back one by one at the end.
    const std::set<std::string> outsideBefore = Tree(outside);

    Make("plain.bin");
    fs::create_directory_symlink(outside / "folder", cache / "folder-link");
    fs::create_symlink(outside / "file.txt", cache / "file-link");
    fs::create_directories(cache / "sub");
    fs::create_directory_symlink(outside / "folder", cache / "sub" / "nested-link");
    fs::create_symlink(outside / "index.dat", cache / "sub" / "index.dat");
    // The target does not exist, so a check that follows links would take this entry for absent
    // and leave it; the walk must delete it all the same.
    fs::create_symlink(outside / "gone", cache / "dangling");

    // With the wipe option too: a link named index.dat is never written through.
    EXPECT_TRUE(CZarvoClientDlg::DeleteFolderContents(W(cache), FALSE, TRUE));

    EXPECT_TRUE(Tree(cache).empty());
    EXPECT_EQ(Tree(outside), outsideBefore);
    EXPECT_EQ(ReadText(outside / "folder" / "precious.txt"), "keep");
    EXPECT_EQ(ReadText(outside / "folder" / "sub" / "deep.txt"), "keep");
    EXPECT_EQ(ReadText(outside / "file.txt"), "keep");
    EXPECT_EQ(ReadText(outside / "index.dat"), Pattern(300));
}

TEST_F(CacheCleanerTest, CacheFolderThatIsALinkIsNotEmptied)
{
    WriteText(outside / "precious.txt", "keep");
    fs::remove_all(cache);
    // Here the cache path itself is the link: nothing may be deleted through it, and the link
    // stays too.
    fs::create_directory_symlink(outside, cache);

    CZarvoClientDlg::ClearBrowserCache();
    EXPECT_EQ(ReadText(outside / "precious.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(cache));
}

}  // namespace
