#include "game/cache_cleaner.h"

#include <memory>

#include "game/zarvo_client_dlg.h"
#include "runtime/shell/fileapi.h"
#include "runtime/shell/shellapi.h"
#include "runtime/shell/wininet.h"

namespace {

// The part of an index file that a wipe keeps, and the size of the blocks of
// zeros written over the rest.
constexpr DWORD kIndexHeaderBytes = 64;
constexpr DWORD kWipeBlockBytes = 10000;

// A buffer for one URL cache entry of the size the cache asked for. The
// entry's strings follow the structure inside the same buffer.
using CEntryBuffer = std::unique_ptr<BYTE[]>;

CEntryBuffer AllocateEntry(DWORD dwSize) { return CEntryBuffer(new BYTE[dwSize]); }

INTERNET_CACHE_ENTRY_INFOW* EntryOf(const CEntryBuffer& buffer)
{
    return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.get());
}

CString JoinPath(const CString& strFolder, const CString& strName) { return strFolder + L"\\" + strName; }

}  // namespace

BOOL ClearUrlCache()
{
    // Each entry is fetched with two calls: one that only reports the size the
    // entry needs, and one with a buffer of that size.
    DWORD dwSize = 0;
    ::FindFirstUrlCacheEntryW(nullptr, nullptr, &dwSize);
    CEntryBuffer buffer = AllocateEntry(dwSize);
    HANDLE hEnum = ::FindFirstUrlCacheEntryW(nullptr, EntryOf(buffer), &dwSize);
    if (hEnum == nullptr)
        return FALSE;

    for (;;) {
        // Cookies stay, so that the player stays logged in.
        if (!(EntryOf(buffer)->CacheEntryType & COOKIE_CACHE_ENTRY))
            ::DeleteUrlCacheEntryW(EntryOf(buffer)->lpszSourceUrlName);

        dwSize = 0;
        ::FindNextUrlCacheEntryW(hEnum, nullptr, &dwSize);
        buffer = AllocateEntry(dwSize);
        if (!::FindNextUrlCacheEntryW(hEnum, EntryOf(buffer), &dwSize))
            break;
    }
    ::FindCloseUrlCache(hEnum);
    return TRUE;
}

BOOL WipeIndexFile(const CString& strFolder, const CString& strName)
{
    HANDLE hFile = ::CreateFileW(JoinPath(strFolder, strName), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;

    const DWORD dwSize = ::GetFileSize(hFile, nullptr);
    if (dwSize != INVALID_FILE_SIZE && dwSize > kIndexHeaderBytes) {
        ::SetFilePointer(hFile, static_cast<LONG>(kIndexHeaderBytes), nullptr, FILE_BEGIN);
        static const BYTE s_zeros[kWipeBlockBytes] = {};
        DWORD dwLeft = dwSize - kIndexHeaderBytes;
        DWORD dwWritten = 0;
        while (dwLeft > kWipeBlockBytes) {
            ::WriteFile(hFile, s_zeros, kWipeBlockBytes, &dwWritten, nullptr);
            dwLeft -= kWipeBlockBytes;
        }
        if (dwLeft > 0)
            ::WriteFile(hFile, s_zeros, dwLeft, &dwWritten, nullptr);
    }
    ::CloseHandle(hFile);
    return TRUE;
}

void CZarvoClientDlg::ClearBrowserCache()
{
    ClearUrlCache();

    WCHAR szFolder[MAX_PATH + 1] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, szFolder, CSIDL_INTERNET_CACHE, FALSE))
        return;
    DeleteFolderContents(szFolder, FALSE, FALSE);
}

BOOL CZarvoClientDlg::DeleteFolderContents(const CString& strFolder, BOOL bDeleteDesktopIni, BOOL bWipeIndexDat)
{
    WIN32_FIND_DATAW findData{};
    HANDLE hFind = ::FindFirstFileW(strFolder + L"\\*.*", &findData);
    if (hFind == INVALID_HANDLE_VALUE)
        return FALSE;

    do {
        const CString strName(findData.cFileName);
        if (strName == L"." || strName == L"..")
            continue;
        if (!bDeleteDesktopIni && strName.CompareNoCase(L"desktop.ini") == 0)
            continue;

        // The listing has just read the entry's attributes; reading them
        // again would cost a second look-up of every entry.
        const CString strPath = JoinPath(strFolder, strName);
        const DWORD dwAttributes = findData.dwFileAttributes;
        if (dwAttributes & FILE_ATTRIBUTE_READONLY)
            ::SetFileAttributesW(strPath, dwAttributes & ~FILE_ATTRIBUTE_READONLY);

        // A symbolic link is deleted itself: the walk never goes through it,
        // so nothing outside the folder is touched.
        const bool bLink = (findData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !bLink) {
            DeleteFolderContents(strPath, bDeleteDesktopIni, bWipeIndexDat);
            ::RemoveDirectoryW(strPath);
        } else {
            if (bWipeIndexDat && strName.CompareNoCase(L"index.dat") == 0)
                WipeIndexFile(strFolder, strName);
            ::DeleteFileW(strPath);
        }
    } while (::FindNextFileW(hFind, &findData));

    ::FindClose(hFind);
    return TRUE;
}
