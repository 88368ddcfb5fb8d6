// The URL cache as the web engine's website data: one entry per web site and
// data type. An entry's address is "<type>:<site>", where <site> is the name
// WebKit gives the site's data (its host, e.g. "127.0.0.1") and <type> one of
// the tags below, e.g. "cookie:127.0.0.1" or "disk-cache:127.0.0.1". Cookies
// carry COOKIE_CACHE_ENTRY, everything else NORMAL_CACHE_ENTRY. Removing an
// entry removes that type of data for that site. The engine answers
// asynchronously; each call waits for it in a nested loop.
#include "runtime/drivers/gtk/gtk_internal.h"

#include <memory>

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
    {WEBKIT_WEBSITE_DATA_SESSION_STORAGE, "session-storage"},
    {WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, "local-storage"},
    {WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES, "indexeddb"},
    {WEBKIT_WEBSITE_DATA_HSTS_CACHE, "hsts"},
    {WEBKIT_WEBSITE_DATA_ITP, "itp"},
    {WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS, "service-worker"},
    {WEBKIT_WEBSITE_DATA_DOM_CACHE, "dom-cache"},
    {WEBKIT_WEBSITE_DATA_DEVICE_ID_HASH_SALT, "device-id"},
};

struct Request {
    bool done = false;
    GList* records = nullptr;  // of WebKitWebsiteData, owned
    bool removed = false;
    ~Request() { g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref)); }
};

// The request lives on in the callback's reference if the wait times out.
using Held = std::shared_ptr<Request>;

GList* Fetch(WebKitWebsiteDataManager* manager)
{
    auto request = std::make_shared<Request>();
    webkit_website_data_manager_fetch(
        manager, WEBKIT_WEBSITE_DATA_ALL, nullptr,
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

class UrlCacheStore final : public IUrlCacheStore {
public:
    std::vector<UrlCacheRecord> Snapshot() override
    {
        std::vector<UrlCacheRecord> out;
        GList* records = Fetch(Profile().data);
        for (GList* item = records; item; item = item->next) {
            auto* record = static_cast<WebKitWebsiteData*>(item->data);
            const char* name = webkit_website_data_get_name(record);
            const WebKitWebsiteDataTypes present = webkit_website_data_get_types(record);
            for (const DataType& t : kTypes) {
                if (!(present & t.type) || !name)
                    continue;
                UrlCacheRecord entry;
                entry.url = FromUtf8((std::string(t.tag) + ":" + name).c_str());
                entry.type = t.type == WEBKIT_WEBSITE_DATA_COOKIES ? kCookieEntry : kNormalEntry;
                entry.size = webkit_website_data_get_size(record, t.type);
                out.push_back(std::move(entry));
            }
        }
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        return out;
    }

    bool Remove(const std::wstring& url) override
    {
        const std::string text = ToUtf8(url);
        const auto colon = text.find(':');
        if (colon == std::string::npos)
            return false;
        const std::string tag = text.substr(0, colon);
        const std::string name = text.substr(colon + 1);
        const DataType* type = nullptr;
        for (const DataType& t : kTypes)
            if (tag == t.tag)
                type = &t;
        if (!type || name.empty())
            return false;
        WebKitWebsiteDataManager* manager = Profile().data;
        GList* records = Fetch(manager);
        bool removed = false;
        for (GList* item = records; item; item = item->next) {
            auto* record = static_cast<WebKitWebsiteData*>(item->data);
            if (g_strcmp0(webkit_website_data_get_name(record), name.c_str()) == 0 &&
                (webkit_website_data_get_types(record) & type->type)) {
                removed = RemoveData(manager, type->type, record);
                break;
            }
        }
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        return removed;
    }
};

IUrlCacheStore* GtkDriver::UrlCache()
{
    if (!state_->cache)
        state_->cache = std::make_unique<UrlCacheStore>();
    return state_->cache.get();
}

}  // namespace rt::gtk
