// Where a copy of the program keeps its pages' storage: the slot a copy takes
// while others hold theirs, the lock that goes with the process, and the
// free-space rule that keeps a too full disk away from the saved storage,
// with the message box that tells the player.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "null_fixture.h"
#include "runtime/afx/afxhtml.h"
#include "runtime/base/utf8.h"
#include "runtime/shell/profile_storage.h"
#include "runtime/shell/program.h"
#include "runtime/shell/shellapi.h"
#include "test_shell_support.h"

namespace {

using shelltest::ScopedEnv;
using shelltest::TempDir;
namespace fs = std::filesystem;
namespace shell = rt::shell;

// Base name of the storage folders: slot 0 uses it bare, a higher slot adds a dot and its number,
// so slot 3 gets this name followed by ".3".
const std::string kName = shell::kProgram.executable;

// Another copy holding a slot: its lock, taken on a file description of its own.
class HeldSlot {
public:
    // An flock lock belongs to the open file description, so this one conflicts with the program's
    // own lock even inside the same process. A failure is not reported here; a test that depends
    // on the lock has to ask Locked().
    explicit HeldSlot(int slot)
    {
        const fs::path folder = shell::ProfileDataDirOf(slot);
        // O_CREAT makes the lock file but not its folder, and no copy may have used this slot yet.
        fs::create_directories(folder);
        fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // LOCK_NB makes a slot that is already taken fail at once instead of hanging the test.
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the descriptor releases the lock. The lock file and the folder stay behind, as they
    // do when a real copy ends.
    ~HeldSlot()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// The temporary folder is declared before the two variables because their values are built from
// it. As members they are all set before SetUp runs and outlive TearDown.
class ProfileStorageTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        // The choice is kept for the whole process, so one left from an earlier test would still
        // point into that test's folder.
        shell::testing::ForgetProfileStorage();
    }
    void TearDown() override
    {
        shell::testing::ForgetProfileStorage();
        // Takes away a reader the test installed, so its made-up free space does not reach the
        // next test.
        shell::testing::SetFreeSpaceReader({});
        NullDriverTest::TearDown();
    }
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", (home / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (home / "cache").string()};
};

TEST_F(ProfileStorageTest, OneCopyKeepsTheFoldersItAlwaysHad)
{
    const shell::ProfileStorage& s = shell::ChooseProfileStorage();
    EXPECT_EQ(s.slot, 0);
    EXPECT_TRUE(s.locked);
    EXPECT_FALSE(s.temporary);
    EXPECT_TRUE(s.notice.empty());
    EXPECT_EQ(s.data, home / "data" / kName);
    EXPECT_EQ(s.cache, home / "cache" / kName);
    EXPECT_EQ(shell::ProfileDataDir(), s.data);
    EXPECT_EQ(shell::ProfileCacheDir(), s.cache);
    EXPECT_TRUE(fs::is_directory(s.data));
    EXPECT_TRUE(fs::is_directory(s.cache));
    // Asked again, the same choice.
    EXPECT_EQ(&shell::ChooseProfileStorage(), &s);
}

TEST_F(ProfileStorageTest, ACopyTakesTheFirstSlotNoOtherCopyHolds)
{
    // Slot 1 does not exist: with 0 held the next is 2. A gap is filled before a higher number is
    // tried, so {0, 3} gives 2, and {2} alone leaves 0 free.
    struct Case {
        std::vector<int> held;
        int slot;
    } cases[] = {{{0}, 2}, {{0, 2}, 3}, {{2}, 0}, {{0, 3}, 2}, {{0, 2, 3, 4}, 5}};
    for (const Case& c : cases) {
        // Releases the slot taken in the previous round. The third case takes slot 0, and without
        // this the fourth could not hold 0 itself.
        shell::testing::ForgetProfileStorage();
        std::vector<std::unique_ptr<HeldSlot>> others;
        for (int slot : c.held) {
            others.push_back(std::make_unique<HeldSlot>(slot));
            ASSERT_TRUE(others.back()->Locked()) << slot;
        }
        const shell::ProfileStorage& s = shell::ChooseProfileStorage();
        EXPECT_EQ(s.slot, c.slot);
        EXPECT_TRUE(s.locked);
        const std::string folder = c.slot == 0 ? kName : kName + "." + std::to_string(c.slot);
        EXPECT_EQ(shell::ProfileDataDir(), home / "data" / folder);
        // The cache folder, and with it the one the cache cleaner empties.
        EXPECT_EQ(shell::ProfileCacheDir(), home / "cache" / folder);
        WCHAR path[MAX_PATH + 1] = {};
        ASSERT_TRUE(::SHGetSpecialFolderPathW(nullptr, path, CSIDL_INTERNET_CACHE, FALSE));
        EXPECT_EQ(shelltest::W(home / "cache" / folder), std::wstring(path));
    }
}

TEST_F(ProfileStorageTest, WithEverySlotHeldACopySharesSlotZeroAsBefore)
{
    std::vector<std::unique_ptr<HeldSlot>> others;
    others.push_back(std::make_unique<HeldSlot>(0));
    // Starts at 2 because there is no slot 1; together with slot 0 this holds 64 locks.
    for (int slot = 2; slot <= 64; ++slot)
        others.push_back(std::make_unique<HeldSlot>(slot));
    const shell::ProfileStorage& s = shell::ChooseProfileStorage();
    EXPECT_EQ(s.slot, 0);
    // The shared slot is used without a lock, which is how this outcome differs from a normal slot
    // 0.
    EXPECT_FALSE(s.locked);
    EXPECT_EQ(shell::ProfileDataDir(), home / "data" / kName);
}

TEST_F(ProfileStorageTest, ASlotKeepsItsStorageForTheNextTimeItIsTaken)
{
    {
        HeldSlot first(0);
        ASSERT_EQ(shell::ChooseProfileStorage().slot, 2);
        shelltest::WriteText(shell::ProfileDataDir() / "kept", "second copy");
        shell::testing::ForgetProfileStorage();  // the second copy ends
    }
    // The second copy alone: slot 0, as any single copy.
    EXPECT_EQ(shell::ChooseProfileStorage().slot, 0);
    // Slot 0 has to be let go first, or the lock on the next line could not be taken.
    shell::testing::ForgetProfileStorage();
    HeldSlot first(0);
    ASSERT_EQ(shell::ChooseProfileStorage().slot, 2);
    std::ifstream kept(shell::ProfileDataDir() / "kept");
    std::string text;
    // If the file is gone the read leaves the text empty, and the comparison below fails.
    std::getline(kept, text);
    EXPECT_EQ(text, "second copy");
}

TEST_F(ProfileStorageTest, ACopyThatDiesLetsGoOfItsSlot)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork comes before this process chooses, so the child makes its own choice and the parent
    // inherits no share in its lock.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // One character is enough for the single digit expected here.
        const char slot = static_cast<char>('0' + shell::ChooseProfileStorage().slot);
        (void)!::write(ready[1], &slot, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char slot = 0;
    // Waits until the child has its slot, so the parent's choice cannot come first. With the
    // parent's write end closed, a child that dies early gives end of file instead of a hang.
    ASSERT_EQ(::read(ready[0], &slot, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(slot, '0');
    EXPECT_EQ(shell::ChooseProfileStorage().slot, 2);
    // Without this the kept choice, slot 2, would simply be returned again below.
    shell::testing::ForgetProfileStorage();
    // Killed, with no chance to clean up: the system drops its lock.
    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped its descriptors are closed, so the lock is certain to be gone
    // before the next choice.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(shell::ChooseProfileStorage().slot, 0);
}

TEST(FreeSpaceRule, TooLittleFreeSpaceIsNotSafe)
{
    // The limit itself counts as enough: one byte less is refused, exactly kSafeFreeBytes is
    // accepted.
    struct Case {
        std::optional<std::uint64_t> free;
        bool safe;
    } cases[] = {{0, false},
                 {16 * 1024, false},
                 {32 * 1024, false},
                 {shell::kSafeFreeBytes - 1, false},
                 {shell::kSafeFreeBytes, true},
                 {std::uint64_t{1} << 40, true},
                 // A file system that does not say: no reason to hold the storage back.
                 {std::nullopt, true}};
    for (const Case& c : cases)
        EXPECT_EQ(shell::SafeFreeSpace(c.free), c.safe) << (c.free ? std::to_string(*c.free) : "unknown");
}

TEST_F(ProfileStorageTest, AFullDiskLeavesTheSavedStorageAloneForATemporaryOne)
{
    struct Case {
        const char* full;  // the folder whose file system is full
        std::uint64_t free;
    } cases[] = {{"data", 0}, {"data", 16 * 1024}, {"cache", 0}};
    for (const Case& c : cases) {
        shell::testing::ForgetProfileStorage();
        const fs::path full = home / c.full / kName;
        // The lambda refers to this round's locals, so it is replaced in each round and again
        // after the loop. Every folder but the full one reports 1 GiB, which shows that either
        // folder alone is enough to force temporary storage.
        shell::testing::SetFreeSpaceReader([&](const fs::path& folder) -> std::optional<std::uint64_t> {
            return folder == full ? c.free : std::uint64_t{1} << 30;
        });
        const shell::ProfileStorage& s = shell::ChooseProfileStorage();
        EXPECT_TRUE(s.temporary) << c.full;
        EXPECT_EQ(s.notice, shell::LowDiskSpaceText(full, c.free));
        // Checked apart from the line above, which would still pass if LowDiskSpaceText left the
        // folder out.
        EXPECT_NE(s.notice.find(rt::Utf8ToWide(full.string())), std::wstring::npos);
    }
    shell::testing::ForgetProfileStorage();
    shell::testing::SetFreeSpaceReader([](const fs::path&) { return shell::kSafeFreeBytes; });
    EXPECT_FALSE(shell::ChooseProfileStorage().temporary);
    EXPECT_TRUE(shell::ChooseProfileStorage().notice.empty());
}

// A view that is a plain object of the test (the base deletes itself).
class CKeptView : public CHtmlView {
public:
    // Left empty because the base's delete would be run on an object that lives on the stack.
    void PostNcDestroy() override {}
};

TEST_F(ProfileStorageTest, ThePlayerIsToldOnceInAMessageBoxBeforeTheFirstView)
{
    // Makes the driver act as an engine that saves page data; the last test leaves this unset and
    // no storage is chosen.
    driver.storesPageData = true;
    shell::testing::SetFreeSpaceReader([](const fs::path&) { return std::uint64_t{0}; });
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    CKeptView first;
    ASSERT_TRUE(first.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &parent, 1));
    const shell::ProfileStorage& s = shell::ChooseProfileStorage();
    ASSERT_TRUE(s.temporary);
    // Stops the test here if no box was shown, since the next lines index the first message.
    ASSERT_EQ(driver.shownMessages.size(), 1u);
    EXPECT_EQ(driver.shownMessages[0].caption, rt::Utf8ToWide(shell::kProgram.product));
    EXPECT_EQ(driver.shownMessages[0].text, s.notice);
    // A second view says nothing more.
    CKeptView second;
    EXPECT_TRUE(second.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &parent, 2));
    EXPECT_EQ(driver.shownMessages.size(), 1u);
    second.DestroyWindow();
    first.DestroyWindow();
    parent.DestroyWindow();
}

TEST_F(ProfileStorageTest, NothingIsChosenWhereTheEngineKeepsNothingOnDisk)
{
    // A full disk everywhere, so that a choice made by mistake would show up as a message box.
    shell::testing::SetFreeSpaceReader([](const fs::path&) { return std::uint64_t{0}; });
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    CKeptView view;
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &parent, 1));
    EXPECT_TRUE(driver.shownMessages.empty());
    // Choosing creates the data folder, so its absence shows that no choice was made. Calling
    // ChooseProfileStorage here to find out would itself make one.
    EXPECT_FALSE(fs::exists(home / "data"));
    view.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace
