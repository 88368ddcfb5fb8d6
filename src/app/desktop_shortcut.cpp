/*
 * Derives a link name from the executable's path and saves a shell link under that name in the
 * desktop folder. CreateDesktopShortcut supplies the running module's path;
 * CreateDesktopShortcutFor builds the link path and passes the link object to CreateShortcut. The
 * shell is notified only after a successful save.
 */
#include "app/desktop_shortcut.h"

#include <vector>

#include "runtime/shell/objbase.h"
#include "runtime/shell/shellapi.h"
#include "runtime/shell/shelllink.h"

const wchar_t* const kShortcutExtension = kShellLinkExtension;

namespace {
// Room for the module path and the desktop folder, in characters.
constexpr DWORD kPathBufferChars = 4096;
}  // namespace

CString GetPathFileName(const CString& strPath)
{
    // A backslash wins even when a forward slash comes later: "C:\a/b.exe" gives "a/b.exe".
    int nSep = strPath.ReverseFind(L'\\');
    if (nSep < 0)
        nSep = strPath.ReverseFind(L'/');
    return nSep < 0 ? strPath : strPath.Mid(nSep + 1);
}

CString GetPathFolder(const CString& strPath)
{
    int nSep = strPath.ReverseFind(L'\\');
    if (nSep < 0)
        nSep = strPath.ReverseFind(L'/');
    // The separator is dropped too, so "C:\app.exe" gives "C:".
    return nSep < 0 ? CString() : strPath.Left(nSep);
}

CString GetShortcutName(const CString& strModulePath)
{
    // The folder goes first, so that a dot in a folder name is not taken for the extension.
    // "C:\v1.0\Play.beta.exe" becomes "Play.beta.exe", then "Play.beta".
    CString strName = GetPathFileName(strModulePath);
    const int nDot = strName.ReverseFind(L'.');
    return nDot < 0 ? strName : strName.Left(nDot);
}

HRESULT CreateShortcut(IShellLinkW* pLink, LPCWSTR lpszTarget, LPCWSTR lpszLinkPath)
{
    pLink->SetPath(lpszTarget);
    pLink->SetDescription(L"");

    IPersistFile* pFile = nullptr;
    HRESULT hr = pLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile));
    if (SUCCEEDED(hr)) {
        hr = pFile->Save(lpszLinkPath, TRUE);
        // QueryInterface added its own reference, which is released separately from the caller's
        // reference in pLink.
        pFile->Release();
    }
    pLink->Release();
    return hr;
}

void NotifyShellOfShortcut(LPCWSTR lpszLinkPath)
{
    ::SHChangeNotify(SHCNE_CREATE | SHCNE_INTERRUPT, SHCNF_PATHW | SHCNF_FLUSH, lpszLinkPath, nullptr);
    const CString strFolder = GetPathFolder(CString(lpszLinkPath));
    ::SHChangeNotify(SHCNE_UPDATEDIR | SHCNE_INTERRUPT, SHCNF_PATHW | SHCNF_FLUSH, strFolder.GetString(), nullptr);
}

void CreateDesktopShortcutFor(LPCWSTR lpszModulePath)
{
    const CString strModulePath(lpszModulePath);
    const CString strName = GetShortcutName(strModulePath);

    IShellLinkW* pLink = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&pLink))))
        return;

    std::vector<wchar_t> desktop(kPathBufferChars, L'\0');
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, desktop.data()))) {
        // Ownership has not yet passed to CreateShortcut, so this early exit must release the link
        // itself.
        pLink->Release();
        return;
    }
    const CString strLinkPath = CString(desktop.data()) + L"\\" + strName + kShortcutExtension;

    if (SUCCEEDED(CreateShortcut(pLink, strModulePath, strLinkPath)))
        NotifyShellOfShortcut(strLinkPath);
}

void CreateDesktopShortcut()
{
    std::vector<wchar_t> modulePath(kPathBufferChars, L'\0');
    ::GetModuleFileNameW(nullptr, modulePath.data(), kPathBufferChars);
    CreateDesktopShortcutFor(modulePath.data());
}
