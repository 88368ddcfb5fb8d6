// Special folders, profile folders and opening addresses, with $HOME and
// $XDG_* pointed at temporary folders.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/base/utf8.h"
#include "runtime/drivers/null/null_driver.h"
#include "runtime/shell/program.h"
#include "runtime/shell/shellapi.h"
#include "test_shell_support.h"

using namespace shelltest;

namespace {

// A home of its own, with every base directory variable unset.
class ShellFoldersTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the variables are put back before this folder is
    // removed. It also has to stay above home, whose initialiser reads it.
    TempDir tmp;
    fs::path home = tmp / "home";
    // Optional because ScopedEnv has no default constructor and cannot be copied. SetUp builds
    // each one in place, and the old value comes back when the fixture is destroyed.
    std::optional<ScopedEnv> envHome, envConfig, envCache, envData;

    void SetUp() override
    {
        // Has to exist first, because the tests add single folders such as Desktop with
        // create_directory, which makes one level only.
        fs::create_directory(home);
        envHome.emplace("HOME", home.string());
        // nullopt removes the variable rather than emptying it, so settings of the account running
        // the tests cannot move the expected folders.
        envConfig.emplace("XDG_CONFIG_HOME", std::nullopt);
        envCache.emplace("XDG_CACHE_HOME", std::nullopt);
        envData.emplace("XDG_DATA_HOME", std::nullopt);
    }

    // The desktop folder as SHGetFolderPathW gives it, or nullopt on failure.
    static std::optional<std::wstring> Desktop(HRESULT* result = nullptr)
    {
        wchar_t buf[MAX_PATH];
        // A mark other than the terminator, so that the check on failure proves the call itself
        // wrote an empty string.
        buf[0] = L'#';
        const HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, buf);
        // Stored before the failure check, so the caller gets the code on both paths.
        if (result)
            *result = hr;
        if (FAILED(hr)) {
            EXPECT_EQ(buf[0], L'\0');
            return std::nullopt;
        }
        return std::wstring(buf);
    }
};

}  // namespace

TEST_F(ShellFoldersTest, DesktopFollowsUserDirsFile)
{
    // Lies beside home, not below it, so an answer built by putting home in front would not match.
    const std::string abs = (tmp / "elsewhere" / "desk").string();
    const struct {
        const char* what;
        std::optional<std::string> userDirs;  // contents of user-dirs.dirs, or no file
        std::optional<std::string> desktop;   // expected, relative to home unless absolute
    } cases[] = {
        {"no file", std::nullopt, "Desktop"},
        {"translated", "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         "Schreibtisch"},
        {"absolute", "XDG_DESKTOP_DIR=\"" + abs + "\"\n", abs},
        {"escaped quote and spaces", "  XDG_DESKTOP_DIR = \"$HOME/My \\\"Desk\\\"\"\n", "My \"Desk\""},
        {"trailing slashes", "XDG_DESKTOP_DIR=\"$HOME/Desk//\"\n", "Desk"},
        {"last line wins", "XDG_DESKTOP_DIR=\"$HOME/First\"\nXDG_DESKTOP_DIR=\"$HOME/Second\"\n", "Second"},
        {"relative value ignored", "XDG_DESKTOP_DIR=\"Desk\"\n", "Desktop"},
        {"other variable ignored", "XDG_DESKTOP_DIR=\"$HOMEX/Desk\"\n", "Desktop"},
        {"unquoted ignored", "XDG_DESKTOP_DIR=$HOME/Desk\n", "Desktop"},
        {"unterminated ignored", "XDG_DESKTOP_DIR=\"$HOME/Desk\n", "Desktop"},
        {"prefix of another key ignored", "XDG_DESKTOP_DIRS=\"$HOME/Desk\"\n", "Desktop"},
        {"turned off (home itself)", "XDG_DESKTOP_DIR=\"$HOME/\"\n", std::nullopt},
    };
    // A case with an expected folder asks twice: once while the folder is missing, which must
    // fail, and once after it is made, which must give its path. The first call also shows which
    // failure a merely absent folder gives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With XDG_CONFIG_HOME unset the settings are looked up in .config below home, so removing
        // it keeps one case's file from reaching the next.
        fs::remove_all(home / ".config");
        if (c.userDirs) {
            fs::create_directories(home / ".config");
            WriteText(home / ".config" / "user-dirs.dirs", *c.userDirs);
        }
        // "$HOME/" names home, which does exist, so this failure comes from the value meaning no
        // desktop folder and not from a missing folder.
        if (!c.desktop) {
            HRESULT hr = S_OK;
            EXPECT_EQ(Desktop(&hr), std::nullopt);
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
            continue;
        }
        // "Schreibtisch" becomes home/Schreibtisch, while the absolute case is taken as it stands.
        // front() needs a non-empty string, which each expected name here is.
        const fs::path expected = c.desktop->front() == '/' ? fs::path(*c.desktop) : home / *c.desktop;
        HRESULT hr = S_OK;
        EXPECT_EQ(Desktop(&hr), std::nullopt) << "folder does not exist yet";
        EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        fs::create_directories(expected);
        EXPECT_EQ(Desktop(), W(expected));
        // Many cases expect the same Desktop folder, so one left behind would break the next
        // case's check that it does not exist yet.
        fs::remove_all(expected);
    }
}

TEST_F(ShellFoldersTest, EnvironmentIsReadOnEveryCall)
{
    TempDir other;
    fs::create_directory(home / "Desktop");
    fs::create_directory(other / "Desktop");
    fs::create_directories(other / "cfg");
    // $HOME here is resolved against the value at the time of the call, so Bureau is expected
    // below other, not below the fixture's home.
    WriteText(other / "cfg" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    fs::create_directory(other / "Bureau");

    EXPECT_EQ(Desktop(), W(home / "Desktop"));
    {
        ScopedEnv h("HOME", other.path().string());
        EXPECT_EQ(Desktop(), W(other / "Desktop"));
        ScopedEnv c("XDG_CONFIG_HOME", (other / "cfg").string());
        EXPECT_EQ(Desktop(), W(other / "Bureau"));
        // Saves the absolute value set by c and hides it. At the end of the block the three
        // objects go in reverse order, so each restores what it found and HOME ends as the fixture
        // set it.
        ScopedEnv relative("XDG_CONFIG_HOME", "cfg");  // relative: not a base directory
        EXPECT_EQ(Desktop(), W(other / "Desktop"));
    }
    // The first answer again, which a result remembered from inside the block would not give.
    EXPECT_EQ(Desktop(), W(home / "Desktop"));
}

TEST_F(ShellFoldersTest, ProfileFoldersFollowBaseDirectories)
{
    const std::string cache = (tmp / "c").string(), data = (tmp / "d").string();
    const struct {
        // nullopt unsets the variable, while "" sets it to an empty string. The last case expects
        // a relative and an empty value to give the same defaults below home as unset ones.
        std::optional<std::string> cacheHome, dataHome;
        fs::path cacheDir, dataDir;
    } cases[] = {
        {std::nullopt, std::nullopt, home / ".cache/lumo-client", home / ".local/share/lumo-client"},
        {cache, data, tmp / "c/lumo-client", tmp / "d/lumo-client"},
        {"relative/c", "", home / ".cache/lumo-client", home / ".local/share/lumo-client"},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each case starts from the fixture's unset variables.
        ScopedEnv ce("XDG_CACHE_HOME", c.cacheHome);
        ScopedEnv de("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(rt::shell::ProfileCacheDir(), c.cacheDir);
        EXPECT_EQ(rt::shell::ProfileDataDir(), c.dataDir);
    }
}

// --help and --version are answered from the first argument alone, before
// the program does anything: the answer names the program and its folders
// but creates nothing in the home folder. Anything else starts the program.
TEST_F(ShellFoldersTest, HelpAndVersionAreAnsweredWithoutWritingAnything)
{
    const auto& program = rt::shell::kProgram;
    const std::string version = std::string(program.product) + " (" + program.executable + ") " + program.version + "\n";
    const std::string usage = std::string("Usage: ") + program.executable + " ";
    // The first entry is the program's name, so the option is the second. With both options given,
    // the earlier one decides. Matching is exact, so "--help=all" and "--VERSION" start the
    // program, as does an empty list.
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> starts;  // what the answer starts with; nullopt: the program starts
    } cases[] = {
        {{"client"}, std::nullopt},
        {{}, std::nullopt},
        {{"client", "--help"}, usage},
        {{"client", "-h"}, usage},
        {{"client", "--version"}, version},
        {{"client", "--version", "--help"}, version},
        {{"client", "--help", "--version"}, usage},
        {{"client", "ignored", "--help"}, std::nullopt},
        {{"client", "--help=all"}, std::nullopt},
        {{"client", "--VERSION"}, std::nullopt},
        {{"client", "-"}, std::nullopt},
        {{"client", ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The brackets make an empty argument visible in a failure: {"client", ""} is traced as
        // [client][].
        std::string joined;
        for (const auto& a : c.args)
            joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const auto answer = rt::shell::InfoForArguments(c.args);
        // Fatal on a mismatch, because the lines below read both optionals after testing only one
        // of them.
        ASSERT_EQ(answer.has_value(), c.starts.has_value());
        if (!answer)
            continue;
        EXPECT_EQ(answer->substr(0, c.starts->size()), *c.starts);
        EXPECT_EQ(answer->back(), '\n');
        // The version answer must match whole. The usage text is only checked for its start and
        // for the two default folders.
        if (*c.starts == version)
            EXPECT_EQ(*answer, version);
        else
            for (const fs::path& folder : {home / ".local/share" / program.executable, home / ".cache" / program.executable})
                EXPECT_NE(answer->find(folder.string()), std::string::npos) << folder;
    }
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(ShellFoldersTest, InternetCacheIsFoundOnlyWhenPresentUnlessCreated)
{
    // Neither cache-home nor the folder in it exists yet, so the creating call below has to make
    // both levels.
    ScopedEnv ce("XDG_CACHE_HOME", (tmp / "cache-home").string());
    const fs::path folder = tmp / "cache-home" / "lumo-client";
    wchar_t buf[MAX_PATH];

    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_INTERNET_CACHE, FALSE));
    EXPECT_FALSE(Exists(folder)) << "looking must not create it";

    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_INTERNET_CACHE, TRUE));
    EXPECT_EQ(std::wstring(buf), W(folder));
    // ModeOf gives 0xFFFFFFFF for a missing path, so this fails for an absent folder as well as
    // for a wrong mode.
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(tmp / "cache-home"), 0700u);

    // A fresh buffer, so the path left by the creating call cannot pass for this call's answer.
    wchar_t again[MAX_PATH];
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, again, CSIDL_INTERNET_CACHE, FALSE));
    EXPECT_EQ(std::wstring(again), W(folder));
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_INTERNET_CACHE, nullptr, SHGFP_TYPE_CURRENT, again), S_OK);
    EXPECT_EQ(std::wstring(again), W(folder));
}

TEST_F(ShellFoldersTest, PathsThatDoNotFitMaxPathFail)
{
    // The folder exists, but its path needs more than MAX_PATH characters.
    fs::path deep = tmp.path();
    // Each pass adds 41 characters, a separator and a 40-character name. With a limit of 260, a
    // start of 30 grows to 235 and then 276, where the loop stops. Short names keep each component
    // within the file system's own limit on one name.
    while (deep.string().size() < MAX_PATH)
        deep /= std::string(40, 'x');
    ScopedEnv ce("XDG_CACHE_HOME", deep.string());
    fs::create_directories(deep / "lumo-client");
    wchar_t buf[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_INTERNET_CACHE, nullptr, SHGFP_TYPE_CURRENT, buf),
              HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_INTERNET_CACHE, FALSE));
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x1A /* not a folder of the runtime */, nullptr, 0, buf), E_INVALIDARG);
}

// ---------------------------------------------------------------- ShellExecuteW

// Addresses with any scheme the desktop may have a handler for reach the
// opener; a local file, a script and a path without a scheme never do. When
// the opener finds no program, the player is told in a message box.
TEST(ShellExecute, OpensAddressesOfAnySchemeButFilesAndScriptsThroughTheOpener)
{
    rt::null::NullDriver driver;
    rt::SetDriver(&driver);
    std::vector<std::wstring> opened;
    bool openerResult = true;
    // Captures by reference, so it reads openerResult when called and each case can set the
    // outcome beforehand.
    rt::shell::testing::SetUriOpener([&](const std::wstring& uri) {
        opened.push_back(uri);
        return openerResult;
    });
    // Free to serve as a marker because the error codes expected below, SE_ERR_FNF and
    // SE_ERR_NOASSOC, are not zero.
    constexpr INT_PTR kOk = 0;  // any result above 32
    // The table separates two refusals. An unsupported verb, a file or script scheme, or text
    // without a valid scheme gives SE_ERR_NOASSOC; "1http" counts here because a scheme cannot
    // start with a digit. An empty address, a missing host, or a space or line break inside gives
    // SE_ERR_FNF.
    const struct {
        const wchar_t* verb;
        const wchar_t* file;
        bool openerSucceeds;
        bool opens;  // reaches the opener
        INT_PTR result;
    } cases[] = {
        {L"open", L"http://127.0.0.1:8610/forum", true, true, kOk},
        {nullptr, L"https://example.org/pay?a=1&b=$(x)", true, true, kOk},
        {L"OPEN", L"HTTP://example.org/", true, true, kOk},
        {L"open", L"mailto:service@lumostarfall.net?subject=Help", true, true, kOk},
        {L"open", L"tel:+861012345678", true, true, kOk},
        {L"open", L"steam://run/1", true, true, kOk},
        {L"open", L"http://example.org/", false, true, SE_ERR_NOASSOC},
        {L"open", L"mailto:service@lumostarfall.net", false, true, SE_ERR_NOASSOC},
        {L"open", L"", true, false, SE_ERR_FNF},
        {L"open", nullptr, true, false, SE_ERR_FNF},
        {L"print", L"http://example.org/", true, false, SE_ERR_NOASSOC},
        {L"open", L"file:///etc/passwd", true, false, SE_ERR_NOASSOC},
        {L"open", L"FILE:///etc/passwd", true, false, SE_ERR_NOASSOC},
        {L"open", L"javascript:alert(1)", true, false, SE_ERR_NOASSOC},
        {L"open", L"JavaScript:alert(1)", true, false, SE_ERR_NOASSOC},
        {L"open", L"/usr/bin/xterm", true, false, SE_ERR_NOASSOC},
        {L"open", L"C:\\Windows\\notepad.exe", true, false, SE_ERR_NOASSOC},
        {L"open", L"1http://example.org/", true, false, SE_ERR_NOASSOC},
        {L"open", L"http://", true, false, SE_ERR_FNF},
        {L"open", L"https:///path", true, false, SE_ERR_FNF},
        {L"open", L"http://example.org/a b", true, false, SE_ERR_FNF},
        {L"open", L"http://example.org/\nx", true, false, SE_ERR_FNF},
        {L"open", L"mailto:a b@example.org", true, false, SE_ERR_FNF},
        {L"open", L"mailto:a@example.org\r\nBcc: x", true, false, SE_ERR_FNF},
    };
    for (const auto& c : cases) {
        // The list and the driver's messages outlive a case, so both are emptied before the counts
        // below mean anything.
        opened.clear();
        driver.shownMessages.clear();
        openerResult = c.openerSucceeds;
        // ShellExecuteW returns a handle type that only carries a number: above 32 is success,
        // anything else an error code.
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, c.verb, c.file, L"--ignored", nullptr, SW_SHOWNORMAL));
        const std::string what = c.file ? rt::files::NativePath(c.file) : "(null)";
        if (c.result == kOk) {
            EXPECT_GT(result, 32) << what;
        } else {
            EXPECT_EQ(result, c.result) << what;
        }
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1u) << what;
            // Compared whole, so the upper-case scheme, the query and the "$(x)" must arrive
            // unchanged.
            EXPECT_EQ(opened[0], c.file);
        } else {
            EXPECT_TRUE(opened.empty()) << what;
        }
        // Only an address that reached the opener and found no program is
        // reported to the player, naming the address.
        if (c.opens && !c.openerSucceeds) {
            // Fatal, because the next lines index the first message.
            ASSERT_EQ(driver.shownMessages.size(), 1u) << what;
            EXPECT_EQ(driver.shownMessages[0].caption, rt::Utf8ToWide(rt::shell::kProgram.product));
            EXPECT_NE(driver.shownMessages[0].text.find(c.file), std::wstring::npos) << what;
        } else {
            EXPECT_TRUE(driver.shownMessages.empty()) << what;
        }
    }
    // The opener and the driver refer to locals of this test, so both are unset before those go
    // out of scope.
    rt::shell::testing::SetUriOpener({});
    rt::SetDriver(nullptr);
}
