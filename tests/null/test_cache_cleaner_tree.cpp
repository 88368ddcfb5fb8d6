// The cache cleaner's folder walk on a large real tree full of awkward
// entries: ten thousand files in a hundred folders, symbolic links that lead
// out of the folder (to files, to folders, to the folder's own parent, to
// nothing), read-only files and folders, files and folders held open while
// the walk runs, folders that cannot be listed, and names with spaces,
// non-ASCII letters and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/zarvo_client_dlg.h"
#include "null_fixture.h"
#include "test_shell_support.h"

namespace {

using namespace shelltest;

// One entry as the file system shows it without following links: its kind,
// its permission bits and, for a file its bytes, for a link its target.
struct Node {
    char kind = '?';  // 'f' file, 'd' folder, 'l' link
    unsigned mode = 0;
    std::string data;
    bool operator==(const Node&) const = default;
};
using Snapshot = std::map<std::string, Node>;

void PrintTo(const Node& n, std::ostream* os)
{
    *os << n.kind << " " << std::oct << n.mode << std::dec << " " << n.data.size() << " bytes";
}

// Records every entry below folder (relative paths, '/' separated, links
// never followed), leaving out the names in skip at the top level. A file or
// folder that the reader may not read or enter is opened to its owner (u+rx)
// for the time it is read, so that what it holds is recorded too.
void Record(const std::string& folder, const std::string& rel, Snapshot& out,
            const std::set<std::string>& skip = {})
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        ADD_FAILURE() << "cannot list " << folder;
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && !(rel.empty() && skip.count(name)))
            names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const std::string key = rel.empty() ? name : rel + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            ADD_FAILURE() << "cannot read " << path;
            continue;
        }
        Node node;
        node.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            node.kind = 'l';
            node.data = fs::read_symlink(path).string();
        } else if (S_ISDIR(st.st_mode)) {
            node.kind = 'd';
        } else if (S_ISREG(st.st_mode)) {
            node.kind = 'f';
            const bool bClosed = (st.st_mode & S_IRUSR) == 0;
            if (bClosed)
                ::chmod(path.c_str(), node.mode | S_IRUSR);
            node.data = ReadText(path);
            if (bClosed)
                ::chmod(path.c_str(), node.mode);
        }
        out[key] = node;
        if (node.kind == 'd') {
            const bool bClosed = (st.st_mode & (S_IRUSR | S_IXUSR)) != (S_IRUSR | S_IXUSR);
            if (bClosed)
                ::chmod(path.c_str(), node.mode | S_IRUSR | S_IXUSR);
            Record(path, key, out);
            if (bClosed)
                ::chmod(path.c_str(), node.mode);
        }
    }
}

Snapshot Take(const fs::path& folder, const std::set<std::string>& skip = {})
{
    Snapshot out;
    Record(folder.string(), "", out, skip);
    return out;
}

std::set<std::string> Keys(const Snapshot& s)
{
    std::set<std::string> keys;
    for (const auto& [key, node] : s)
        keys.insert(key);
    return keys;
}

// The paths and all the folders above them, relative to the same root.
std::set<std::string> WithAncestors(const std::set<std::string>& paths)
{
    std::set<std::string> out;
    for (std::string p : paths) {
        out.insert(p);
        for (auto slash = p.rfind('/'); slash != std::string::npos; slash = p.rfind('/')) {
            p.resize(slash);
            out.insert(p);
        }
    }
    return out;
}

class CacheTreeTest : public NullDriverTest {
protected:
    static constexpr int kFolders = 100;
    static constexpr int kFilesPerFolder = 100;

    void SetUp() override
    {
        NullDriverTest::SetUp();
        BuildOutside();
        BuildCache();
        m_outsideBefore = TakeOutside();
        m_cacheBefore = Take(m_cache);
    }

    void TearDown() override
    {
        for (int fd : m_held)
            ::close(fd);
        NullDriverTest::TearDown();  // the temporary folder restores permissions as it goes
    }

    // Everything that is not inside the cache folder: the outside folder and the
    // cache folder's parent with its other entries.
    Snapshot TakeOutside()
    {
        Snapshot s;
        for (const auto& [key, node] : Take(m_outside))
            s["outside/" + key] = node;
        for (const auto& [key, node] : Take(m_home, {"cache"}))
            s["home/" + key] = node;
        return s;
    }

    void BuildOutside()
    {
        fs::create_directories(m_outside / "folder" / "sub");
        WriteText(m_outside / "file.txt", "outside file\n");
        WriteText(m_outside / "readonly.txt", "read-only outside\n");
        ::chmod((m_outside / "readonly.txt").c_str(), 0444);
        WriteText(m_outside / "folder" / "a.txt", "a");
        WriteText(m_outside / "folder" / "sub" / "b.txt", std::string(3000, 'b'));
        WriteText(m_outside / "index.dat", std::string(20000, 'i'));
        fs::create_directory(m_outside / "rofolder");
        WriteText(m_outside / "rofolder" / "inner.txt", "inner");
        ::chmod((m_outside / "rofolder" / "inner.txt").c_str(), 0444);
        ::chmod((m_outside / "rofolder").c_str(), 0555);
        fs::create_directories(m_home / "sibling");
        WriteText(m_home / "neighbour.txt", "next to the cache");
        ::chmod((m_home / "neighbour.txt").c_str(), 0600);
        WriteText(m_home / "sibling" / "keep.bin", std::string("\0\1\2\3", 4));
    }

    // A hundred folders three levels deep at most, a hundred files in each, then
    // the special entries among them.
    void BuildCache()
    {
        static const char* const kFolderNames[] = {"Ordner ü %d", "cache %d", "日本 %d", "raw\xff%d"};
        static const char* const kFileNames[] = {"f%d.bin", "ñame with spaces %d.dat", "\xfe\xfd%d", "%d"};
        fs::create_directories(m_cache);
        for (int i = 0; i < kFolders; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, kFolderNames[i % 4], i);
            const std::string parent = i < 10   ? std::string()
                                       : i < 60 ? m_folders[(i - 10) / 5] + "/"
                                                : m_folders[i - 50] + "/";
            m_folders.push_back(parent + name);
            fs::create_directory(m_cache / m_folders.back());
            for (int k = 0; k < kFilesPerFolder; ++k) {
                std::snprintf(name, sizeof name, kFileNames[k % 4], k);
                const std::string line = "file " + std::to_string(k) + " of folder " + std::to_string(i) + "\n";
                std::string text;
                for (int r = 0; r <= k % 5; ++r)
                    text += line;
                WriteText(m_cache / m_folders.back() / name, text);
            }
        }
        const fs::path top = m_cache / m_folders[3];   // a top-level folder
        const fs::path mid = m_cache / m_folders[12];  // two levels down
        const fs::path deep = m_cache / m_folders[62]; // three levels down

        // Links out of the folder, at every depth.
        fs::create_symlink(m_outside / "file.txt", m_cache / "link to file");
        fs::create_directory_symlink(m_outside / "folder", m_cache / "link to folder");
        fs::create_directory_symlink(m_outside / "rofolder", m_cache / "link to read-only folder");
        fs::create_directory_symlink(m_home, m_cache / "up");
        fs::create_symlink(m_outside / "nothing here", m_cache / "dangling");
        fs::create_symlink(m_outside / "readonly.txt", mid / "read-only target");
        fs::create_symlink(m_outside / "index.dat", deep / "index.dat");
        fs::create_directory_symlink("../../../..", deep / "relative up");  // the cache folder's parent
        fs::create_directory_symlink(m_outside, top / "outside ü");

        // Entries that stay whatever happens: "desktop.ini" in any case.
        WriteText(m_cache / "desktop.ini", "[.ShellClassInfo]");
        WriteText(deep / "Desktop.INI", "[.ShellClassInfo]");
        m_kept.insert("desktop.ini");
        m_kept.insert(m_folders[62] + "/Desktop.INI");

        // Folders the walk cannot list although it may write them: without the
        // read bit, and without the search bit. Each holds a file and a folder.
        const struct {
            fs::path folder;
            mode_t mode;
        } unlistable[] = {{m_cache / "no read", 0300}, {mid / "no search ü", 0600}};
        for (const auto& u : unlistable) {
            fs::create_directories(u.folder / "inner");
            WriteText(u.folder / "kept.txt", "cannot be reached");
            WriteText(u.folder / "inner" / "kept too.txt", "cannot be reached");
            m_unlistable.push_back(u.folder);
        }

        // Read-only files, read-only folders (one inside another) with files in
        // them, then the modes of the unlistable folders.
        for (int i = 0; i < kFolders; i += 9)
            for (int k = 0; k < kFilesPerFolder; k += 25) {
                char name[64];
                std::snprintf(name, sizeof name, kFileNames[k % 4], k);
                ::chmod((m_cache / m_folders[i] / name).c_str(), k % 2 ? 0400 : 0444);
            }
        for (int i : {62, 12, 2, 37, 81})  // 62 lies inside 12, and 12 inside 0
            ::chmod((m_cache / m_folders[i]).c_str(), 0555);
        for (const auto& u : unlistable)
            ::chmod(u.folder.c_str(), u.mode);

        // Held open while the walk runs: files (one in a read-only folder) and a folder.
        for (const fs::path& p : {m_cache / m_folders[0] / "f0.bin", m_cache / m_folders[62] / "f4.bin",
                                  m_cache / m_folders[99] / "ñame with spaces 1.dat"})
            m_held.push_back(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
        m_held.push_back(::open((m_cache / m_folders[45]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int fd : m_held)
            ASSERT_GE(fd, 0);
    }

    // Checks what every clean must give: nothing outside changed, everything
    // the walk reached and may delete gone, the held entries unlinked while open,
    // and what stays exactly as it was.
    void ExpectCleaned(const std::set<std::string>& expectedLeft)
    {
        EXPECT_EQ(TakeOutside(), m_outsideBefore);
        const Snapshot after = Take(m_cache);
        EXPECT_EQ(Keys(after), expectedLeft);
        for (const auto& [key, node] : after) {
            // Folders that stay may have been made writable on the way down.
            if (node.kind != 'd' || IsUnlistable(key)) {
                EXPECT_EQ(node, m_cacheBefore[key]) << key;
            }
        }
        for (int fd : m_held) {
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            EXPECT_EQ(st.st_nlink, 0u) << "a held entry was not deleted";
        }
    }

    bool IsUnlistable(const std::string& key) const
    {
        for (const fs::path& u : m_unlistable)
            if (fs::path(m_cache / key) == u)
                return true;
        return false;
    }

    // The kept entries and, when the walk cannot enter the unlistable folders,
    // everything in them.
    std::set<std::string> Survivors(bool bPermissionsHold) const
    {
        std::set<std::string> left = m_kept;
        if (bPermissionsHold)
            for (const auto& [key, node] : m_cacheBefore)
                for (const fs::path& u : m_unlistable) {
                    const std::string rel = u.lexically_relative(m_cache).string();
                    if (key == rel || key.rfind(rel + "/", 0) == 0)
                        left.insert(key);
                }
        return WithAncestors(left);
    }

    TempDir m_tmp;
    fs::path m_home = m_tmp / "home";
    fs::path m_cache = m_home / "cache";
    fs::path m_outside = m_tmp / "outside";
    std::vector<std::string> m_folders;  // relative to the cache folder
    std::set<std::string> m_kept;
    std::vector<fs::path> m_unlistable;
    std::vector<int> m_held;
    Snapshot m_outsideBefore;
    Snapshot m_cacheBefore;
};

TEST_F(CacheTreeTest, LargeTreeIsEmptiedWithoutReachingOutside)
{
    ASSERT_EQ(std::count_if(m_cacheBefore.begin(), m_cacheBefore.end(),
                            [](const auto& e) { return e.second.kind == 'f'; }),
              kFolders * kFilesPerFolder + 2 + 4);  // the bulk, two desktop.ini, four unreachable files

    BOOL bResult = FALSE;
    bool bPermissionsHold = false;
    {
        ScopedObeyPermissions obey;
        bPermissionsHold = ScopedObeyPermissions::Effective(m_tmp.path());
        bResult = CZarvoClientDlg::DeleteFolderContents(W(m_cache), FALSE, FALSE);
        if (bPermissionsHold) {
            // A folder that cannot be listed is reported as such when asked directly.
            for (const fs::path& u : m_unlistable)
                EXPECT_FALSE(CZarvoClientDlg::DeleteFolderContents(W(u), FALSE, FALSE)) << u;
        }
    }
    if (!bPermissionsHold)
        std::cout << "[   NOTE   ] permissions do not hold for this thread (root that cannot drop "
                     "CAP_DAC_OVERRIDE): the unlistable folders are expected to be emptied too\n";

    EXPECT_TRUE(bResult);
    EXPECT_TRUE(fs::is_directory(m_cache));
    ExpectCleaned(Survivors(bPermissionsHold));
}

// The cleaner never changes the cache folder itself. When that folder is
// read-only, none of its own entries can be unlinked, but the walk still goes
// into every folder it holds and empties it.
TEST_F(CacheTreeTest, ReadOnlyCacheFolderKeepsItsEntriesButItsFoldersAreEmptied)
{
    ::chmod(m_cache.c_str(), 0555);
    BOOL bResult = FALSE;
    {
        ScopedObeyPermissions obey;
        if (!ScopedObeyPermissions::Effective(m_tmp.path())) {
            ::chmod(m_cache.c_str(), 0755);
            GTEST_SKIP() << "root that cannot drop CAP_DAC_OVERRIDE deletes inside a read-only folder";
        }
        bResult = CZarvoClientDlg::DeleteFolderContents(W(m_cache), FALSE, FALSE);
    }
    EXPECT_TRUE(bResult);
    EXPECT_EQ(ModeOf(m_cache), 0555u);

    std::set<std::string> left = Survivors(true);
    for (const auto& [key, node] : m_cacheBefore)
        if (key.find('/') == std::string::npos)
            left.insert(key);
    ExpectCleaned(left);
}

}  // namespace
