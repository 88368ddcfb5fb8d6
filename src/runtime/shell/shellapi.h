// The runtime's shell services: special folders, change notification and
// opening addresses, plus the per-user folders of the browser profile.
//
// Folders follow the freedesktop base directory and user directory rules:
// the desktop is XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (else
// $HOME/Desktop), the browser's data and cache live in $XDG_DATA_HOME and
// $XDG_CACHE_HOME under the program's executable name. The environment is read on every call,
// so a changed $HOME or $XDG_* takes effect at once. Paths come back in the
// native form ('/' separators); the program may append "\\name" to them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/base/winapi.h"
#include "runtime/shell/fileapi.h"

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_INTERNET_CACHE = 0x0020;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr int CSIDL_FLAG_MASK = 0xFF00;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Writes the folder into path (room for MAX_PATH characters). Fails with
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the folder does not exist and
// CSIDL_FLAG_CREATE is not given (with it, the folder is created, mode 0700),
// with HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) when the path needs
// MAX_PATH characters or more, and with E_INVALIDARG for other folders. A
// desktop directory set to the home directory itself means "no desktop"
// (the user directory rules use that to turn it off) and is not found.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
// The same as a BOOL; create adds CSIDL_FLAG_CREATE.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

constexpr LONG SHCNE_RENAMEITEM = 0x00000001;
constexpr LONG SHCNE_CREATE = 0x00000002;
constexpr LONG SHCNE_DELETE = 0x00000004;
constexpr LONG SHCNE_MKDIR = 0x00000008;
constexpr LONG SHCNE_RMDIR = 0x00000010;
constexpr LONG SHCNE_ATTRIBUTES = 0x00000800;
constexpr LONG SHCNE_UPDATEDIR = 0x00001000;
constexpr LONG SHCNE_UPDATEITEM = 0x00002000;
constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
constexpr LONG SHCNE_INTERRUPT = static_cast<LONG>(0x80000000u);
constexpr UINT SHCNF_IDLIST = 0x0000;
constexpr UINT SHCNF_PATHA = 0x0001;
constexpr UINT SHCNF_PRINTERA = 0x0002;
constexpr UINT SHCNF_DWORD = 0x0003;
constexpr UINT SHCNF_PATHW = 0x0005;
constexpr UINT SHCNF_PRINTERW = 0x0006;
constexpr UINT SHCNF_TYPE = 0x00FF;
constexpr UINT SHCNF_FLUSH = 0x1000;
constexpr UINT SHCNF_FLUSHNOWAIT = 0x3000;
constexpr UINT SHCNF_PATH = SHCNF_PATHW;

// Nothing to do: Linux desktops watch their folder themselves.
void SHChangeNotify(LONG event, UINT flags, LPCVOID item1, LPCVOID item2);

constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

// "open" (or no verb) on an http or https address hands it to the user's
// default browser through the driver (GIO on the desktop; never a shell).
// Parameters, folder and show command do not apply to an address. Returns a
// value above 32 on success; SE_ERR_FNF for an empty or malformed address,
// SE_ERR_NOASSOC for another verb, another kind of target, or when the
// browser could not be started.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT show);

namespace rt::shell {

// $XDG_DATA_HOME/<executable> (default ~/.local/share/<executable>, where
// <executable> is the program's file name as built, e.g. lumo-client): cookies and
// other lasting data of the browser profile. Not created here. A second copy
// running at the same time has folders of its own (profile_storage.h).
std::filesystem::path ProfileDataDir();
// $XDG_CACHE_HOME/<executable> (default ~/.cache/<executable>): the browser
// profile's cache, which is also the "Temporary Internet Files" folder.
std::filesystem::path ProfileCacheDir();
// The desktop directory as the user directory rules give it (it may not
// exist); empty when the rules turn the desktop off.
std::filesystem::path DesktopDir();

namespace testing {
// While set, ShellExecuteW hands addresses to this function instead of the
// driver's OpenUri; an empty function restores the driver.
void SetUriOpener(std::function<bool(const std::wstring&)> opener);
}  // namespace testing

}  // namespace rt::shell
