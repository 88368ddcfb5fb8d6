// Where this copy of the program keeps what its web pages store, decided
// once per process before the engine opens anything.
//
// Copies: a running copy owns its storage for as long as it runs, by an
// exclusive lock on a file in its data folder that the system drops when the
// process ends, however it ends. The first copy has slot 0, the folders of
// ProfileDataDir() and ProfileCacheDir() as they have always been; a copy
// that starts while slot 0 is held takes the next free slot n (2, 3, ...),
// whose folders are the same names with ".n" added. A slot's folders stay
// when its copy ends, so the second copy finds its own storage again next time.
//
// Disk space: when a folder the engine writes has less free space than it
// needs to open its databases without losing them (the engine deletes a
// local-storage database it cannot open), the saved storage is left as it
// is and this run keeps everything in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace rt::shell {

struct ProfileStorage {
    int slot = 0;
    // This copy holds the slot's lock (false where the folder could not
    // take one: the slot is then used as before, shared).
    bool locked = false;
    // Nothing goes to disk this run: the free space is too small.
    bool temporary = false;
    std::filesystem::path data;   // the slot's folders
    std::filesystem::path cache;
    // What the player is told about this run's storage; empty when all is well.
    std::wstring notice;
};

// A slot's folders: $XDG_DATA_HOME/<executable>[.n] and
// $XDG_CACHE_HOME/<executable>[.n]. ProfileDataDir() and ProfileCacheDir()
// are those of this copy's slot (slot 0 until it is chosen).
std::filesystem::path ProfileDataDirOf(int slot);
std::filesystem::path ProfileCacheDirOf(int slot);
// This copy's slot, 0 before ChooseProfileStorage.
int CurrentProfileSlot();

// The smallest free space, in bytes, on which the engine may open the
// saved storage. Measured on a small file system: the engine deletes a
// local-storage database that it opens with 24 KB free or less, whatever its
// size, and keeps it with 32 KB; this leaves eight times that.
constexpr std::uint64_t kSafeFreeBytes = 256 * 1024;

// Decides this copy's storage on the first call: takes the first free slot
// (making its folders), checks their free space, and says on stderr which
// slot a second copy uses. Later calls return the same.
const ProfileStorage& ChooseProfileStorage();
// ChooseProfileStorage, and the first time there is a notice, the driver's
// message box with it.
const ProfileStorage& PrepareProfileStorage();

// True when a folder with this much free space (nullopt: unknown) may be
// handed to the engine.
bool SafeFreeSpace(std::optional<std::uint64_t> freeBytes);

// What the player reads when the disk is too full, in the player's language.
std::wstring LowDiskSpaceText(const std::filesystem::path& folder, std::uint64_t freeBytes);

namespace testing {
// While set, free space is read through this function instead of the
// file system.
void SetFreeSpaceReader(std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> reader);
// Drops the choice (and the lock), so that the next call chooses again.
void ForgetProfileStorage();
}  // namespace testing

}  // namespace rt::shell
