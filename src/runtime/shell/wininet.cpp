/*
 * Serves the URL cache calls by copying matching records out of a store into a private list, then
 * handing that list out one entry per call. FindFirstUrlCacheEntryW builds the list and registers
 * it under a handle, FindNextUrlCacheEntryW walks it, and FindCloseUrlCache frees it. Deletion
 * goes straight to the store and leaves open lists alone. One mutex guards the store override,
 * another the table of open enumerations, and the in-memory store has its own.
 */
#include "runtime/shell/wininet.h"
#include "runtime/shell/url_cache_store.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

namespace rt {

// ---------------------------------------------------------------- memory store

void MemoryUrlCacheStore::Add(UrlCacheRecord record)
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(records_.begin(), records_.end(),
                           [&](const UrlCacheRecord& r) { return r.url == record.url; });
    // Overwriting in place keeps the entry's position, so a replaced address does not move to the
    // end.
    if (it != records_.end())
        *it = std::move(record);
    else
        records_.push_back(std::move(record));
}

void MemoryUrlCacheStore::Clear()
{
    std::lock_guard lock(mutex_);
    records_.clear();
}

std::vector<UrlCacheRecord> MemoryUrlCacheStore::Snapshot()
{
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is still held, so later changes to the store do not reach
    // the caller.
    return records_;
}

bool MemoryUrlCacheStore::Remove(const std::wstring& url)
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(records_.begin(), records_.end(), [&](const UrlCacheRecord& r) { return r.url == url; });
    if (it == records_.end())
        return false;
    records_.erase(it);
    return true;
}

// ---------------------------------------------------------------- store in use

namespace {

std::mutex g_storeMutex;
// Three states: empty means the driver's store, a null pointer inside means no store, and any
// other pointer is used as it is. The pointer is not owned, so its store must outlive the
// override.
std::optional<IUrlCacheStore*> g_storeOverride;

IUrlCacheStore* Store()
{
    {
        std::lock_guard lock(g_storeMutex);
        if (g_storeOverride)
            return *g_storeOverride;
    }
    return CurrentDriver().UrlCache();
}

struct Enumeration {
    std::vector<UrlCacheRecord> records;
    std::size_t next = 0;
};

std::mutex g_enumMutex;
std::unordered_map<HANDLE, std::unique_ptr<Enumeration>> g_enums;

// Counts the struct plus the address and its terminator: an address of 10 characters adds 11 wide
// characters, 44 bytes where wchar_t is four bytes.
DWORD NeededSize(const UrlCacheRecord& record)
{
    return static_cast<DWORD>(sizeof(INTERNET_CACHE_ENTRY_INFOW) + (record.url.size() + 1) * sizeof(wchar_t));
}

// Fills the caller's buffer, or fails with the size it needs.
bool CopyEntry(const UrlCacheRecord& record, INTERNET_CACHE_ENTRY_INFOW* entry, DWORD* size)
{
    const DWORD needed = NeededSize(record);
    // With a null entry *size is not read, so the caller may leave it unset.
    if (entry == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    // Zeroing leaves every field not set below, such as the times and the other string pointers,
    // as zero or null.
    std::memset(entry, 0, sizeof(*entry));
    entry->dwStructSize = sizeof(INTERNET_CACHE_ENTRY_INFOW);
    auto* url = reinterpret_cast<wchar_t*>(reinterpret_cast<unsigned char*>(entry) + sizeof(*entry));
    std::wmemcpy(url, record.url.c_str(), record.url.size() + 1);
    entry->lpszSourceUrlName = url;
    entry->CacheEntryType = record.type;
    // The size is split into halves: 0x100000005 gives a low part of 5 and a high part of 1.
    entry->dwSizeLow = static_cast<DWORD>(record.size & 0xFFFFFFFFu);
    entry->dwSizeHigh = static_cast<DWORD>(record.size >> 32);
    *size = needed;
    return true;
}

// Relies on FindFirstUrlCacheEntryW having rejected other patterns, since anything unrecognised
// would be treated as the history filter.
bool MatchesPattern(const std::wstring& pattern, const UrlCacheRecord& record)
{
    if (pattern.empty() || pattern == L"*")
        return true;
    if (pattern == L"cookie:")
        return (record.type & COOKIE_CACHE_ENTRY) != 0;
    return (record.type & URLHISTORY_CACHE_ENTRY) != 0;  // "visited:"
}

}  // namespace

namespace shell::testing {
void SetUrlCacheStore(IUrlCacheStore* store)
{
    std::lock_guard lock(g_storeMutex);
    g_storeOverride = store;
}

void ResetUrlCacheStore()
{
    std::lock_guard lock(g_storeMutex);
    g_storeOverride.reset();
}
}  // namespace shell::testing

}  // namespace rt

HANDLE FindFirstUrlCacheEntryW(LPCWSTR pattern, LPINTERNET_CACHE_ENTRY_INFOW entry, DWORD* size)
{
    const std::wstring filter = pattern != nullptr ? pattern : L"";
    if (size == nullptr ||
        !(filter.empty() || filter == L"*" || filter == L"cookie:" || filter == L"visited:")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_unique<rt::Enumeration>();
    if (rt::IUrlCacheStore* store = rt::Store()) {
        for (auto& record : store->Snapshot())
            if (rt::MatchesPattern(filter, record))
                state->records.push_back(std::move(record));
    }
    if (state->records.empty()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    // On failure the list is still owned by the local pointer and is freed on return.
    if (!rt::CopyEntry(state->records.front(), entry, size))
        return nullptr;
    state->next = 1;
    // The handle is the list's heap address, read before the move empties the pointer; moving
    // ownership does not change it.
    HANDLE h = state.get();
    std::lock_guard lock(rt::g_enumMutex);
    rt::g_enums.emplace(h, std::move(state));
    return h;
}

BOOL FindNextUrlCacheEntryW(HANDLE find, LPINTERNET_CACHE_ENTRY_INFOW entry, DWORD* size)
{
    // Held for the whole call, so a concurrent FindCloseUrlCache cannot free the list during the
    // copy.
    std::lock_guard lock(rt::g_enumMutex);
    auto it = rt::g_enums.find(find);
    if (it == rt::g_enums.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    rt::Enumeration& state = *it->second;
    if (state.next >= state.records.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    if (!rt::CopyEntry(state.records[state.next], entry, size))
        return FALSE;
    ++state.next;
    return TRUE;
}

BOOL FindCloseUrlCache(HANDLE find)
{
    std::lock_guard lock(rt::g_enumMutex);
    if (rt::g_enums.erase(find) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteUrlCacheEntryW(LPCWSTR url)
{
    if (url == nullptr || *url == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    rt::IUrlCacheStore* store = rt::Store();
    if (store == nullptr || !store->Remove(url)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}
