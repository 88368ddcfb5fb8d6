// The runtime's kernel file services on real temporary folders.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/zarvo_client_dlg.h"
#include "runtime/base/utf8.h"
#include "runtime/shell/fileapi.h"
#include "test_shell_support.h"

using namespace shelltest;

namespace {

// The parts of a find result that the tests compare, copied out because the next FindNextFileW
// call overwrites its buffer.
struct Listed {
    std::wstring name;
    DWORD attributes;
    std::uint64_t size;
    DWORD reserved0;
};

// Runs a whole listing and returns its entries in the order delivered. An empty result means that
// the search could not start; error is written in that case alone and keeps its old value
// otherwise.
std::vector<Listed> List(const std::wstring& pattern, DWORD* error = nullptr)
{
    std::vector<Listed> out;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return out;
    }
    // FindFirstFileW has already filled data with the first entry, so the body has to run once
    // before FindNextFileW is asked for more. The size arrives in two 32-bit halves that are
    // joined here.
    do {
        out.push_back({data.cFileName, data.dwFileAttributes,
                       (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, data.dwReserved0});
    } while (FindNextFileW(h, &data));
    // The error is read before FindClose, which might change it. It tells a listing that ran to
    // its end from one that broke off.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return out;
}

std::vector<std::wstring> Names(const std::vector<Listed>& listed)
{
    std::vector<std::wstring> names;
    for (const auto& l : listed)
        names.push_back(l.name);
    return names;
}

class FilesTest : public ::testing::Test {
protected:
    // Blocked paths are kept outside the fixture, so they would carry over into later tests. The
    // folder walk leaves one behind and relies on this call.
    void TearDown() override { rt::files::testing::ClearDeleteBlocked(); }
    TempDir tmp;
};

}  // namespace

// ---------------------------------------------------------------- names and paths

TEST(FilePaths, BackslashesBecomeSlashesAndEscapesBecomeBytes)
{
    // A backslash in the wide text is a separator and turns into a slash. A unit from 0xDC80 to
    // 0xDCFF, or 0xDC5C, stands for the single byte in its low half: 0xDCFF gives byte FF, and
    // 0xDC5C gives a real backslash inside a name.
    const struct {
        std::wstring wide;
        std::string native;
    } cases[] = {
        {L"F\\*.*", "F/*.*"},
        {L"/home/p\\Desktop\\Client.desktop", "/home/p/Desktop/Client.desktop"},
        {L"a/b\\c", "a/b/c"},
        {L"caf\u00e9\\\u4e2d", "caf\xc3\xa9/\xe4\xb8\xad"},
        {L"odd\xDC5Cname", "odd\\name"},
        {L"raw\xDCFF\xDC80", "raw\xff\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::files::NativePath(c.wide), c.native) << c.native;
}

TEST(FilePaths, EveryNativeNameRoundTrips)
{
    // POSIX file names are plain bytes, so a folder may hold names that are not valid UTF-8. They
    // must survive the way to wide text and back unchanged, or the file could be listed but not
    // opened or deleted.
    const std::string names[] = {
        "plain",       "with space",  "caf\xc3\xa9",    "back\\slash", "\xff\xfe",
        "\xc0\xaf",    // overlong '/'
        "\xed\xa0\x80",  // encoded surrogate
        "\xe2\x82",      // cut sequence
        "mixed\\\xff\xc3\xa9",
    };
    for (const std::string& n : names) {
        const std::wstring wide = rt::files::WideName(n);
        // A name must never look like a path once it is wide. The backslash in "back\\slash"
        // therefore comes out as the unit 0xDC5C, not as L'\\'.
        EXPECT_EQ(wide.find(L'\\'), std::wstring::npos) << n;
        EXPECT_EQ(wide.find(L'/'), std::wstring::npos) << n;
        EXPECT_EQ(rt::files::NativePath(wide), n);
    }
    // An escaped backslash does not count as a raw byte; a byte that is no valid UTF-8, such as
    // FF, does.
    EXPECT_FALSE(rt::files::HasRawBytes(rt::files::WideName("caf\xc3\xa9 back\\slash")));
    EXPECT_TRUE(rt::files::HasRawBytes(rt::files::WideName("a\xff")));
}

// The one UTF-8 decoder: what it takes, and what becomes U+FFFD (or, strict,
// fails the whole text).
TEST(Utf8Text, OnlyValidSequencesDecode)
{
    struct Case {
        const char* utf8;
        std::wstring wide;
        bool valid;
    } cases[] = {
        {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", L"caf\u00e9 \u4e2d \U0001F600", true},
        {"\xc0\xaf", L"\uFFFD\uFFFD", false},          // overlong '/'
        {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD", false},  // encoded surrogate
        {"\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // past U+10FFFF
        {"a\xe2\x82", L"a\uFFFD\uFFFD", false},          // cut sequence
        {"\xff", L"\uFFFD", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt::Utf8ToWide(c.utf8), c.wide) << c.utf8;
        // The output starts with old text to show that a failed strict decode empties it and does
        // not leave earlier content or a partial result.
        std::wstring strict = L"old";
        EXPECT_EQ(rt::Utf8ToWide(c.utf8, strict, true), c.valid) << c.utf8;
        EXPECT_EQ(strict, c.valid ? c.wide : std::wstring()) << c.utf8;
    }
}

// ---------------------------------------------------------------- module path

TEST(ModulePath, FullPathAndTruncation)
{
    char target[4096];
    const ssize_t n = ::readlink("/proc/self/exe", target, sizeof(target));
    ASSERT_GT(n, 0);
    // readlink does not terminate its result, so the string is built from the returned length.
    const std::wstring expected = rt::files::WideName(std::string(target, static_cast<std::size_t>(n)));
    const DWORD len = static_cast<DWORD>(expected.size());

    wchar_t buf[4096];
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 4096), len);
    EXPECT_EQ(std::wstring(buf), expected);

    // A buffer of size characters takes size - 1 characters and a terminator, and the call returns
    // size. Size 10 gives the first 9 characters; size 1 gives an empty string. Size len is still
    // too small, because the terminator needs one more place.
    for (DWORD size : {1u, 2u, 10u, len - 1, len}) {
        // Eight spare characters filled with '#' follow the size passed to the call, so a write
        // beyond it hits them and not foreign memory.
        std::wstring b(size + 8, L'#');
        // Clearing the error first makes sure that the code checked below was set by this call and
        // not by the round before.
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(nullptr, b.data(), size), size) << size;
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << size;
        EXPECT_EQ(std::wstring(b.c_str()), expected.substr(0, size - 1)) << size;
        EXPECT_EQ(b[size], L'#') << "wrote past the buffer, size " << size;
    }
    // One place more than the text is the smallest size that fits, and the returned length then
    // leaves the terminator out.
    std::wstring exact(len + 1, L'#');
    EXPECT_EQ(GetModuleFileNameW(nullptr, exact.data(), len + 1), len);
    EXPECT_EQ(std::wstring(exact.c_str()), expected);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 0), 0u);
}

// ---------------------------------------------------------------- listing

TEST_F(FilesTest, ListingGivesDotsFirstThenSortedEntriesWithAttributes)
{
    TempDir outside;
    fs::create_directory(tmp / "a");
    WriteText(tmp / "b.txt", "12345");
    WriteText(tmp / "C.DAT", "");
    WriteText(tmp / "ro", "x");
    ::chmod((tmp / "ro").c_str(), 0444);
    fs::create_directory_symlink(outside.path(), tmp / "link_to_dir");
    fs::create_symlink(tmp / "b.txt", tmp / "link_to_file");
    fs::create_symlink(tmp / "missing", tmp / "dangling");

    // "*.*" has to match names without a dot as well, such as "a" and "ro", and either kind of
    // slash may stand before the pattern.
    for (const wchar_t* pattern : {L"\\*.*", L"\\*", L"/*.*"}) {
        const auto listed = List(W(tmp.path()) + pattern);
        // After the two dot entries the order goes by character code, so the capital in C.DAT
        // (0x43) sorts before "a" (0x61).
        const std::vector<std::wstring> names = {L".",       L"..",          L"C.DAT",        L"a",  L"b.txt",
                                                 L"dangling", L"link_to_dir", L"link_to_file", L"ro"};
        // This must stop the test on a mismatch, because the loop below uses the position in the
        // listing as an index into expected.
        ASSERT_EQ(Names(listed), names) << pattern;
        const struct {
            DWORD attributes;
            std::uint64_t size;
        } expected[] = {
            {FILE_ATTRIBUTE_DIRECTORY, 0},     {FILE_ATTRIBUTE_DIRECTORY, 0},     {FILE_ATTRIBUTE_NORMAL, 0},
            {FILE_ATTRIBUTE_DIRECTORY, 0},
            {FILE_ATTRIBUTE_NORMAL, 5},
            {FILE_ATTRIBUTE_REPARSE_POINT, 0},
            // A link to a folder is a folder and a reparse point, as on Windows.
            {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0},
            {FILE_ATTRIBUTE_REPARSE_POINT, 0},
            {FILE_ATTRIBUTE_READONLY, 1},
        };
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].attributes, expected[i].attributes) << listed[i].name.c_str();
            EXPECT_EQ(listed[i].size, expected[i].size) << listed[i].name.c_str();
            // dwReserved0 carries the link tag for reparse points, whether the target is a folder,
            // a file or missing, and is 0 for the other entries.
            const bool link = (listed[i].attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            EXPECT_EQ(listed[i].reserved0, link ? IO_REPARSE_TAG_SYMLINK : 0u) << listed[i].name.c_str();
        }
    }
}

TEST_F(FilesTest, PatternsSelectEntries)
{
    for (const char* name : {"b.txt", "C.DAT", "ab.txt", "noext", "x.txt.bak"})
        WriteText(tmp / name, "");
    const struct {
        const wchar_t* pattern;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"*.txt", {L"ab.txt", L"b.txt"}},
        {L"?.txt", {L"b.txt"}},
        {L"*.dat", {L"C.DAT"}},
        {L"*o*", {L"noext"}},
        {L"x.*", {L"x.txt.bak"}},
        {L"noext", {L"noext"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(List(W(tmp.path()) + L"\\" + c.pattern)), c.names) << c.pattern;
}

TEST_F(FilesTest, ListingFailuresSayWhy)
{
    fs::create_directory(tmp / "empty");
    TempDir target;
    WriteText(target / "inside", "");
    fs::create_directory_symlink(target.path(), tmp / "linked");
    WriteText(tmp / "file", "");

    const struct {
        std::wstring pattern;
        DWORD error;
    } cases[] = {
        {W(tmp / "missing") + L"\\*.*", ERROR_PATH_NOT_FOUND},
        {W(tmp / "file") + L"\\*.*", ERROR_PATH_NOT_FOUND},
        {W(tmp / "linked") + L"\\*.*", ERROR_PATH_NOT_FOUND},  // a folder reached through a link is not listed
        {W(tmp / "empty") + L"\\*.txt", ERROR_FILE_NOT_FOUND},
        {W(tmp / "absent.txt"), ERROR_FILE_NOT_FOUND},
        {W(tmp / "C.DAT"), ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        EXPECT_TRUE(List(c.pattern, &error).empty()) << c.pattern.c_str();
        EXPECT_EQ(error, c.error) << c.pattern.c_str();
    }
    // An empty folder is no failure with "*.*", since the two dot entries match.
    EXPECT_EQ(Names(List(W(tmp / "empty") + L"\\*.*")), (std::vector<std::wstring>{L".", L".."}));

    WIN32_FIND_DATAW data;
    // An unknown handle value is refused with an error and not followed as a pointer.
    EXPECT_FALSE(FindNextFileW(reinterpret_cast<HANDLE>(0x1234), &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(FilesTest, EntriesDeletedDuringListingAreSkippedAndOthersStillCome)
{
    for (const char* name : {"1", "2", "3", "4"})
        WriteText(tmp / name, "");
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((W(tmp.path()) + L"\\*.*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Removed after the listing was opened but before the walk reaches it, so the name must not
    // turn up in seen.
    fs::remove(tmp / "3");
    std::vector<std::wstring> seen;
    do {
        // The name is copied because FindNextFileW reuses data for the next entry.
        const std::wstring name = data.cFileName;
        seen.push_back(name);
        // The dot entries name the folder itself and its parent, so a deleting walk has to pass
        // them over.
        if (name != L"." && name != L"..") {
            EXPECT_TRUE(DeleteFileW((W(tmp.path()) + L"\\" + name).c_str())) << name.c_str();
        }
    } while (FindNextFileW(h, &data));
    FindClose(h);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L".", L"..", L"1", L"2", L"4"}));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A folder of an open listing that is swapped for a link to the outside
// while the walk runs: every operation on one of its entries by path still
// happens in the folder that was listed, never behind the link.
TEST_F(FilesTest, OperationsInAListedFolderDoNotFollowALinkSwappedIn)
{
    struct Case {
        const char* name;
        // Receives the old path, which by then leads to the link.
        std::function<void(const std::wstring& a)> operation;  // a: the listed folder's path
        // Receives the renamed folder, where the effect is expected, and the link's target, which
        // must be unchanged.
        std::function<void(const fs::path& listed, const fs::path& outside)> check;
    };
    // Most operations use names that exist on both sides, so following the link would succeed and
    // be noticed by its effect. The entry called "listed" exists in the listed folder alone;
    // there, following the link would make the call fail.
    const Case cases[] = {
        {"DeleteFileW", [](const std::wstring& a) { EXPECT_TRUE(DeleteFileW((a + L"\\x").c_str())); },
         [](const fs::path& listed, const fs::path& outside) {
             EXPECT_FALSE(Exists(listed / "x"));
             EXPECT_EQ(ReadText(outside / "x"), "outside");
         }},
        {"SetFileAttributesW",
         [](const std::wstring& a) { EXPECT_TRUE(SetFileAttributesW((a + L"\\x").c_str(), FILE_ATTRIBUTE_NORMAL)); },
         [](const fs::path& listed, const fs::path& outside) {
             // Clearing read-only adds the owner's write bit, 0444 to 0644, while the file of the
             // same name behind the link keeps 0444.
             EXPECT_EQ(ModeOf(listed / "x"), 0644u);
             EXPECT_EQ(ModeOf(outside / "x"), 0444u);
         }},
        {"GetFileAttributesW",
         [](const std::wstring& a) { EXPECT_EQ(GetFileAttributesW((a + L"\\listed").c_str()), FILE_ATTRIBUTE_NORMAL); },
         [](const fs::path&, const fs::path&) {}},
        {"RemoveDirectoryW", [](const std::wstring& a) { EXPECT_TRUE(RemoveDirectoryW((a + L"\\empty").c_str())); },
         [](const fs::path& listed, const fs::path& outside) {
             EXPECT_FALSE(Exists(listed / "empty"));
             EXPECT_TRUE(fs::is_directory(outside / "empty"));
         }},
        {"FindFirstFileW",
         [](const std::wstring& a) {
             EXPECT_EQ(Names(List(a + L"\\sub\\*.*")), (std::vector<std::wstring>{L".", L"..", L"listed"}));
         },
         [](const fs::path&, const fs::path&) {}},
        {"CreateFileW",
         [](const std::wstring& a) {
             // TRUNCATE_EXISTING needs an existing file and empties it, so success together with
             // an empty "listed" in the moved folder shows which file was opened.
             HANDLE h = CreateFileW((a + L"\\listed").c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
             ASSERT_NE(h, INVALID_HANDLE_VALUE);
             CloseHandle(h);
         },
         [](const fs::path& listed, const fs::path& outside) {
             EXPECT_EQ(ReadText(listed / "listed"), "");
             EXPECT_FALSE(Exists(outside / "listed"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders in each round, because the operations delete or change their entries and
        // the swap uses up the path a.
        TempDir root;
        TempDir outside;
        const fs::path a = root / "a";
        fs::create_directories(a / "sub");
        fs::create_directories(a / "empty");
        WriteText(a / "x", "listed");
        WriteText(a / "sub" / "listed", "listed");
        WriteText(a / "listed", "listed");
        ::chmod((a / "x").c_str(), 0444);
        fs::create_directories(outside / "sub");
        fs::create_directories(outside / "empty");
        WriteText(outside / "x", "outside");
        WriteText(outside / "sub" / "outside-only", "outside");
        ::chmod((outside / "x").c_str(), 0444);

        WIN32_FIND_DATAW data;
        // Two nested listings are opened, as a recursive walk would hold them, and both stay open
        // until the operation and its checks are done.
        HANDLE top = FindFirstFileW((W(root.path()) + L"\\*.*").c_str(), &data);
        HANDLE inner = FindFirstFileW((W(a) + L"\\*.*").c_str(), &data);
        ASSERT_NE(top, INVALID_HANDLE_VALUE);
        ASSERT_NE(inner, INVALID_HANDLE_VALUE);
        const fs::path moved = root / "a-moved";
        // Renaming moves the folder away without ending the open listing; the link then takes over
        // the very path that the operation is given.
        fs::rename(a, moved);
        fs::create_directory_symlink(outside.path(), a);

        c.operation(W(a));
        c.check(moved, outside.path());
        EXPECT_EQ(ReadText(outside / "x"), "outside");
        FindClose(inner);
        FindClose(top);
    }
}

TEST_F(FilesTest, SizesAboveFourGigabytesUseTheHighWord)
{
    const fs::path big = tmp / "big";
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Growing the file by ftruncate sets the size without writing the data, so the test needs
        // next to no disk space.
        ASSERT_EQ(::ftruncate(fd, (5LL << 30) + 7), 0);  // sparse
        ::close(fd);
    }
    const auto listed = List(W(big));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].size, (5ULL << 30) + 7);

    HANDLE f = CreateFileW(W(big).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD high = 0;
    // 5 GiB + 7 is one full 4 GiB plus 1 GiB + 7: the high word is 1 and the low word 2^30 + 7.
    EXPECT_EQ(GetFileSize(f, &high), static_cast<DWORD>((1u << 30) + 7));
    EXPECT_EQ(high, 1u);
    CloseHandle(f);
}

// ---------------------------------------------------------------- attributes

TEST_F(FilesTest, AttributesNeverFollowLinks)
{
    TempDir outside;
    WriteText(tmp / "rw", "");
    WriteText(tmp / "ro", "");
    ::chmod((tmp / "ro").c_str(), 0444);
    fs::create_directory(tmp / "dir");
    fs::create_directory(tmp / "rodir");
    ::chmod((tmp / "rodir").c_str(), 0555);
    fs::create_directory_symlink(outside.path(), tmp / "dirlink");
    fs::create_symlink(tmp / "ro", tmp / "filelink");
    fs::create_symlink(tmp / "nothing", tmp / "dangling");

    // The values describe the entry itself. "filelink" points to a read-only file but does not
    // report FILE_ATTRIBUTE_READONLY, and a dangling link is still found. "dirlink" adds the
    // directory flag because its target is a folder.
    const struct {
        const char* name;
        DWORD attributes;
    } cases[] = {
        {"rw", FILE_ATTRIBUTE_NORMAL},
        {"ro", FILE_ATTRIBUTE_READONLY},
        {"dir", FILE_ATTRIBUTE_DIRECTORY},
        {"rodir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY},
        {"dirlink", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
        {"filelink", FILE_ATTRIBUTE_REPARSE_POINT},
        {"dangling", FILE_ATTRIBUTE_REPARSE_POINT},
    };
    for (const auto& c : cases) {
        const std::wstring path = W(tmp.path()) + L"\\" + rt::files::WideName(c.name);
        EXPECT_EQ(GetFileAttributesW(path.c_str()), c.attributes) << c.name;
    }

    EXPECT_EQ(GetFileAttributesW(W(tmp / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A path that goes on below a plain file reports a bad path, not a missing file.
    EXPECT_EQ(GetFileAttributesW(W(tmp / "rw" / "below").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, SetAttributesChangesOnlyWriteBits)
{
    const struct {
        bool directory;
        unsigned before;
        DWORD attributes;
        unsigned after;
    } cases[] = {
        {false, 0644, FILE_ATTRIBUTE_READONLY, 0444},
        {false, 0666, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL, 0444},
        {false, 0444, FILE_ATTRIBUTE_NORMAL, 0644},
        {false, 0400, 0, 0600},
        {false, 0755, FILE_ATTRIBUTE_NORMAL, 0755},
        {true, 0555, FILE_ATTRIBUTE_DIRECTORY, 0755},
        {true, 0755, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, 0555},
    };
    int i = 0;
    for (const auto& c : cases) {
        const fs::path p = tmp / std::to_string(i++);
        // The mode is set by chmod after creation, so the starting value does not depend on the
        // process's umask.
        if (c.directory)
            fs::create_directory(p);
        else
            WriteText(p, "");
        ::chmod(p.c_str(), c.before);
        EXPECT_TRUE(SetFileAttributesW(W(p).c_str(), c.attributes));
        EXPECT_EQ(ModeOf(p), c.after) << std::oct << c.before << " with " << c.attributes;
    }
    EXPECT_FALSE(SetFileAttributesW(W(tmp / "missing").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, SetAttributesOnALinkLeavesTheTargetAlone)
{
    WriteText(tmp / "ro", "");
    ::chmod((tmp / "ro").c_str(), 0444);
    WriteText(tmp / "rw", "");
    ::chmod((tmp / "rw").c_str(), 0644);
    fs::create_symlink(tmp / "ro", tmp / "to_ro");
    fs::create_symlink(tmp / "rw", tmp / "to_rw");

    // Both calls report success yet change no mode. The values are chosen so that following the
    // link would show: to_ro would turn 0444 into 0644, and to_rw would turn 0644 into 0444.
    EXPECT_TRUE(SetFileAttributesW(W(tmp / "to_ro").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(SetFileAttributesW(W(tmp / "to_rw").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ModeOf(tmp / "ro"), 0444u);
    EXPECT_EQ(ModeOf(tmp / "rw"), 0644u);
}

// ---------------------------------------------------------------- deletion

TEST_F(FilesTest, DeleteFileRemovesFilesAndLinksOnly)
{
    TempDir outside;
    WriteText(outside / "keep", "k");
    WriteText(tmp / "file", "");
    WriteText(tmp / "ro", "");
    ::chmod((tmp / "ro").c_str(), 0444);
    fs::create_directory_symlink(outside.path(), tmp / "dirlink");
    fs::create_symlink(outside / "keep", tmp / "filelink");
    fs::create_directory(tmp / "dir");

    // A link is removed as an entry of its own, even when it points to a folder, and the read-only
    // mode of a file does not prevent its deletion.
    for (const char* name : {"file", "ro", "dirlink", "filelink"}) {
        EXPECT_TRUE(DeleteFileW((W(tmp.path()) + L"\\" + rt::files::WideName(name)).c_str())) << name;
        EXPECT_FALSE(Exists(tmp / name)) << name;
    }
    EXPECT_EQ(ReadText(outside / "keep"), "k");

    // A real folder is refused with an access error and stays; removing folders is left to
    // RemoveDirectoryW.
    EXPECT_FALSE(DeleteFileW(W(tmp / "dir").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(tmp / "dir"));
    EXPECT_FALSE(DeleteFileW(W(tmp / "missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, BlockedFileStaysUntilUnblocked)
{
    fs::create_directory(tmp / "sub");
    WriteText(tmp / "sub" / "held", "");
    // Blocked by one spelling of the path, deleted through another.
    rt::files::testing::SetDeleteBlocked(W(tmp.path()) + L"\\sub\\held", true);
    // The block has to hold for the file, not for the text of its path: "/sub/./held" and
    // "\\sub\\held" mean the same entry.
    EXPECT_FALSE(DeleteFileW((W(tmp.path()) + L"/sub/./held").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(Exists(tmp / "sub" / "held"));
    rt::files::testing::SetDeleteBlocked(W(tmp / "sub" / "held"), false);
    EXPECT_TRUE(DeleteFileW((W(tmp.path()) + L"\\sub\\held").c_str()));
}

TEST_F(FilesTest, ReadOnlyFolderKeepsItsEntries)
{
    fs::create_directory(tmp / "locked");
    WriteText(tmp / "locked" / "f", "");
    ::chmod((tmp / "locked").c_str(), 0555);
    // A privileged user may write to a folder of mode 0555, and the deletion would then succeed.
    // The check therefore runs where Effective reports that permissions bind, and is skipped
    // elsewhere.
    ScopedObeyPermissions obey;
    if (!ScopedObeyPermissions::Effective(tmp.path()))
        GTEST_SKIP() << "this thread cannot be made to obey permissions";
    EXPECT_FALSE(DeleteFileW(W(tmp / "locked" / "f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Exists(tmp / "locked" / "f"));
}

TEST_F(FilesTest, RemoveDirectoryOnlyRemovesEmptyFolders)
{
    TempDir outside;
    fs::create_directory(tmp / "empty");
    fs::create_directory(tmp / "full");
    WriteText(tmp / "full" / "x", "");
    fs::create_directory_symlink(outside.path(), tmp / "link");
    WriteText(tmp / "file", "");

    EXPECT_TRUE(RemoveDirectoryW(W(tmp / "empty").c_str()));
    EXPECT_FALSE(Exists(tmp / "empty"));
    EXPECT_FALSE(RemoveDirectoryW(W(tmp / "full").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // A link to a folder is refused even though the folder behind it is empty; both the link and
    // its target remain.
    EXPECT_FALSE(RemoveDirectoryW(W(tmp / "link").c_str()));
    EXPECT_TRUE(fs::is_symlink(tmp / "link"));
    EXPECT_TRUE(fs::is_directory(outside.path()));
    EXPECT_FALSE(RemoveDirectoryW(W(tmp / "file").c_str()));
    EXPECT_FALSE(RemoveDirectoryW(W(tmp / "missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A whole walk over awkward entries: links to the outside, read-only files
// and folders, names that are not UTF-8 or hold a backslash, a held file.
TEST_F(FilesTest, FolderWalkEmptiesEverythingButHeldFilesAndNeverLeavesTheFolder)
{
    TempDir outside;
    WriteText(outside / "precious", "p");
    fs::create_directory(outside / "sub");
    WriteText(outside / "sub" / "deep", "d");

    const fs::path root = tmp / "cache";
    fs::create_directories(root / "a" / "b");
    WriteText(root / "a" / "b" / "f", "");
    WriteText(root / "ro", "");
    ::chmod((root / "ro").c_str(), 0444);
    fs::create_directory(root / "rodir");
    // The inner file is written before the folder becomes read-only, since an ordinary user could
    // not create it afterwards.
    WriteText(root / "rodir" / "inner", "");
    ::chmod((root / "rodir").c_str(), 0555);
    fs::create_directory_symlink(outside.path(), root / "escape");
    fs::create_symlink(outside / "precious", root / "precious_link");
    fs::create_directory(root / "we\\ird");
    WriteText(root / "we\\ird" / "x", "");
    WriteText(root / "raw\xff\xfe", "");
    WriteText(root / "..\\..\\precious", "");  // one name, not a path up
    fs::create_directory(root / "held_here");
    WriteText(root / "held_here" / "held", "");
    WriteText(root / "held_here" / "free", "");
    // A held file cannot go, so the folder around it cannot go either, while its neighbour "free"
    // still has to.
    rt::files::testing::SetDeleteBlocked(W(root / "held_here" / "held"), true);

    {
        // Obeying permissions makes "rodir" a real obstacle: its inner file can be removed only
        // once the folder is writable again.
        ScopedObeyPermissions obey;
        CZarvoClientDlg::DeleteFolderContents(CString(W(root)), TRUE, FALSE);
    }

    std::vector<std::string> left;
    // The iterator does not enter links to folders by default, so a link left behind would appear
    // as one entry and not as the contents of the outside folder.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        left.push_back(fs::relative(it->path(), root).string());
    // Directory order is not fixed, so the paths are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"held_here", "held_here/held"}));
    EXPECT_EQ(ReadText(outside / "precious"), "p");
    EXPECT_EQ(ReadText(outside / "sub" / "deep"), "d");
    EXPECT_TRUE(fs::is_directory(root));
}

// ---------------------------------------------------------------- file handles

TEST_F(FilesTest, WritingZerosPastAHeaderKeepsSizeAndHeader)
{
    // The sizes probe the edges of the chunk loop after a 64-byte header: 0, 1, 10000 and 20001
    // bytes remain. 10000 is not more than 10000, so one final write takes it all; 20001 needs two
    // full chunks and a last byte.
    for (DWORD size : {64u, 65u, 10064u, 20065u}) {
        const fs::path p = tmp / ("index" + std::to_string(size));
        // A filler other than zero makes it visible which bytes were overwritten and whether the
        // header was touched.
        WriteText(p, std::string(size, '\xAB'));
        HANDLE f = CreateFileW((W(tmp.path()) + L"\\" + W(p.filename())).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetFileSize(f, nullptr), size);
        EXPECT_EQ(SetFilePointer(f, 64, nullptr, FILE_BEGIN), 64u);
        const std::string zeros(10000, '\0');
        DWORD left = size - 64, written = 0;
        while (left > 10000) {
            EXPECT_TRUE(WriteFile(f, zeros.data(), 10000, &written, nullptr));
            EXPECT_EQ(written, 10000u);
            left -= 10000;
        }
        // With size 64 nothing is left; a write of zero bytes must succeed, report 0 and leave the
        // size alone.
        EXPECT_TRUE(WriteFile(f, zeros.data(), left, &written, nullptr));
        EXPECT_EQ(written, left);
        EXPECT_TRUE(CloseHandle(f));
        EXPECT_EQ(ReadText(p), std::string(64, '\xAB') + std::string(size - 64, '\0')) << size;
    }
}

TEST_F(FilesTest, CreateFileDispositions)
{
    const std::wstring path = W(tmp / "f");
    // The lambda varies just access and disposition; the steps below share one file and build on
    // what the earlier ones left in it.
    auto open = [&](DWORD access, DWORD disposition) {
        return CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    EXPECT_EQ(open(GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE f = open(GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(f, "hello", 5, &n, nullptr));
    CloseHandle(f);

    EXPECT_EQ(open(GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    f = open(GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS sets this code although the call succeeds; it is how a caller learns that the
    // file was already there.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    char buf[16] = {};
    EXPECT_TRUE(ReadFile(f, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "hello");
    // Reading at the end of the file is a success with 0 bytes, not an error.
    EXPECT_TRUE(ReadFile(f, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(n, 0u);
    // Five bytes minus 2 gives position 3. The two-byte read then ends at 5, so going back by 1
    // lands on 4.
    EXPECT_EQ(SetFilePointer(f, -2, nullptr, FILE_END), 3u);
    EXPECT_TRUE(ReadFile(f, buf, 2, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "lo");
    EXPECT_EQ(SetFilePointer(f, -1, nullptr, FILE_CURRENT), 4u);
    EXPECT_EQ(SetFilePointer(f, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // With a high word the distance is 64 bits wide. The return value holds the low half, 2, and
    // high receives the upper half, 1. Seeking beyond the five bytes is allowed.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(f, 2, &high, FILE_BEGIN), 2u);  // 4 GiB + 2
    EXPECT_EQ(high, 1);
    CloseHandle(f);

    f = open(GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // CREATE_ALWAYS keeps the existing file but cuts it to nothing, so "hello" is gone.
    EXPECT_EQ(GetFileSize(f, nullptr), 0u);
    EXPECT_TRUE(CloseHandle(f));
    // A handle that was closed is recognised as invalid, both by a second close and by a size
    // query.
    EXPECT_FALSE(CloseHandle(f));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetFileSize(f, nullptr), INVALID_FILE_SIZE);
}

TEST_F(FilesTest, CreateFileRefusesLinksFoldersAndPipes)
{
    TempDir outside;
    WriteText(outside / "victim", "precious");
    fs::create_symlink(outside / "victim", tmp / "link");
    fs::create_directory(tmp / "dir");
    // Opening a pipe for writing normally waits until a reader appears, and there is none here, so
    // the call has to fail without blocking.
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);

    for (const char* name : {"link", "dir", "pipe"}) {
        // The dispositions include two that empty a file, CREATE_ALWAYS and TRUNCATE_EXISTING; if
        // the link were followed, the content of "victim" would be lost.
        for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
            HANDLE f = CreateFileW(W(tmp / name).c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_EQ(f, INVALID_HANDLE_VALUE) << name << " " << disposition;
            // Reached just when the expectation above has failed; closing the handle keeps it from
            // affecting the rounds that follow.
            if (f != INVALID_HANDLE_VALUE)
                CloseHandle(f);
        }
    }
    EXPECT_EQ(ReadText(outside / "victim"), "precious");
}
