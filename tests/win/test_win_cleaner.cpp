// The cache cleaner's folder walk and index wipe on the Windows file system.
#include <gtest/gtest.h>

#include "game/cache_cleaner.h"
#include "game/zarvo_client_dlg.h"
#include "win_support.h"

namespace {

using Names = std::vector<std::wstring>;

// A tree with files, nested folders, a read-only file, desktop.ini files in
// any case and an index file.
void MakeTree(const wintest::ScratchFolder& root)
{
    ::CreateDirectoryW((root / L"sub").c_str(), nullptr);
    ::CreateDirectoryW((root / L"sub\\deeper").c_str(), nullptr);
    wintest::WriteFileBytes(root / L"a.txt", "a");
    wintest::WriteFileBytes(root / L"desktop.ini", "[.ShellClassInfo]");
    // Neither expected list names this file, so the walk has to delete it like any other.
    wintest::WriteFileBytes(root / L"index.dat", std::string(300, 'x'));
    // The read-only attribute is set after the write. Windows refuses to delete a file that
    // carries it, so the walk has to clear the attribute first, and this file is missing from both
    // expected lists.
    wintest::WriteFileBytes(root / L"locked.bin", "r");
    ::SetFileAttributesW((root / L"locked.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    wintest::WriteFileBytes(root / L"sub\\b.txt", "b");
    // The spelling differs from the one in the root, so a comparison that minds case would delete
    // this file and then the folder sub with it.
    wintest::WriteFileBytes(root / L"sub\\Desktop.INI", "[.ShellClassInfo]");
    wintest::WriteFileBytes(root / L"sub\\deeper\\c.txt", "c");
}

struct WalkCase {
    const char* what;
    BOOL deleteDesktopIni;
    // Paths relative to the root, in the order ListTree gives them, because the vectors are
    // compared element by element.
    Names left;
};

class FolderWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(FolderWalkTest, DeletesEverythingButWhatItKeeps)
{
    const WalkCase& c = GetParam();
    wintest::ScratchFolder root(L"walk");
    MakeTree(root);

    // A desktop.ini kept on purpose, and the folder kept because of it, do not count as failure:
    // the result is TRUE in both cases.
    EXPECT_TRUE(CZarvoClientDlg::DeleteFolderContents(root.Path().c_str(), c.deleteDesktopIni, FALSE));

    EXPECT_EQ(c.left, wintest::ListTree(root.Path())) << c.what;
    EXPECT_TRUE(wintest::Exists(root.Path())) << "the folder itself stays";
}

// In the first case sub\deeper holds only c.txt, so it is emptied and removed, while sub still
// holds Desktop.INI and stays. In the second nothing holds a folder back, so the list is empty.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FolderWalkTest,
    ::testing::Values(
        // A folder that keeps a desktop.ini is not empty and stays.
        WalkCase{"desktop.ini kept at every depth", FALSE, Names{L"desktop.ini", L"sub", L"sub\\Desktop.INI"}},
        WalkCase{"desktop.ini deleted too", TRUE, Names{}}), wintest::CaseName());

// A symbolic link in the folder is deleted itself; what it leads to stays.
TEST(FolderWalk, LinksAreDeletedNotFollowed)
{
    wintest::ScratchFolder root(L"walk-links");
    wintest::ScratchFolder outside(L"walk-outside");
    wintest::WriteFileBytes(outside / L"keep.txt", "keep");
    const BOOL madeFolderLink = ::CreateSymbolicLinkW((root / L"folder-link").c_str(), outside.Path().c_str(),
                                                     SYMBOLIC_LINK_FLAG_DIRECTORY);
    const DWORD folderLinkError = ::GetLastError();
    const BOOL madeFileLink = ::CreateSymbolicLinkW((root / L"file-link").c_str(), (outside / L"keep.txt").c_str(), 0);
    const DWORD fileLinkError = ::GetLastError();
    if (!madeFolderLink || !madeFileLink)
        GTEST_SKIP() << "this system refuses to make symbolic links (errors " << folderLinkError << ", "
                     << fileLinkError << "; on Windows they need developer mode or the right to make them)";
    // Some systems report success and make nothing (Wine 8 does): a walk of a
    // folder without links would prove nothing about links.
    const DWORD folderLink = ::GetFileAttributesW((root / L"folder-link").c_str());
    const DWORD fileLink = ::GetFileAttributesW((root / L"file-link").c_str());
    if (folderLink == INVALID_FILE_ATTRIBUTES && fileLink == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "CreateSymbolicLinkW reported success but made no link (as Wine 8 does)";
    ASSERT_NE(folderLink, INVALID_FILE_ATTRIBUTES) << "the link to a folder was not made";
    ASSERT_NE(fileLink, INVALID_FILE_ATTRIBUTES) << "the link to a file was not made";
    // The cleaner relies on this: a link to a folder is a folder and a reparse point.
    ASSERT_EQ(folderLink & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    ASSERT_NE(fileLink & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    EXPECT_TRUE(CZarvoClientDlg::DeleteFolderContents(root.Path().c_str(), FALSE, FALSE));

    EXPECT_EQ(Names{}, wintest::ListTree(root.Path()));
    EXPECT_EQ(Names{L"keep.txt"}, wintest::ListTree(outside.Path()));
}

TEST(FolderWalk, MissingFolderIsReported)
{
    wintest::ScratchFolder root(L"walk-missing");
    EXPECT_FALSE(CZarvoClientDlg::DeleteFolderContents((root / L"not-there").c_str(), FALSE, FALSE));
}

struct WipeCase {
    const char* what;
    std::size_t size;
    // False when the file is no longer than the 64-byte header, so that there is nothing to zero.
    bool changes;
};

class IndexWipeTest : public ::testing::TestWithParam<WipeCase> {};

// The first 64 bytes stay, the rest turns to zeros, the size stays.
TEST_P(IndexWipeTest, ZerosAllButTheHeader)
{
    const WipeCase& c = GetParam();
    wintest::ScratchFolder root(L"wipe");
    // The letters A to Z repeat and none of them is zero, so a wiped byte always differs from an
    // untouched one. Offset 64, the first to be wiped, holds 'M' (64 % 26 is 12).
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    wintest::WriteFileBytes(root / L"index.dat", bytes);

    EXPECT_TRUE(WipeIndexFile(root.Path().c_str(), L"index.dat"));

    std::string expected = bytes;
    // The condition also protects the iterator: in an empty string begin() + 64 would lie past the
    // end.
    if (c.changes)
        std::fill(expected.begin() + 64, expected.end(), '\0');
    EXPECT_EQ(expected, wintest::ReadFileBytes(root / L"index.dat")) << c.what;
}

// The sizes sit on both sides of the 64-byte limit: 64 leaves the file as it was, 65 zeros just
// the last byte, and 25000 zeros 24936 bytes. An empty file still counts as a successful wipe.
INSTANTIATE_TEST_SUITE_P(Sizes, IndexWipeTest,
                         ::testing::Values(WipeCase{"empty", 0, false}, WipeCase{"header only", 64, false},
                                           WipeCase{"one byte past the header", 65, true},
                                           WipeCase{"more than one block of zeros", 25000, true}), wintest::CaseName());

TEST(IndexWipe, MissingFileIsReported)
{
    wintest::ScratchFolder root(L"wipe-missing");
    EXPECT_FALSE(WipeIndexFile(root.Path().c_str(), L"index.dat"));
}

}  // namespace
