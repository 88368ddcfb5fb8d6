/*
 * Settles where this process keeps its saved pages and remembers the answer for later calls. The
 * first call walks the slots, takes a file lock in the first one it can use, makes the cache
 * folder and then measures the free space of both folders. The lock lasts as long as its
 * descriptor stays open, so that descriptor is stored beside the result. A mutex guards the
 * choice, while the slot number is also kept in an atomic for readers that do not lock. Showing
 * the low-space notice is a separate step, done at most once per choice.
 */
#include "runtime/shell/profile_storage.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "runtime/base/utf8.h"
#include "runtime/core/driver.h"
#include "runtime/shell/program.h"
#include "runtime/shell/shellapi.h"
#include "runtime/shell/text.h"

namespace rt::shell {

namespace {

// Slots tried after slot 0: 2 to this; with all of them held, slot 0 is shared.
constexpr int kLastSlot = 64;
constexpr const char* kLockName = ".lock";

// The descriptor must stay open while the slot is in use, since closing it drops the lock; -1
// means that no lock is held. There is no destructor to close it, so dropping the object alone
// would leave the slot locked.
struct Chosen {
    ProfileStorage storage;
    int lockFd = -1;
    bool told = false;
};

std::mutex g_mutex;
std::unique_ptr<Chosen> g_chosen;
std::atomic<int> g_slot{0};
std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> g_freeSpaceReader;

void Say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", kProgram.executable, line.c_str()); }

// The free space for an unprivileged writer on the file system holding the
// folder (or, where it could not be made, its nearest existing parent).
std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder)
{
    // Runs with g_mutex held, because Choose is called under it: a reader that calls
    // ChooseProfileStorage would lock the same mutex twice.
    if (g_freeSpaceReader)
        return g_freeSpaceReader(folder);
    for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
        struct statvfs st {};
        if (::statvfs(p.c_str(), &st) == 0)
            return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
        // Only a missing folder sends the walk upwards: with just /a present, /a/b/c and /a/b give
        // ENOENT and /a is measured. The root is its own parent, so without the second test the
        // loop could repeat there forever.
        if (errno != ENOENT || p == p.parent_path())
            break;
    }
    return std::nullopt;
}

enum class Claim { Held, Taken, Unlockable };

// Tries to take the slot's lock: its file in the slot's data folder, opened
// without following a link (for reading: a lock needs no more), locked
// exclusively without waiting.
Claim TryClaim(int slot, int* fd)
{
    const std::filesystem::path folder = ProfileDataDirOf(slot);
    // The result is not checked, because a folder that could not be made shows up as a failed open
    // below.
    g_mkdir_with_parents(folder.c_str(), 0700);
    const std::filesystem::path file = folder / kLockName;
    *fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (*fd < 0)
        return Claim::Unlockable;
    if (::flock(*fd, LOCK_EX | LOCK_NB) == 0)
        return Claim::Taken;
    // Saved first, since close may overwrite errno, and the value tells a slot in use from a file
    // system that cannot lock.
    const int error = errno;
    ::close(*fd);
    *fd = -1;
    return error == EWOULDBLOCK ? Claim::Held : Claim::Unlockable;
}

void Choose(Chosen& c)
{
    // With every slot held, slot 0 is shared, as before.
    int slot = -1;
    // Tries 0, 2, 3 and so on up to 64, never 1. Held moves on to the next slot; Taken and
    // Unlockable both end the search, the latter leaving storage.locked false.
    for (int candidate = 0; candidate <= kLastSlot && slot < 0; candidate += candidate == 0 ? 2 : 1) {
        const Claim claim = TryClaim(candidate, &c.lockFd);
        if (claim == Claim::Held)
            continue;
        slot = candidate;
        c.storage.locked = claim == Claim::Taken;
        if (claim == Claim::Unlockable)
            Say(text::Format(text::Tr("the storage in %s cannot be locked; another copy of the program may use it too"),
                             ProfileDataDirOf(candidate).c_str()));
    }
    if (slot < 0) {
        slot = 0;
        Say(text::Format(text::Tr("every storage slot is held by a running copy; this copy shares the storage in %s"),
                         ProfileDataDirOf(0).c_str()));
    }
    c.storage.slot = slot;
    c.storage.data = ProfileDataDirOf(slot);
    c.storage.cache = ProfileCacheDirOf(slot);
    g_mkdir_with_parents(c.storage.cache.c_str(), 0700);
    if (slot != 0)
        Say(text::Format(text::Tr("another copy of the program is using the storage in %s; this copy keeps its own "
                                  "in %s and %s"),
                         ProfileDataDirOf(0).c_str(), c.storage.data.c_str(), c.storage.cache.c_str()));

    // The data folder is measured first, and the first folder that is short of space decides, so
    // there is one notice at most. An unknown size passes SafeFreeSpace, which is why *free can be
    // read after the test.
    for (const std::filesystem::path& folder : {c.storage.data, c.storage.cache}) {
        const std::optional<std::uint64_t> free = FreeBytes(folder);
        if (SafeFreeSpace(free))
            continue;
        c.storage.temporary = true;
        c.storage.notice = LowDiskSpaceText(folder, *free);
        Say(text::Format(text::Tr("only %s KB are free for %s; the saved storage is left as it is and nothing is "
                                  "kept after this run"),
                         std::to_string(*free / 1024).c_str(), folder.c_str()));
        break;
    }
}

}  // namespace

// The limit itself is enough: 262144 bytes pass, 262143 do not.
bool SafeFreeSpace(std::optional<std::uint64_t> freeBytes) { return !freeBytes || *freeBytes >= kSafeFreeBytes; }

std::wstring LowDiskSpaceText(const std::filesystem::path& folder, std::uint64_t freeBytes)
{
    // TRANSLATORS: the free space in KB, the folder, the space needed in KB.
    return rt::Utf8ToWide(text::Format(
        text::Tr("The disk is too full to keep the game's saved data safely: only %s KB are free for %s, "
                 "and at least %s KB are needed.\n\n"
                 "Your saved logins and game data stay as they are. This time nothing is saved: you will have "
                 "to log in again. Free some disk space and restart the game to use them again."),
        std::to_string(freeBytes / 1024).c_str(), folder.c_str(), std::to_string(kSafeFreeBytes / 1024).c_str()));
}

const ProfileStorage& ChooseProfileStorage()
{
    std::lock_guard lock(g_mutex);
    if (!g_chosen) {
        auto chosen = std::make_unique<Chosen>();
        Choose(*chosen);
        // Published only after Choose returns, so CurrentProfileSlot gives 0 while the slots are
        // still being tried.
        g_slot = chosen->storage.slot;
        g_chosen = std::move(chosen);
    }
    return g_chosen->storage;
}

const ProfileStorage& PrepareProfileStorage()
{
    // Must come before the lock below, as it takes the same non-recursive mutex.
    const ProfileStorage& storage = ChooseProfileStorage();
    bool tell = false;
    {
        std::lock_guard lock(g_mutex);
        tell = !g_chosen->told && !storage.notice.empty();
        g_chosen->told = true;
    }
    // Shown after the mutex is released, so an open message box does not block other callers of
    // ChooseProfileStorage.
    if (tell)
        rt::CurrentDriver().ShowMessage(rt::Utf8ToWide(kProgram.product), storage.notice);
    return storage;
}

int CurrentProfileSlot() { return g_slot; }

namespace testing {
void SetFreeSpaceReader(std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> reader)
{
    std::lock_guard lock(g_mutex);
    g_freeSpaceReader = std::move(reader);
}

// References returned earlier by ChooseProfileStorage dangle after this call.
void ForgetProfileStorage()
{
    std::lock_guard lock(g_mutex);
    if (g_chosen && g_chosen->lockFd >= 0)
        ::close(g_chosen->lockFd);
    g_chosen.reset();
    g_slot = 0;
}
}  // namespace testing

}  // namespace rt::shell
