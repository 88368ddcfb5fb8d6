// The desktop shortcut: its name and place, replacing an older one, failures
// that leave nothing behind, and an Exec line that gives back the exact path.
#include <glib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/desktop_shortcut.h"
#include "runtime/shell/objbase.h"
#include "runtime/shell/shelllink.h"
#include "test_shell_support.h"

using namespace shelltest;

namespace {

// Keeps OLE initialised on the current thread for as long as the object lives, pairing each
// OleInitialize with one OleUninitialize.
class OleScope {
public:
    OleScope() { EXPECT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    ~OleScope() { OleUninitialize(); }
};

// A desktop entry as GLib reads it: the Name and the Exec line split into
// arguments the way a desktop launches it ("%%" is a literal '%').
struct EntryByGLib {
    // Stays false when GLib cannot parse the file, and the other fields are then empty. A file
    // that loads but lacks a key gives "<missing>" for that key instead.
    bool loaded = false;
    std::string name;
    std::string comment;
    std::vector<std::string> exec;
};

// Undoes the layers of an Exec value from the outside in: GLib removes the key-file escapes, the
// loop halves doubled percent signs, and the shell parser strips quotes and backslashes. Changing
// that order would alter paths that contain several special characters.
EntryByGLib ReadEntry(const fs::path& path)
{
    EntryByGLib entry;
    GKeyFile* kf = g_key_file_new();
    if (g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        entry.loaded = true;
        auto text = [kf](const char* key) {
            // The returned string belongs to the caller and is null for a missing key; g_free
            // accepts null, so both cases share one path.
            gchar* value = g_key_file_get_string(kf, "Desktop Entry", key, nullptr);
            std::string s = value ? value : "<missing>";
            g_free(value);
            return s;
        };
        entry.name = text("Name");
        entry.comment = text("Comment");
        std::string exec;
        const std::string raw = text("Exec");
        // Copies the first '%' of a pair and steps over the second, so "100%%/%%f" becomes
        // "100%/%f" and "%%%%" becomes "%%".
        for (std::size_t i = 0; i < raw.size(); ++i) {
            exec += raw[i];
            if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] == '%')
                ++i;
        }
        gchar** argv = nullptr;
        // Splits by shell quoting rules but expands neither variables nor backticks. A path with
        // an unquoted space would come back as two arguments, and unbalanced quotes leave exec
        // empty, so comparing with a one-element vector also checks the quoting.
        if (g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) {
            for (gchar** a = argv; *a; ++a)
                entry.exec.emplace_back(*a);
            g_strfreev(argv);
        }
    }
    g_key_file_free(kf);
    return entry;
}

// Every file below the folder, as paths relative to it.
std::vector<std::string> FilesBelow(const fs::path& folder)
{
    std::vector<std::string> files;
    // The folder must exist, since this iterator throws when it cannot open it. Directories are
    // skipped, so a desktop holding only an empty sub-folder counts as having nothing written.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory())
            files.push_back(fs::relative(e.path(), folder).string());
    // Directory iteration has no defined order; sorting lets the tests compare whole vectors.
    std::sort(files.begin(), files.end());
    return files;
}

// Member order matters here: the later members are built from m_tmp, and destruction runs in
// reverse, so OLE is closed first and the temporary folder goes last.
class DesktopShortcutTest : public ::testing::Test {
protected:
    TempDir m_tmp;
    fs::path m_desktop = m_tmp / "home/Desktop";
    // Points the home folder into the temporary tree, so the tests write to home/Desktop there and
    // not to the real desktop of whoever runs them.
    ScopedEnv m_home{"HOME", (m_tmp / "home").string()};
    // Nothing creates this folder, so no user-dirs.dirs file from the real account can name a
    // different desktop folder.
    ScopedEnv m_config{"XDG_CONFIG_HOME", (m_tmp / "config").string()};
    OleScope m_ole;

    void SetUp() override { fs::create_directories(m_desktop); }
};

struct NameCase {
    const char* name;
    std::wstring modulePath;
    const char* subfolder;           // made on the desktop first, or nullptr
    std::optional<std::string> link;  // expected file below the desktop; nullopt: nothing
};

TEST_F(DesktopShortcutTest, NameAndPlaceFollowTheExecutablesName)
{
    // The name starts after the last backslash, or after the last slash when there is no
    // backslash, and loses only its final extension. So "/opt/games\\sub/Client.exe" yields
    // "sub/Client", which lands inside the folder "sub", and "my.game.client.exe" yields
    // "my.game.client".
    const NameCase cases[] = {
        {"extension dropped", L"/opt/games/Client.exe", nullptr, "Client.desktop"},
        {"only the last extension dropped", L"/opt/games/my.game.client.exe", nullptr, "my.game.client.desktop"},
        {"no full stop keeps the whole name", L"/opt/games/Client", nullptr, "Client.desktop"},
        {"full stops in folders play no part", L"/opt/my.games/v1.2/Client", nullptr, "Client.desktop"},
        {"split at a backslash", L"/opt/my.games\\Client.exe", nullptr, "Client.desktop"},
        {"the desktop way of writing it", L"D:\\Games\\Client.exe", nullptr, "Client.desktop"},
        {"slash after the last backslash stays in the name", L"/opt/games\\sub/Client.exe", "sub",
         "sub/Client.desktop"},
        {"missing sub-folder: nothing written", L"/opt/games\\nosuch/Client.exe", nullptr, std::nullopt},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty desktop, otherwise the previous case's entry would be
        // counted in the file list.
        fs::remove_all(m_desktop);
        fs::create_directories(m_desktop);
        if (c.subfolder)
            fs::create_directories(m_desktop / c.subfolder);

        CreateDesktopShortcutFor(c.modulePath.c_str());

        const std::vector<std::string> files = FilesBelow(m_desktop);
        if (!c.link) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        // Comparing the full list also shows that no temporary file or second entry is left beside
        // the shortcut.
        ASSERT_EQ(files, std::vector<std::string>{*c.link});
        const EntryByGLib entry = ReadEntry(m_desktop / *c.link);
        ASSERT_TRUE(entry.loaded);
        EXPECT_EQ(entry.exec, std::vector<std::string>{rt::files::NativePath(c.modulePath)});
        // The key has to be present and empty; a missing one would read as "<missing>".
        EXPECT_EQ(entry.comment, "");
        EXPECT_EQ(ModeOf(m_desktop / *c.link) & 0111u, 0111u) << "desktops launch only entries with the run bit";
    }
}

TEST(DesktopShortcutPaths, FileNameAndFolderSplitAtTheLastSeparator)
{
    // A backslash takes precedence even when a slash follows it:
    // "/home/player\\Desktop/Client.desktop" splits into "/home/player" and
    // "Desktop/Client.desktop". The separator belongs to neither part, so "/Client" has an empty
    // folder, and a path without a separator is all file name.
    const struct {
        const wchar_t* path;
        const wchar_t* fileName;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\Users\\player\\Desktop\\Client.lnk", L"Client.lnk", L"C:\\Users\\player\\Desktop"},
        {L"/home/player/Desktop/Client.desktop", L"Client.desktop", L"/home/player/Desktop"},
        {L"/home/player\\Desktop/Client.desktop", L"Desktop/Client.desktop", L"/home/player"},
        {L"Client.exe", L"Client.exe", L""},
        {L"Desktop\\", L"", L"Desktop"},
        {L"/Client", L"Client", L""},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(GetPathFileName(c.path).str(), c.fileName);
        EXPECT_EQ(GetPathFolder(c.path).str(), c.folder);
    }
}

TEST_F(DesktopShortcutTest, ExistingEntryIsReplaced)
{
    const fs::path link = m_desktop / "Client.desktop";
    // The old entry gets a different target and, next, mode 0600, so neither the Exec line nor the
    // 0755 checked at the end can be left over from it.
    WriteText(link, "[Desktop Entry]\nType=Application\nName=Old\nExec=/old/target\n");
    ::chmod(link.c_str(), 0600);

    CreateDesktopShortcutFor(L"/opt/games/Client.exe");

    EXPECT_EQ(FilesBelow(m_desktop), std::vector<std::string>{"Client.desktop"});
    const EntryByGLib entry = ReadEntry(link);
    EXPECT_EQ(entry.exec, std::vector<std::string>{"/opt/games/Client.exe"});
    EXPECT_EQ(entry.name, "Client");
    EXPECT_EQ(ModeOf(link), 0755u);
}

TEST_F(DesktopShortcutTest, FailuresLeaveTheDesktopAsItWas)
{
    // No desktop folder at all.
    fs::remove_all(m_desktop);
    CreateDesktopShortcutFor(L"/opt/games/Client.exe");
    // The missing folder must not be created as a side effect.
    EXPECT_FALSE(Exists(m_desktop));

    // A desktop the user may not write to.
    fs::create_directories(m_desktop);
    WriteText(m_desktop / "Other.desktop", "keep");
    ::chmod(m_desktop.c_str(), 0555);
    {
        // Mode bits do not stop a privileged thread, for which the 0555 folder would still be
        // writable and the failure under test would not happen. The test is skipped where that
        // cannot be arranged.
        ScopedObeyPermissions obey;
        if (!ScopedObeyPermissions::Effective(m_tmp.path()))
            GTEST_SKIP() << "this thread passes every permission check";
        CreateDesktopShortcutFor(L"/opt/games/Client.exe");
    }
    ::chmod(m_desktop.c_str(), 0755);
    EXPECT_EQ(FilesBelow(m_desktop), std::vector<std::string>{"Other.desktop"});
    EXPECT_EQ(ReadText(m_desktop / "Other.desktop"), "keep");
}

// Uses no fixture because the fixture would initialise OLE. The desktop folder exists and is
// writable, which leaves the absence of COM as the reason for an empty result.
TEST(DesktopShortcutCom, WithoutComNothingIsWritten)
{
    TempDir tmp;
    ScopedEnv home{"HOME", tmp.path().string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").string()};
    fs::create_directories(tmp / "Desktop");
    CreateDesktopShortcutFor(L"/opt/games/Client.exe");
    EXPECT_TRUE(FilesBelow(tmp / "Desktop").empty());
}

TEST_F(DesktopShortcutTest, ExecGivesBackTheExactPath)
{
    // The characters here are special to shell quoting, to key files or to Exec field codes. For
    // example, a quoted "/opt/100%%/%%f %%u/Client.exe" in the entry reads back through ReadEntry
    // as the single argument "/opt/100%/%f %u/Client.exe".
    const struct {
        const char* name;
        // A plain backslash in this path would act as a separator. The case with one inside a
        // folder name therefore uses the unit 0xDC5C, which is 0xDC00 plus 0x5C, the code of the
        // backslash.
        std::wstring modulePath;
        const char* link;
    } cases[] = {
        {"spaces", L"/opt/My Games/Lumo Client.exe", "Lumo Client.desktop"},
        {"double quotes", L"/opt/say \"hi\"/Client.exe", "Client.desktop"},
        {"single quote", L"/opt/it's/Client.exe", "Client.desktop"},
        {"percent signs", L"/opt/100%/%f %u/Client.exe", "Client.desktop"},
        {"dollar and backtick", L"/opt/$HOME/`id`/Client.exe", "Client.desktop"},
        {"a backslash inside a folder name", std::wstring(L"/opt/a") + wchar_t(0xDC5C) + L"b/Client.exe",
         "Client.desktop"},
        {"semicolon and hash", L"/opt/a;b#c/Client.exe", "Client.desktop"},
        {"non-ASCII", L"/opt/\u00fcber/\u6e38\u620f.exe", "\u6e38\u620f.desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_desktop);
        fs::create_directories(m_desktop);

        CreateDesktopShortcutFor(c.modulePath.c_str());

        ASSERT_EQ(FilesBelow(m_desktop), std::vector<std::string>{c.link});
        const EntryByGLib entry = ReadEntry(m_desktop / c.link);
        ASSERT_TRUE(entry.loaded);
        EXPECT_EQ(entry.exec, std::vector<std::string>{rt::files::NativePath(c.modulePath)});
    }
}

TEST_F(DesktopShortcutTest, PathWithALineBreakIsNotWritten)
{
    // A key file holds one entry per line, so a raw break would end the Exec value early. Breaks
    // in the folder, in the file name and as a carriage return are each tried. The desktop needs
    // no clearing between cases because each must leave it empty.
    for (const wchar_t* modulePath : {L"/opt/a\nb/Client.exe", L"/opt/games/Cli\nent.exe", L"/opt/a\rb/Client.exe"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(modulePath)));
        CreateDesktopShortcutFor(modulePath);
        EXPECT_TRUE(FilesBelow(m_desktop).empty());
    }
}

TEST_F(DesktopShortcutTest, RunningProgramGetsAShortcutNamedAfterItself)
{
    char self[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string fileName = fs::path(self).filename().string();
    // Follows the naming rule above: "tests.bin" gives "tests", while a name without a full stop
    // is kept whole.
    const std::string stem = fileName.rfind('.') == std::string::npos ? fileName : fileName.substr(0, fileName.rfind('.'));

    CreateDesktopShortcut();

    ASSERT_EQ(FilesBelow(m_desktop), std::vector<std::string>{stem + ".desktop"});
    EXPECT_EQ(ReadEntry(m_desktop / (stem + ".desktop")).exec, std::vector<std::string>{self});
}

// A link object that records what the shortcut code does with it.
class FakeLink final : public IShellLinkW, public IPersistFile {
public:
    // A failure code set here refuses only IPersistFile; other interfaces are still answered.
    HRESULT queryResult = S_OK;
    HRESULT saveResult = S_OK;
    // The marker tells a setter that was never called from one called with an empty string, which
    // is what the description is expected to be.
    std::wstring target = L"<unset>";
    std::wstring description = L"<unset>";
    std::wstring savedTo;
    BOOL remembered = FALSE;
    // Starts with the one reference that CreateShortcut takes over and must release.
    int refs = 1;

    // Each base carries its own IUnknown, so the casts are needed to hand out the right pointer.
    // IUnknown is always answered through IShellLinkW, which keeps the object's identity the same
    // for every query.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (FAILED(queryResult) && iid == IID_IPersistFile)
            return queryResult;
        if (iid == IID_IPersistFile)
            *object = static_cast<IPersistFile*>(this);
        else if (iid == IID_IShellLinkW || iid == IID_IUnknown)
            *object = static_cast<IShellLinkW*>(this);
        else
            return E_NOINTERFACE;
        ++refs;
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Does not delete at zero: the fake lives on the test's stack, and the count is read
    // afterwards.
    ULONG Release() override { return static_cast<ULONG>(--refs); }

    HRESULT GetPath(LPWSTR, int, WIN32_FIND_DATAW*, DWORD) override { return E_NOTIMPL; }
    HRESULT SetPath(LPCWSTR file) override { target = file; return S_OK; }
    HRESULT GetDescription(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT SetDescription(LPCWSTR name) override { description = name; return S_OK; }
    HRESULT GetWorkingDirectory(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT SetWorkingDirectory(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT GetShowCmd(int*) override { return E_NOTIMPL; }
    HRESULT SetShowCmd(int) override { return E_NOTIMPL; }
    HRESULT Resolve(HWND, DWORD) override { return E_NOTIMPL; }

    HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT Save(LPCWSTR fileName, BOOL remember) override
    {
        // Recorded before the result is returned, so a save that fails still shows where it was
        // aimed.
        savedTo = fileName ? fileName : L"<null>";
        remembered = remember;
        return saveResult;
    }
    HRESULT SaveCompleted(LPCWSTR) override { return S_OK; }
    HRESULT GetCurFile(LPWSTR*) override { return E_NOTIMPL; }
};

TEST(DesktopShortcutLink, ResultIsThatOfTheLastStepAndTheLinkIsAlwaysReleased)
{
    const HRESULT diskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    const struct {
        const char* name;
        HRESULT queryResult;
        HRESULT saveResult;
        HRESULT expected;
        // Tells whether Save was called, not whether it succeeded; it is true in the failing-save
        // row as well.
        bool saved;
    } cases[] = {
        {"saved", S_OK, S_OK, S_OK, true},
        {"save fails", S_OK, diskFull, diskFull, true},
        {"no persist interface", E_NOINTERFACE, S_OK, E_NOINTERFACE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink link;
        link.queryResult = c.queryResult;
        link.saveResult = c.saveResult;
        EXPECT_EQ(CreateShortcut(&link, L"/opt/games/Client.exe", L"/home/p/Desktop\\Client.desktop"), c.expected);
        // With the persist interface the count goes from 1 to 2 and back to 0 after two releases;
        // when the query is refused, it goes from 1 straight to 0.
        EXPECT_EQ(link.refs, 0) << "the link and every interface taken from it are released";
        // Checked for every row, because the target and description are set even when the persist
        // interface is refused.
        EXPECT_EQ(link.target, L"/opt/games/Client.exe");
        EXPECT_EQ(link.description, L"");
        if (c.saved) {
            EXPECT_EQ(link.savedTo, L"/home/p/Desktop\\Client.desktop");
            EXPECT_EQ(link.remembered, TRUE);
        } else {
            EXPECT_EQ(link.savedTo, L"");
        }
    }
}

}  // namespace
