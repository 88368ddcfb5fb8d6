// URL cache stores beside the driver's: one held in memory, and the test hook
// that makes the URL cache functions of wininet.h use a store of the caller's.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/driver.h"

namespace rt {

// A URL cache held in memory, in the order entries were added; adding an
// address that is already there replaces its entry. The null driver hands one
// out, and tests fill it.
class MemoryUrlCacheStore final : public IUrlCacheStore {
public:
    void Add(UrlCacheRecord record);
    void Clear();
    std::vector<UrlCacheRecord> Snapshot() override;
    bool Remove(const std::wstring& url) override;

private:
    std::mutex mutex_;
    std::vector<UrlCacheRecord> records_;
};

namespace shell::testing {
// Makes the URL cache functions use this store (nullptr: no store at all)
// instead of the driver's, until ResetUrlCacheStore.
void SetUrlCacheStore(IUrlCacheStore* store);
void ResetUrlCacheStore();
}  // namespace shell::testing

}  // namespace rt
