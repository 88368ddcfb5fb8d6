// The URL cache as the web engine's website data: one entry per web site and
// data type. An entry's address is "<type>:<site>", where <site> is the name
// WebKit gives the site's data (its host, e.g. "127.0.0.1") and <type> one of
// the tags below, e.g. "cookie:127.0.0.1" or "disk-cache:127.0.0.1".
//
// Listed are the cookies and what a browser counts as its cache of images and
// files: the HTTP disk and memory caches, the offline application cache and
// the Cache API storage. Cookies carry COOKIE_CACHE_ENTRY, the caches
// NORMAL_CACHE_ENTRY. What a site keeps for itself (local and session storage,
// IndexedDB, service workers) and the engine's own records (HSTS, tracking
// prevention, device id salts) are no cache and are not listed, so clearing
// the cache leaves them alone: a game that keeps its login in local storage
// stays logged in, as with its cookie.
//
// Removing an entry removes that type of data for that site. Snapshot asks
// the engine for the list once and keeps it; Remove works from the list kept,
// so clearing every entry costs one listing and one removal per entry. Only an
// address missing from the list kept (data that came after it) makes Remove
// ask for the list again. The engine answers asynchronously; each call waits
// for it in a nested loop.
#include "runtime/drivers/gtk/gtk_url_cache.h"

#include <memory>

#include "runtime/drivers/gtk/gtk_web_engine.h"

namespace rt::gtk {

namespace {

constexpr DWORD kNormalEntry = 0x00000001;
constexpr DWORD kCookieEntry = 0x00100000;
constexpr unsigned kTimeoutMs = 10000;

struct DataType {
    WebKitWebsiteDataTypes type;
    const char* tag;
};

constexpr DataType kTypes[] = {
    {WEBKIT_WEBSITE_DATA_COOKIES, "cookie"},
    {WEBKIT_WEBSITE_DATA_MEMORY_CACHE, "memory-cache"},
    {WEBKIT_WEBSITE_DATA_DISK_CACHE, "disk-cache"},
    {WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE, "offline-cache"},
    {WEBKIT_WEBSITE_DATA_DOM_CACHE, "dom-cache"},
};

constexpr WebKitWebsiteDataTypes ListedTypes()
{
    unsigned all = 0;
    for (const DataType& t : kTypes)
        all |= t.type;
    return static_cast<WebKitWebsiteDataTypes>(all);
}

unsigned g_fetches = 0;

void FreeRecords(GList* records)
{
    g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

struct Request {
    bool done = false;
    GList* records = nullptr;  // of WebKitWebsiteData, owned
    bool removed = false;
    ~Request() { FreeRecords(records); }
};

// The request lives on in the callback's reference if the wait times out.
using Held = std::shared_ptr<Request>;

GList* Fetch(WebKitWebsiteDataManager* manager)
{
    ++g_fetches;
    auto request = std::make_shared<Request>();
    webkit_website_data_manager_fetch(
        manager, ListedTypes(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* held = static_cast<Held*>(data);
            (*held)->records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                                        nullptr);
            (*held)->done = true;
            delete held;
        },
        new Held(request));
    if (!RunNested([&] { return request->done; }, kTimeoutMs))
        return nullptr;
    GList* records = request->records;
    request->records = nullptr;
    return records;
}

bool RemoveData(WebKitWebsiteDataManager* manager, WebKitWebsiteDataTypes type, WebKitWebsiteData* record)
{
    auto request = std::make_shared<Request>();
    GList* list = g_list_append(nullptr, record);
    webkit_website_data_manager_remove(
        manager, type, list, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* held = static_cast<Held*>(data);
            (*held)->removed =
                webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            (*held)->done = true;
            delete held;
        },
        new Held(request));
    g_list_free(list);
    return RunNested([&] { return request->done; }, kTimeoutMs) && request->removed;
}

}  // namespace

namespace testing {
unsigned UrlCacheFetches() { return g_fetches; }
}  // namespace testing

class UrlCacheStore final : public IUrlCacheStore {
public:
    UrlCacheStore() = default;
    UrlCacheStore(const UrlCacheStore&) = delete;
    UrlCacheStore& operator=(const UrlCacheStore&) = delete;
    ~UrlCacheStore() override { FreeRecords(records_); }

    std::vector<UrlCacheRecord> Snapshot() override
    {
        Refresh();
        std::vector<UrlCacheRecord> out;
        out.reserve(entries_.size());
        for (const Entry& e : entries_)
            out.push_back(e.record);
        return out;
    }

    bool Remove(const std::wstring& url) override
    {
        auto it = Find(url);
        if (it == entries_.end()) {
            Refresh();
            it = Find(url);
            if (it == entries_.end())
                return false;
        }
        const std::string name = ToUtf8(url);
        if (!RemoveData(Profile().data, it->type, it->data)) {
            Trace("cache clear: %s could not be removed", name.c_str());
            return false;
        }
        Trace("cache clear: %s removed", name.c_str());
        entries_.erase(it);
        return true;
    }

private:
    struct Entry {
        UrlCacheRecord record;
        WebKitWebsiteDataTypes type;
        WebKitWebsiteData* data;  // held by records_
    };

    // Asks the engine for the list and keeps it in place of the last one.
    void Refresh()
    {
        entries_.clear();
        FreeRecords(records_);
        records_ = Fetch(Profile().data);
        for (GList* item = records_; item; item = item->next) {
            auto* data = static_cast<WebKitWebsiteData*>(item->data);
            const char* name = webkit_website_data_get_name(data);
            const WebKitWebsiteDataTypes present = webkit_website_data_get_types(data);
            if (!name)
                continue;
            for (const DataType& t : kTypes) {
                if (!(present & t.type))
                    continue;
                Entry entry{{}, t.type, data};
                entry.record.url = FromUtf8((std::string(t.tag) + ":" + name).c_str());
                entry.record.type = t.type == WEBKIT_WEBSITE_DATA_COOKIES ? kCookieEntry : kNormalEntry;
                entry.record.size = webkit_website_data_get_size(data, t.type);
                entries_.push_back(std::move(entry));
            }
        }
    }

    std::vector<Entry>::iterator Find(const std::wstring& url)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->record.url == url)
                return it;
        return entries_.end();
    }

    GList* records_ = nullptr;  // of WebKitWebsiteData, owned: the last list
    std::vector<Entry> entries_;
};

IUrlCacheStore* UrlCacheStoreOfProfile()
{
    return WebModuleState().cache ? WebModuleState().cache.get()
                                  : (WebModuleState().cache = std::make_unique<UrlCacheStore>()).get();
}

}  // namespace rt::gtk
