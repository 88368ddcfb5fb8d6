// The URL cache functions over an in-memory store, and the cache cleaner's
// use of them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/cache_cleaner.h"
#include "runtime/shell/url_cache_store.h"
#include "runtime/shell/wininet.h"

namespace {

// A store that notes what is removed from it, in order.
class RecordingStore final : public rt::IUrlCacheStore {
public:
    // Only a reference is kept, so the inner store must outlive this object.
    explicit RecordingStore(rt::IUrlCacheStore& inner) : m_inner(inner) {}
    std::vector<rt::UrlCacheRecord> Snapshot() override { return m_inner.Snapshot(); }
    bool Remove(const std::wstring& url) override
    {
        // The address is noted before the inner store answers, so a removal that fails is listed
        // too.
        removed.push_back(url);
        return m_inner.Remove(url);
    }
    std::vector<std::wstring> removed;

private:
    rt::IUrlCacheStore& m_inner;
};

class UrlCacheTest : public ::testing::Test {
protected:
    // Members are built in the order declared: store has to exist before recording binds to it,
    // and it is destroyed after it.
    rt::MemoryUrlCacheStore store;
    RecordingStore recording{store};
    // The cache functions see the recording wrapper, while Fill and Urls go to store directly and
    // so leave no entries in removed.
    void SetUp() override { rt::shell::testing::SetUrlCacheStore(&recording); }
    // Runs while recording still exists; the pointer handed over in SetUp would otherwise outlive
    // its object.
    void TearDown() override { rt::shell::testing::ResetUrlCacheStore(); }

    void Fill(const std::vector<rt::UrlCacheRecord>& records)
    {
        for (const auto& r : records)
            store.Add(r);
    }
    std::vector<std::wstring> Urls()
    {
        std::vector<std::wstring> urls;
        for (const auto& r : store.Snapshot())
            urls.push_back(r.url);
        return urls;
    }
};

// The size expected for one entry: the structure with the address and its terminator behind it.
// For L"u1" that is the structure plus 3 wide characters.
DWORD Needed(const std::wstring& url)
{
    return static_cast<DWORD>(sizeof(INTERNET_CACHE_ENTRY_INFOW) + (url.size() + 1) * sizeof(wchar_t));
}

using Buffer = std::unique_ptr<std::uint64_t[]>;  // aligned for the structure
// Rounds up to whole 8-byte words and adds a spare one: 17 bytes give (17 + 7) / 8 + 1 = 4 words.
// The memory is not cleared.
Buffer Allocate(DWORD bytes) { return Buffer(new std::uint64_t[(bytes + 7) / 8 + 1]); }
// The result is borrowed from the buffer and dangles once the buffer is freed or replaced.
INTERNET_CACHE_ENTRY_INFOW* AsEntry(const Buffer& b) { return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(b.get()); }

}  // namespace

TEST_F(UrlCacheTest, TwoCallSizeProtocol)
{
    const std::wstring first = L"http://127.0.0.1:8610/#cookies";
    const std::wstring second = L"http://game.example:8610/a/much/longer/address#disk-cache";
    // The second size needs more than 32 bits, so it must come back split: 5 in dwSizeHigh and 3
    // in dwSizeLow.
    Fill({{first, COOKIE_CACHE_ENTRY, 10}, {second, NORMAL_CACHE_ENTRY, (5ULL << 32) + 3}});

    // Size queries return no handle and leave nothing behind.
    for (int i = 0; i < 2; ++i) {
        DWORD size = 0;
        // Clears the error so that the second pass cannot succeed on the code left by the first.
        SetLastError(0);
        EXPECT_EQ(FindFirstUrlCacheEntryW(nullptr, nullptr, &size), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(size, Needed(first));
    }
    Buffer small = Allocate(Needed(first));
    // One byte too few must fail just as no buffer does, and the full need is written back over
    // the short size.
    DWORD size = Needed(first) - 1;
    EXPECT_EQ(FindFirstUrlCacheEntryW(nullptr, AsEntry(small), &size), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, Needed(first));

    // The real call starts from the first entry.
    Buffer buf = Allocate(size);
    // size still holds the need reported by the failed call, which is also what buf was allocated
    // from.
    HANDLE h = FindFirstUrlCacheEntryW(nullptr, AsEntry(buf), &size);
    ASSERT_NE(h, nullptr);
    const INTERNET_CACHE_ENTRY_INFOW* e = AsEntry(buf);
    EXPECT_EQ(e->dwStructSize, sizeof(INTERNET_CACHE_ENTRY_INFOW));
    EXPECT_EQ(std::wstring(e->lpszSourceUrlName), first);
    const auto* bytes = reinterpret_cast<const unsigned char*>(e);
    const auto* url = reinterpret_cast<const unsigned char*>(e->lpszSourceUrlName);
    EXPECT_GE(url, bytes + sizeof(INTERNET_CACHE_ENTRY_INFOW));
    // The terminator counts as well: structure and text together have to end within Needed(first).
    EXPECT_LE(url + (first.size() + 1) * sizeof(wchar_t), bytes + Needed(first)) << "the address lies in the buffer";
    EXPECT_EQ(e->CacheEntryType, COOKIE_CACHE_ENTRY);
    EXPECT_EQ(e->dwSizeLow, 10u);
    EXPECT_EQ(e->lpszLocalFileName, nullptr);

    // Size queries for the next entry do not advance.
    for (int i = 0; i < 3; ++i) {
        // If a failed call moved on, the second pass would find the end of the list instead of
        // asking for the second entry's size again.
        size = 0;
        EXPECT_FALSE(FindNextUrlCacheEntryW(h, nullptr, &size));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(size, Needed(second));
    }
    // Replacing buf frees the first entry, so e, bytes and url must not be used from here on.
    buf = Allocate(size);
    ASSERT_TRUE(FindNextUrlCacheEntryW(h, AsEntry(buf), &size));
    EXPECT_EQ(std::wstring(AsEntry(buf)->lpszSourceUrlName), second);
    EXPECT_EQ(AsEntry(buf)->CacheEntryType, NORMAL_CACHE_ENTRY);
    EXPECT_EQ(AsEntry(buf)->dwSizeLow, 3u);
    EXPECT_EQ(AsEntry(buf)->dwSizeHigh, 5u);

    // The end of the list takes precedence over the size check: even with no buffer the error is
    // ERROR_NO_MORE_ITEMS.
    size = 0;
    EXPECT_FALSE(FindNextUrlCacheEntryW(h, nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(FindCloseUrlCache(h));
    // A closed handle stays recognisable as invalid, both for a second close and for a further
    // search.
    EXPECT_FALSE(FindCloseUrlCache(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindNextUrlCacheEntryW(h, AsEntry(buf), &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(UrlCacheTest, DeletingWhileEnumeratingKeepsCookiesAndVisitsEveryEntryOnce)
{
    // One entry carries both the cookie and the normal bit. It must survive, so the cookie bit has
    // to be tested as a bit and outweighs the other. The sticky bit protects nothing.
    Fill({
        {L"http://a.example/#disk-cache", NORMAL_CACHE_ENTRY, 100},
        {L"http://a.example/#cookies", COOKIE_CACHE_ENTRY, 1},
        {L"http://a.example/#dom-cache", NORMAL_CACHE_ENTRY, 2},
        {L"http://b.example/#cookies", COOKIE_CACHE_ENTRY | NORMAL_CACHE_ENTRY, 1},
        {L"http://b.example/#history", URLHISTORY_CACHE_ENTRY, 0},
        {L"http://c.example/#indexeddb", NORMAL_CACHE_ENTRY | STICKY_CACHE_ENTRY, 5},
    });
    ASSERT_TRUE(ClearUrlCache());
    // The order is that of the store. An enumeration upset by its own deletions would skip the
    // neighbour of a removed entry or repeat one.
    EXPECT_EQ(recording.removed, (std::vector<std::wstring>{L"http://a.example/#disk-cache",
                                                             L"http://a.example/#dom-cache",
                                                             L"http://b.example/#history",
                                                             L"http://c.example/#indexeddb"}));
    EXPECT_EQ(Urls(), (std::vector<std::wstring>{L"http://a.example/#cookies", L"http://b.example/#cookies"}));

    // A second clean finds only the cookies and deletes nothing.
    recording.removed.clear();
    // True here means that there were entries to go through, not that something was deleted; with
    // no entries at all the result is false.
    EXPECT_TRUE(ClearUrlCache());
    EXPECT_TRUE(recording.removed.empty());
    EXPECT_EQ(Urls().size(), 2u);
}

TEST_F(UrlCacheTest, NoEntriesOrNoStoreMeansNoEnumeration)
{
    for (bool withStore : {true, false}) {
        // The first pass uses the empty store from SetUp. The pass without a store has to come
        // last, since nothing puts the store back before TearDown.
        if (!withStore)
            rt::shell::testing::SetUrlCacheStore(nullptr);
        DWORD size = 0;
        SetLastError(0);
        EXPECT_EQ(FindFirstUrlCacheEntryW(nullptr, nullptr, &size), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
        EXPECT_FALSE(ClearUrlCache());
        EXPECT_FALSE(DeleteUrlCacheEntryW(L"http://a.example/#cookies"));
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(UrlCacheTest, SnapshotIsTakenAtFindFirst)
{
    Fill({{L"u1", NORMAL_CACHE_ENTRY, 0}, {L"u2", NORMAL_CACHE_ENTRY, 0}});
    DWORD size = 4096;
    Buffer buf = Allocate(size);
    HANDLE h = FindFirstUrlCacheEntryW(nullptr, AsEntry(buf), &size);
    ASSERT_NE(h, nullptr);
    // Both changes bypass the open enumeration: it still reports u2, which is gone, and does not
    // report u3, which is new.
    store.Add({L"u3", NORMAL_CACHE_ENTRY, 0});
    EXPECT_TRUE(store.Remove(L"u2"));
    // The size is an in-out argument, so the buffer's capacity is stated again before the call.
    size = 4096;
    ASSERT_TRUE(FindNextUrlCacheEntryW(h, AsEntry(buf), &size));
    EXPECT_EQ(std::wstring(AsEntry(buf)->lpszSourceUrlName), L"u2");
    EXPECT_FALSE(DeleteUrlCacheEntryW(L"u2")) << "already gone from the store";
    EXPECT_FALSE(FindNextUrlCacheEntryW(h, AsEntry(buf), &size));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    FindCloseUrlCache(h);
}

TEST_F(UrlCacheTest, PatternsSelectByType)
{
    Fill({{L"n", NORMAL_CACHE_ENTRY, 0}, {L"c", COOKIE_CACHE_ENTRY, 0}, {L"h", URLHISTORY_CACHE_ENTRY, 0}});
    // The named patterns go by the record's type and not by its address: L"c" has no cookie:
    // prefix and is selected all the same.
    const struct {
        const wchar_t* pattern;
        std::vector<std::wstring> urls;
    } cases[] = {
        {nullptr, {L"n", L"c", L"h"}},
        {L"", {L"n", L"c", L"h"}},
        {L"*", {L"n", L"c", L"h"}},
        {L"cookie:", {L"c"}},
        {L"visited:", {L"h"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> urls;
        DWORD size = 4096;
        Buffer buf = Allocate(size);
        HANDLE h = FindFirstUrlCacheEntryW(c.pattern, AsEntry(buf), &size);
        // The loop below reads buf before it asks for another entry, so it relies on this call
        // having filled in the first.
        ASSERT_NE(h, nullptr);
        do {
            urls.push_back(AsEntry(buf)->lpszSourceUrlName);
            size = 4096;
        } while (FindNextUrlCacheEntryW(h, AsEntry(buf), &size));
        FindCloseUrlCache(h);
        EXPECT_EQ(urls, c.urls) << (c.pattern ? "pattern" : "null pattern");
    }
    DWORD size = 4096;
    Buffer buf = Allocate(size);
    // An address prefix is refused as a bad parameter instead of giving an empty result.
    EXPECT_EQ(FindFirstUrlCacheEntryW(L"http://", AsEntry(buf), &size), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(FindFirstUrlCacheEntryW(nullptr, AsEntry(buf), nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(MemoryUrlCacheStore, AddReplacesTheSameAddressAndKeepsOrder)
{
    rt::MemoryUrlCacheStore store;
    store.Add({L"a", NORMAL_CACHE_ENTRY, 1});
    store.Add({L"b", COOKIE_CACHE_ENTRY, 2});
    // The later record replaces type and size but takes over the old place, so a stays ahead of b
    // with size 3.
    store.Add({L"a", COOKIE_CACHE_ENTRY, 3});
    const auto records = store.Snapshot();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].url, L"a");
    EXPECT_EQ(records[0].type, COOKIE_CACHE_ENTRY);
    EXPECT_EQ(records[0].size, 3u);
    EXPECT_EQ(records[1].url, L"b");
    EXPECT_TRUE(store.Remove(L"a"));
    // Fails because the replaced record left no second copy behind.
    EXPECT_FALSE(store.Remove(L"a"));
    store.Clear();
    EXPECT_TRUE(store.Snapshot().empty());
}
