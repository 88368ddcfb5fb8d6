#include "runtime/shell/shellapi.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <string_view>

#include "runtime/base/utf8.h"
#include "runtime/core/browser_host.h"
#include "runtime/core/driver.h"
#include "runtime/shell/profile_storage.h"
#include "runtime/shell/program.h"
#include "runtime/shell/text.h"

namespace rt::shell {

namespace {

std::filesystem::path HomeDir()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    return g_get_home_dir();
}

// A base directory variable counts only when it holds an absolute path.
std::filesystem::path BaseDir(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    return HomeDir() / fallbackUnderHome;
}

std::filesystem::path WithoutTrailingSlashes(std::string path)
{
    // The size check keeps "/" itself. DesktopDir compares paths by their spelling, so "/home/a/"
    // must become "/home/a" to be recognised as the home folder.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Reads XDG_DESKTOP_DIR="..." from user-dirs.dirs: a value is either
// "$HOME/..." or an absolute path, inside double quotes, with backslash
// escaping the next character. The last valid line wins, as when the file is
// sourced by a shell. Returns false when the file gives no value.
bool ReadDesktopFromUserDirs(const std::filesystem::path& file, const std::filesystem::path& home,
                             std::filesystem::path& out)
{
    std::ifstream in(file);
    if (!in)
        return false;
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view s = line;
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        // A longer key such as XDG_DESKTOP_DIR_X passes this test but fails at the check for '='
        // below.
        if (s.substr(0, kKey.size()) != kKey)
            continue;
        s.remove_prefix(kKey.size());
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        if (s.empty() || s.front() != '=')
            continue;
        s.remove_prefix(1);
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        if (s.empty() || s.front() != '"')
            continue;
        s.remove_prefix(1);
        std::string value;
        bool closed = false;
        while (!s.empty()) {
            char c = s.front();
            s.remove_prefix(1);
            if (c == '"') {
                closed = true;
                break;
            }
            // The escaped character is taken as it is, so a\"b gives a"b and the quote does not
            // close the value.
            if (c == '\\' && !s.empty()) {
                c = s.front();
                s.remove_prefix(1);
            }
            value += c;
        }
        if (!closed)
            continue;
        constexpr std::string_view kHome = "$HOME";
        // $HOME must end the value or be followed by '/'. With home /home/a, "$HOME/Desk" gives
        // /home/a/Desk, while "$HOMEX" is neither this form nor absolute, so the line is ignored.
        if (std::string_view(value).substr(0, kHome.size()) == kHome &&
            (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            out = WithoutTrailingSlashes(home.string() + value.substr(kHome.size()));
            found = true;
        } else if (!value.empty() && value.front() == '/') {
            out = WithoutTrailingSlashes(value);
            found = true;
        }
    }
    return found;
}

bool IsDirectory(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and its missing parents with mode 0700, as the base
// directory rules ask of folders a program creates.
bool MakeFolders(const std::filesystem::path& path)
{
    if (IsDirectory(path))
        return true;
    if (path.has_parent_path() && path.parent_path() != path && !MakeFolders(path.parent_path()))
        return false;
    // EEXIST is fine when another process made the folder after the check above; a plain file of
    // that name still fails. SHGetFolderPathW reads errno after a failure.
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(path));
}

std::mutex g_openerMutex;
std::function<bool(const std::wstring&)> g_opener;

bool OpenUri(const std::wstring& uri)
{
    std::function<bool(const std::wstring&)> opener;
    {
        // The opener is copied under the lock and called outside it, so an opener that itself
        // calls SetUriOpener does not deadlock.
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
    }
    if (opener)
        return opener(uri);
    return rt::CurrentDriver().OpenUri(uri);
}

using browser::StartsWithNoCase;

// Nothing in it that an address may not hold (controls, spaces).
bool HasOnlyAddressCharacters(std::wstring_view s)
{
    for (wchar_t c : s)
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
            return false;
    return true;
}

// An http or https address with a host part and nothing in it that an
// address may not hold.
bool IsWebAddress(std::wstring_view s)
{
    std::size_t rest;
    if (StartsWithNoCase(s, L"http://"))
        rest = 7;
    else if (StartsWithNoCase(s, L"https://"))
        rest = 8;
    else
        return false;
    if (s.size() == rest || s[rest] == L'/')
        return false;
    return HasOnlyAddressCharacters(s);
}

// The length of the address's scheme (a letter, then letters, digits, '+',
// '-' or '.', before a ':'); 0 when it has none, as a file path has not. A
// single letter before the ':' is a drive ("C:\\..."), not a scheme.
std::size_t SchemeLength(std::wstring_view s)
{
    auto letter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
    if (s.empty() || !letter(s[0]))
        return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const wchar_t c = s[i];
        if (c == L':')
            return i > 1 ? i : 0;
        if (!letter(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.')
            return 0;
    }
    return 0;
}

// Schemes the shell never hands on, whoever asks: a local file, a script.
bool NeverOpens(std::wstring_view s)
{
    return StartsWithNoCase(s, L"file:") || StartsWithNoCase(s, L"javascript:");
}

// The player asked for an address and no program on the desktop opened it:
// say so in a message box in the player's language, and on stderr.
void SayNothingOpened(const std::wstring& target)
{
    const std::string address = WideToUtf8(target.data(), target.size());
    std::fprintf(stderr, "%s: %s\n", kProgram.executable,
                 text::Format(text::Tr("no program on this desktop opens %s"), address.c_str()).c_str());
    const std::string message = text::Format(
        text::Tr("%s cannot be opened: no program on this desktop opens such addresses. Choose a default web "
                 "browser (or a program for this kind of address) in the desktop's settings."),
        address.c_str());
    rt::CurrentDriver().ShowMessage(Utf8ToWide(kProgram.product), Utf8ToWide(message));
}

}  // namespace

namespace {
std::string SlotFolderName(int slot)
{
    std::string name = kProgram.executable;
    if (slot > 0)
        name += "." + std::to_string(slot);
    return name;
}
}  // namespace

std::filesystem::path ProfileDataDirOf(int slot) { return BaseDir("XDG_DATA_HOME", ".local/share") / SlotFolderName(slot); }

std::filesystem::path ProfileCacheDirOf(int slot) { return BaseDir("XDG_CACHE_HOME", ".cache") / SlotFolderName(slot); }

std::filesystem::path ProfileDataDir() { return ProfileDataDirOf(CurrentProfileSlot()); }

std::filesystem::path ProfileCacheDir() { return ProfileCacheDirOf(CurrentProfileSlot()); }

std::filesystem::path DesktopDir()
{
    const std::filesystem::path home = WithoutTrailingSlashes(HomeDir().string());
    std::filesystem::path desktop;
    if (!ReadDesktopFromUserDirs(BaseDir("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs", home, desktop))
        desktop = home / "Desktop";
    if (desktop == home)
        return {};
    return desktop;
}

namespace testing {
void SetUriOpener(std::function<bool(const std::wstring&)> opener)
{
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}
}  // namespace testing

}  // namespace rt::shell

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path)
{
    if (path == nullptr)
        return E_INVALIDARG;
    path[0] = L'\0';
    std::filesystem::path folder;
    // The flag bits are stripped before the choice: 0x8020, create plus CSIDL_INTERNET_CACHE,
    // selects 0x0020.
    switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_DESKTOP: folder = rt::shell::DesktopDir(); break;
    case CSIDL_INTERNET_CACHE: folder = rt::shell::ProfileCacheDir(); break;
    default: return E_INVALIDARG;
    }
    if (folder.empty())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // The length is checked before anything is created, so a path that does not fit leaves no new
    // folder behind. At most 259 characters pass, which with the null fill the 260 of MAX_PATH.
    const std::wstring wide = rt::files::WideName(folder.string());
    if (wide.size() >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    if (!rt::shell::IsDirectory(folder)) {
        if (!(csidl & CSIDL_FLAG_CREATE))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        if (!rt::shell::MakeFolders(folder))
            return HRESULT_FROM_WIN32(rt::files::ErrorFromErrno(errno));
    }
    std::wmemcpy(path, wide.c_str(), wide.size() + 1);
    return S_OK;
}

BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create)
{
    const int flags = create ? CSIDL_FLAG_CREATE : 0;
    return SUCCEEDED(SHGetFolderPathW(owner, csidl | flags, nullptr, SHGFP_TYPE_CURRENT, path)) ? TRUE : FALSE;
}

void SHChangeNotify(LONG, UINT, LPCVOID, LPCVOID) {}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    auto result = [](INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
    if (verb != nullptr && *verb != L'\0' && !(rt::browser::StartsWithNoCase(verb, L"open") && verb[4] == L'\0'))
        return result(SE_ERR_NOASSOC);
    if (file == nullptr || *file == L'\0')
        return result(SE_ERR_FNF);
    // A web address needs a host; any other scheme the desktop may have a
    // handler for (mailto: for a support address), but a local file, a
    // script or a path without a scheme never opens.
    const std::wstring target = file;
    if (rt::shell::SchemeLength(target) == 0 || rt::shell::NeverOpens(target))
        return result(SE_ERR_NOASSOC);
    if (rt::browser::IsWebAddress(target) ? !rt::shell::IsWebAddress(target)
                                          : !rt::shell::HasOnlyAddressCharacters(target))
        return result(SE_ERR_FNF);
    if (rt::shell::OpenUri(target))
        return result(42);
    rt::shell::SayNothingOpened(target);
    return result(SE_ERR_NOASSOC);
}
