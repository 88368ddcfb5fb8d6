// The desktop shortcut on Windows: a .lnk file on the user's desktop,
// read back through the shell's own link object.
#include <gtest/gtest.h>

#include "app/desktop_shortcut.h"
#include "runtime/shell/shellapi.h"
#include "runtime/shell/shelllink.h"
#include "win_support.h"

namespace {

struct LinkContents {
    // Starts as a failure, so a link object that could not be created or queried is not mistaken
    // for a loaded file.
    HRESULT loaded = E_FAIL;
    std::wstring target;
    std::wstring description;
};

// Loads the file through the link object's IPersistFile side, then asks the same object for its
// fields. COM must already be initialised on the calling thread, or the creation fails and the
// result keeps its defaults. Fields that cannot be read stay empty.
LinkContents ReadLink(const std::wstring& path)
{
    LinkContents contents;
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return contents;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        contents.loaded = file->Load(path.c_str(), STGM_READ);
        wchar_t text[MAX_PATH] = {};
        if (SUCCEEDED(contents.loaded) && SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0)))
            contents.target = text;
        // The buffer still holds the target path; clearing it keeps that path from passing as the
        // description.
        text[0] = L'\0';
        if (SUCCEEDED(contents.loaded) && SUCCEEDED(link->GetDescription(text, MAX_PATH)))
            contents.description = text;
        // QueryInterface added a reference of its own, so both pointers are released.
        file->Release();
    }
    link->Release();
    return contents;
}

// Gives the path without a closing backslash, which callers add, or an empty string when the shell
// cannot name the folder.
std::wstring DesktopFolder()
{
    wchar_t desktop[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, desktop)))
        return std::wstring();
    return desktop;
}

struct ShortcutCase {
    const char* what;
    const wchar_t* module;  // relative to a scratch folder
    const wchar_t* link;    // the file name expected on the desktop
};

class DesktopShortcutTest : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(DesktopShortcutTest, LinkOnTheDesktopLeadsToTheProgram)
{
    const ShortcutCase& c = GetParam();
    wintest::ScratchFolder folder(L"shortcut");
    ::CreateDirectoryW((folder / L"v1.2").c_str(), nullptr);
    const std::wstring module = folder / c.module;
    // The content is a mere placeholder: the file is there for the link to point to and is not
    // run.
    wintest::WriteFileBytes(module, "MZ");
    const std::wstring desktop = DesktopFolder();
    // With an empty folder name the link path would begin with a backslash and point to the root
    // of the current drive.
    ASSERT_FALSE(desktop.empty());
    // A link left by an earlier run is removed before the call, so finding one afterwards proves
    // that this call wrote it.
    const std::wstring link = desktop + L"\\" + c.link;
    ::DeleteFileW(link.c_str());

    CreateDesktopShortcutFor(module.c_str());

    ASSERT_TRUE(wintest::Exists(link)) << c.what;
    const LinkContents contents = ReadLink(link);
    EXPECT_EQ(S_OK, contents.loaded) << c.what;
    // The target is the full path including folder and extension; only the link's own name is
    // shortened.
    EXPECT_EQ(module, contents.target) << c.what;
    EXPECT_EQ(L"", contents.description) << c.what;
    ::DeleteFileW(link.c_str());
}

// For my.game.client.exe the cut falls at the last full stop, which leaves my.game.client before
// .lnk is added. For v1.2\Client.exe the folder part is dropped as well, so the link lies directly
// on the desktop.
INSTANTIATE_TEST_SUITE_P(
    Names, DesktopShortcutTest,
    ::testing::Values(ShortcutCase{"extension dropped", L"Lumo Client.exe", L"Lumo Client.lnk"},
                      ShortcutCase{"only the last extension dropped", L"my.game.client.exe", L"my.game.client.lnk"},
                      ShortcutCase{"no full stop keeps the whole name", L"Client", L"Client.lnk"},
                      ShortcutCase{"full stops in folders play no part", L"v1.2\\Client.exe", L"Client.lnk"}), wintest::CaseName());

// Every start writes the shortcut again: an old one, even one leading
// elsewhere, is replaced by one to the running program.
TEST(DesktopShortcut, RewrittenLinkLeadsToTheNewProgram)
{
    wintest::ScratchFolder folder(L"shortcut-again");
    ::CreateDirectoryW((folder / L"old").c_str(), nullptr);
    ::CreateDirectoryW((folder / L"new").c_str(), nullptr);
    // Both programs share one file name, so both calls write to the same Lumo.lnk and the second
    // has to replace the first.
    wintest::WriteFileBytes(folder / L"old\\Lumo.exe", "MZ");
    wintest::WriteFileBytes(folder / L"new\\Lumo.exe", "MZ");
    const std::wstring link = DesktopFolder() + L"\\Lumo.lnk";

    CreateDesktopShortcutFor((folder / L"old\\Lumo.exe").c_str());
    // Without this check the test could pass even if the first call had written nothing, and no
    // replacement would have been shown.
    ASSERT_EQ(folder / L"old\\Lumo.exe", ReadLink(link).target);
    CreateDesktopShortcutFor((folder / L"new\\Lumo.exe").c_str());
    EXPECT_EQ(folder / L"new\\Lumo.exe", ReadLink(link).target);
    ::DeleteFileW(link.c_str());
}

}  // namespace
