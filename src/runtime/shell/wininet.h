// The URL cache in the shape of the desktop's internet library: entries are
// enumerated one at a time into a caller's buffer and deleted by address.
//
// The entries come from an IUrlCacheStore: the driver's (the web engine's
// cookies and caches: one entry per site and data type, cookies marked with
// COOKIE_CACHE_ENTRY; what pages keep for themselves, such as local storage,
// is no cache and not listed), or the store set with rt::shell::testing::
// SetUrlCacheStore (url_cache_store.h). Without a store there are no entries.
//
// The two-call size protocol: FindFirstUrlCacheEntryW and
// FindNextUrlCacheEntryW called without a buffer, or with a size too small for
// the entry, fail with ERROR_INSUFFICIENT_BUFFER and store the bytes needed in
// *size. Such a FindFirst returns no handle and leaves nothing behind, so the
// caller's second FindFirst (with the buffer) starts the enumeration afresh;
// such a FindNext does not advance, so the next call with a buffer gets that
// same entry. FindFirst takes a snapshot of the entries: deleting entries
// while enumerating is safe and the enumeration goes on with the snapshot.
#pragma once

#include "runtime/base/winapi.h"
#include "runtime/shell/fileapi.h"


constexpr DWORD NORMAL_CACHE_ENTRY = 0x00000001;
constexpr DWORD STICKY_CACHE_ENTRY = 0x00000004;
constexpr DWORD EDITED_CACHE_ENTRY = 0x00000008;
constexpr DWORD TRACK_OFFLINE_CACHE_ENTRY = 0x00000010;
constexpr DWORD TRACK_ONLINE_CACHE_ENTRY = 0x00000020;
constexpr DWORD SPARSE_CACHE_ENTRY = 0x00010000;
constexpr DWORD COOKIE_CACHE_ENTRY = 0x00100000;
constexpr DWORD URLHISTORY_CACHE_ENTRY = 0x00200000;

// One entry, followed in the same buffer by the strings its pointers name.
struct INTERNET_CACHE_ENTRY_INFOW {
    DWORD dwStructSize;
    LPWSTR lpszSourceUrlName;
    LPWSTR lpszLocalFileName;  // null: website data has no file of its own
    DWORD CacheEntryType;
    DWORD dwUseCount;
    DWORD dwHitRate;
    DWORD dwSizeLow;
    DWORD dwSizeHigh;
    FILETIME LastModifiedTime;
    FILETIME ExpireTime;
    FILETIME LastAccessTime;
    FILETIME LastSyncTime;
    LPWSTR lpHeaderInfo;
    DWORD dwHeaderInfoSize;
    LPWSTR lpszFileExtension;
    DWORD dwExemptDelta;
};
using LPINTERNET_CACHE_ENTRY_INFOW = INTERNET_CACHE_ENTRY_INFOW*;

// pattern: null, "" or "*" for every entry; "cookie:" for cookie entries;
// "visited:" for history entries. Other patterns: ERROR_INVALID_PARAMETER.
// No entry: null with ERROR_NO_MORE_ITEMS.
HANDLE FindFirstUrlCacheEntryW(LPCWSTR pattern, LPINTERNET_CACHE_ENTRY_INFOW entry, DWORD* size);
// After the last entry: FALSE with ERROR_NO_MORE_ITEMS.
BOOL FindNextUrlCacheEntryW(HANDLE find, LPINTERNET_CACHE_ENTRY_INFOW entry, DWORD* size);
BOOL FindCloseUrlCache(HANDLE find);
// FALSE with ERROR_FILE_NOT_FOUND when there is no such entry.
BOOL DeleteUrlCacheEntryW(LPCWSTR url);
