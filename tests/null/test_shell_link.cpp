// The shell link object: COM initialisation, and saving a link as a desktop
// entry whose Exec line gives back exactly the target path.

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/shell/objbase.h"
#include "runtime/shell/program.h"
#include "runtime/shell/shelllink.h"
#include "test_shell_support.h"

using namespace shelltest;
namespace de = rt::shell::desktop_entry;

namespace {

// COM initialised for the test's thread, as the framework does at start.
class OleScope {
public:
    // SUCCEEDED also accepts S_FALSE, the answer when the thread is already initialised. That
    // answer counts as an initialisation too, so the destructor's matching call is right in both
    // cases.
    OleScope() { EXPECT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    ~OleScope() { OleUninitialize(); }
};

// Returns the object with one reference, which the caller must release, or null when creation
// fails.
IShellLinkW* NewLink()
{
    IShellLinkW* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    return link;
}

// The steps the program takes: target, empty description, save through the
// persist interface, release.
HRESULT SaveLink(const std::wstring& target, const std::wstring& linkPath, const std::wstring& description = L"")
{
    IShellLinkW* link = NewLink();
    if (link == nullptr)
        return E_FAIL;
    // The results of the setters are not looked at. A text that the link refuses shows up in the
    // result returned at the end, which the tests for bad text rely on.
    link->SetPath(target.c_str());
    link->SetDescription(description.c_str());
    IPersistFile* file = nullptr;
    HRESULT hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        hr = file->Save(linkPath.c_str(), TRUE);
        // The query added a reference of its own, so this release and the one on link are both
        // needed to free the object.
        file->Release();
    }
    link->Release();
    return hr;
}

// Sorted because a directory is listed in no fixed order. Hidden names are included, so a
// temporary file left by a save would show up here.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the file with GLib's key file parser and splits Exec with GLib's
// shell-style parser: a check independent of the runtime's own reader.
std::vector<std::string> ExecByGLib(const fs::path& entry)
{
    // Undoes the writer's layers from the outside in: GLib removes the key file escapes, the loop
    // turns %% into %, and the shell parser removes the quotes. A failure on the way gives an
    // empty list, which cannot equal the one-element list a test expects.
    GKeyFile* kf = g_key_file_new();
    std::vector<std::string> args;
    if (g_key_file_load_from_file(kf, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
        if (exec != nullptr) {
            std::string s;
            for (const char* p = exec; *p; ++p) {
                s += *p;
                // Skips the second sign of a pair: 100%% becomes 100%. A single % is copied as it
                // is, so an unescaped one in the file is not noticed by this loop.
                if (*p == '%' && p[1] == '%')
                    ++p;
            }
            gchar** argv = nullptr;
            if (g_shell_parse_argv(s.c_str(), nullptr, &argv, nullptr)) {
                for (gchar** a = argv; *a; ++a)
                    args.emplace_back(*a);
                // Freed here because GLib hands over both the argument array and the string; the
                // copies in args are independent of them.
                g_strfreev(argv);
            }
            g_free(exec);
        }
    }
    g_key_file_free(kf);
    return args;
}

// Reads the entry with the runtime's own functions, in the order the format needs: parse the
// lines, undo the string escapes, then split the command. Each step can refuse its input, and a
// refusal gives an empty list.
std::vector<std::string> ExecByRuntime(const fs::path& entry)
{
    const auto keys = de::Parse(ReadText(entry));
    if (!keys || !keys->count("Exec"))
        return {};
    const auto exec = de::UnescapeString(keys->at("Exec"));
    const auto args = exec ? de::SplitExec(*exec) : std::nullopt;
    return args ? *args : std::vector<std::string>{};
}

class ShellLinkTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, which keeps COM open for the whole life of the
    // fixture.
    OleScope ole;
    TempDir tmp;
    fs::path desktop = tmp / "Desktop";
    void SetUp() override { fs::create_directory(desktop); }
};

}  // namespace

// ---------------------------------------------------------------- COM

TEST(Com, CreationNeedsInitialisationOnTheCallingThread)
{
    // Starts as a non-null value, so the null found afterwards shows that the failing call cleared
    // it.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);

    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    // Already initialised, yet this still adds one to the count and needs its own uninitialise
    // call.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // OleInitialize made this a single-threaded apartment, so another model is refused. The failed
    // call adds nothing to the count, which leaves two to undo.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

    // Initialisation belongs to a thread: this one has none, although the thread that started it
    // does.
    std::thread([] {
        void* other = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &other),
                  CO_E_NOTINITIALIZED);
    }).join();

    auto* link = static_cast<IShellLinkW*>(nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    link->Release();

    // Takes the count from two to one, so creation still works; OleUninitialize below takes it to
    // zero.
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object), S_OK)
        << "one initialisation is still open";
    static_cast<IShellLinkW*>(object)->Release();
    OleUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
              CO_E_NOTINITIALIZED);
}

TEST(Com, CreationRefusesWhatItCannotMake)
{
    OleScope ole;
    void* object = nullptr;
    const CLSID unknown = {0x12345678, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Merely a non-null value standing for an outer object. Creation is refused before anything
    // could be called through it.
    auto* outer = reinterpret_cast<IUnknown*>(&object);
    const struct {
        const CLSID* clsid;
        IUnknown* outer;
        DWORD context;
        const IID* iid;
        HRESULT result;
    } cases[] = {
        {&unknown, nullptr, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, REGDB_E_CLASSNOTREG},
        {&CLSID_ShellLink, outer, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, CLASS_E_NOAGGREGATION},
        {&CLSID_ShellLink, nullptr, CLSCTX_LOCAL_SERVER, &IID_IShellLinkW, REGDB_E_CLASSNOTREG},
        {&CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, &unknown, E_NOINTERFACE},
        {&CLSID_ShellLink, nullptr, CLSCTX_ALL, &IID_IPersistFile, S_OK},
    };
    for (const auto& c : cases) {
        // Set again for each case, so that a null result comes from this call and not from the one
        // before.
        object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &object), c.result);
        // The cast fits because the one successful case asks for IPersistFile.
        if (SUCCEEDED(c.result))
            static_cast<IPersistFile*>(object)->Release();
        else
            EXPECT_EQ(object, nullptr);
    }
}

// Checks the COM rules for an object with several interfaces: asking for IUnknown gives the same
// pointer from either side, a query can lead back to the first interface, and references taken
// through one interface count for the other.
TEST(Com, InterfacesShareOneObjectAndCount)
{
    OleScope ole;
    IShellLinkW* link = NewLink();
    ASSERT_NE(link, nullptr);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    IUnknown* fromLink = nullptr;
    IUnknown* fromFile = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromLink)), S_OK);
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromFile)), S_OK);
    // Callers compare IUnknown pointers to tell whether two interfaces belong to one object.
    EXPECT_EQ(fromLink, fromFile);
    IShellLinkW* back = nullptr;
    ASSERT_EQ(file->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, link);
    CLSID clsid{};
    EXPECT_EQ(file->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_ShellLink);
    // One reference from creation and four from the queries.
    EXPECT_EQ(link->AddRef(), 6u);
    EXPECT_EQ(link->Release(), 5u);
    // Gives back the four queried references through four different pointers. The count drops from
    // 5 to 1, so the release after the loop ends the object with 0.
    for (IUnknown* u : {static_cast<IUnknown*>(back), fromFile, fromLink, static_cast<IUnknown*>(file)})
        u->Release();
    EXPECT_EQ(link->Release(), 0u);
}

// ---------------------------------------------------------------- saving

TEST_F(ShellLinkTest, SavesADesktopEntryWithTheRunBit)
{
    // The last separator is a backslash, as Windows code writes it, and the file must still end up
    // inside the desktop folder.
    const std::wstring linkPath = W(desktop) + L"\\Client.desktop";
    ASSERT_EQ(SaveLink(L"/opt/games/Client", linkPath), S_OK);
    EXPECT_EQ(FolderEntries(desktop), std::vector<std::string>{"Client.desktop"}) << "no temporary file left";
    // The whole text is compared, so order and quoting count: Exec is quoted, TryExec holds the
    // bare path, and Comment is written even when empty.
    EXPECT_EQ(ReadText(desktop / "Client.desktop"),
              "[Desktop Entry]\nType=Application\nName=Client\nExec=\"/opt/games/Client\"\n"
              "TryExec=/opt/games/Client\nComment=\n");
    // The run bit has to be set, because desktops may refuse to start an entry file without it.
    EXPECT_EQ(ModeOf(desktop / "Client.desktop"), 0755u);
}

TEST_F(ShellLinkTest, ExecGivesBackTheExactPath)
{
    // Each path holds something that one of the layers gives a meaning to: quotes, field codes,
    // shell expansions, backslashes, key file syntax, or characters outside ASCII.
    const std::string paths[] = {
        "/opt/My Games/client",
        "/opt/\"quoted\"/client",
        "/opt/100%/client",
        "/opt/%f %u %%/client",
        "/opt/$HOME/${x}/client",
        "/opt/`id`/$(id)/client",
        "/opt/back\\slash/client",
        "/opt/two\\\\back/client",
        "/opt/it's;&|<>*?#~/client",
        "/opt/caf\xc3\xa9/\xe4\xb8\xad/client",
        "/opt/trailing\\",
        "/opt/new=key/client",
        "/opt/[Desktop Entry]/client",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // The same file is used for each path, so later rounds also replace an existing entry.
        const fs::path entry = desktop / "Client.desktop";
        ASSERT_EQ(SaveLink(rt::files::WideName(path), W(entry)), S_OK);
        EXPECT_EQ(ExecByRuntime(entry), std::vector<std::string>{path});
        // The second reader shares no code with the writer. A mistake made alike in the runtime's
        // writer and reader would pass the check above and fail here.
        EXPECT_EQ(ExecByGLib(entry), std::vector<std::string>{path});
    }
}

TEST_F(ShellLinkTest, ExecEscapesAsTheFormatAsks)
{
    // Two layers of escapes add up. Quoting turns a backslash into two, and the key file string
    // then doubles both, giving four. A dollar sign becomes \$ by quoting and \\$ in the file. A
    // percent sign is doubled once, because %% contains nothing for the other layers to escape.
    // The C++ literals double each backslash once more.
    const struct {
        std::string path;
        std::string exec;
    } cases[] = {
        {"/a b", "\"/a b\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},  // one backslash becomes four
        {"/a$b", "\"/a\\\\$b\""},
        {"/a\"b", "\"/a\\\\\"b\""},
        {"/a`b", "\"/a\\\\`b\""},
        {"/a%b", "\"/a%%b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(de::ExecValue(c.path), c.exec) << c.path;
}

TEST_F(ShellLinkTest, NameIsTheLinkFileNameWithoutExtension)
{
    // Just the last extension is dropped, so my.game.client.lnk keeps its inner dots. A leading
    // space needs an escape in the file, since key file readers skip blanks after the equals sign,
    // and a backslash in the name must come back as part of it.
    const struct {
        std::string file;
        std::string name;  // Name= as GLib reads it back
    } cases[] = {
        {"Client.desktop", "Client"},
        {"my.game.client.lnk", "my.game.client"},
        {"NoExtension", "NoExtension"},
        {" leading space.desktop", " leading space"},
        {"back\\slash.desktop", "back\\slash"},
        {"caf\xc3\xa9.desktop", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        const fs::path entry = desktop / c.file;
        ASSERT_EQ(SaveLink(L"/opt/client", W(entry)), S_OK) << c.file;
        GKeyFile* kf = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(kf, entry.c_str(), G_KEY_FILE_NONE, nullptr)) << c.file;
        gchar* name = g_key_file_get_string(kf, "Desktop Entry", "Name", nullptr);
        // The substitute text keeps a missing key from building a string out of a null pointer and
        // makes the failure readable.
        EXPECT_EQ(std::string(name ? name : "(none)"), c.name) << c.file;
        g_free(name);
        g_key_file_free(kf);
        fs::remove(entry);
    }
}

// A link to the running program shows the program: its product name, its
// icon and the class of its windows. A link to anything else shows its own
// file name and no icon or class, which only the target could tell. Every
// link names its target in TryExec, so a desktop hides it once the target is
// gone. The keys are read back with GLib, as a desktop reads them.
TEST_F(ShellLinkTest, LinkToTheRunningProgramCarriesItsIdentity)
{
    // readlink does not add a terminator. The zeroed buffer and the size reduced by one make sure
    // there is one.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // Another way to the same file: through a symbolic link.
    const fs::path alias = tmp / "alias to me";
    // Resolves to the running file, so it must get the program's identity although its path
    // differs.
    fs::create_symlink(self, alias);
    const fs::path copy = tmp / "copy of me";
    // Has the same content but is another file, so it must be treated as a foreign target.
    fs::copy_file(self, copy);
    const auto& program = rt::shell::kProgram;
    const struct {
        std::string target;
        const char* name;
        const char* icon;  // also the window class; nullptr: no such keys
    } cases[] = {
        {self, program.product, program.appId},
        {alias.string(), program.product, program.appId},
        {copy.string(), "Client", nullptr},
        {"/opt/games/absent", "Client", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path entry = desktop / "Client.desktop";
        ASSERT_EQ(SaveLink(rt::files::WideName(c.target), W(entry)), S_OK);
        GKeyFile* kf = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(kf, entry.c_str(), G_KEY_FILE_NONE, nullptr));
        // Turns a missing key into "(none)", so that presence and absence are checked by one
        // comparison. g_free accepts the null pointer of a missing key.
        auto text = [kf](const char* key) {
            gchar* v = g_key_file_get_string(kf, "Desktop Entry", key, nullptr);
            std::string out = v ? v : "(none)";
            g_free(v);
            return out;
        };
        EXPECT_EQ(text("Name"), c.name);
        // The target is kept as it was given: the entry made through the symbolic link names the
        // alias, not the file behind it.
        EXPECT_EQ(text("TryExec"), c.target);
        EXPECT_EQ(text("Icon"), c.icon ? c.icon : "(none)");
        EXPECT_EQ(text("StartupWMClass"), c.icon ? c.icon : "(none)");
        EXPECT_EQ(ExecByGLib(entry), std::vector<std::string>{c.target});
        g_key_file_free(kf);
    }
}

TEST_F(ShellLinkTest, TextThatCouldAddLinesIsRefusedAndNothingIsWritten)
{
    const fs::path existing = desktop / "Client.desktop";
    // Known content in the way of the save, so that even a partial write would be noticed.
    WriteText(existing, "previous");
    // An entry file is made of lines, so a raw line break would begin a new key: the first target
    // would add a second Exec line naming /bin/evil. Other control characters are refused as well.
    // The lone surrogates \xDCFF and \xDCFE stand for bytes that are not UTF-8, which the file
    // could not hold as text.
    const struct {
        const char* what;
        std::wstring target;
        std::wstring linkFile;
        std::wstring description;
    } cases[] = {
        {"newline in target", L"/opt/a\nExec=/bin/evil", L"Client.desktop", L""},
        {"return in target", L"/opt/a\r", L"Client.desktop", L""},
        {"tab in target", L"/opt/a\tb", L"Client.desktop", L""},
        {"control in target", L"/opt/a\x01", L"Client.desktop", L""},
        {"delete in target", L"/opt/a\x7F", L"Client.desktop", L""},
        {"C1 control in target", L"/opt/a\x85", L"Client.desktop", L""},
        {"bytes not UTF-8 in target", L"/opt/a\xDCFF", L"Client.desktop", L""},
        {"newline in name", L"/opt/a", L"Cli\nExec=x.desktop", L""},
        {"bytes not UTF-8 in name", L"/opt/a", L"Cli\xDCFE.desktop", L""},
        {"newline in description", L"/opt/a", L"Client.desktop", L"x\nExec=/bin/evil"},
        {"empty target", L"", L"Client.desktop", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SaveLink(c.target, W(desktop) + L"\\" + c.linkFile, c.description), E_INVALIDARG) << c.what;
        // Neither a file under the refused name nor a temporary one may remain beside the old
        // entry.
        EXPECT_EQ(FolderEntries(desktop), std::vector<std::string>{"Client.desktop"}) << c.what;
        EXPECT_EQ(ReadText(existing), "previous") << c.what;
    }
}

TEST_F(ShellLinkTest, ExistingFileOrLinkIsReplacedNotFollowed)
{
    TempDir outside;
    WriteText(outside / "victim", "precious");
    // Writing through this link would overwrite a file outside the desktop folder; the save must
    // put a new file in place of the link itself.
    fs::create_symlink(outside / "victim", desktop / "Linked.desktop");
    WriteText(desktop / "Locked.desktop", "old");
    ::chmod((desktop / "Locked.desktop").c_str(), 0);
    {
        ScopedObeyPermissions obey;  // the old file cannot be read: replacing must not need to
        EXPECT_EQ(SaveLink(L"/opt/client", W(desktop / "Linked.desktop")), S_OK);
        EXPECT_EQ(SaveLink(L"/opt/client", W(desktop / "Locked.desktop")), S_OK);
    }
    // Together with the next check this tells replacing from following: the old target keeps its
    // text, and the name on the desktop is a regular entry now.
    EXPECT_EQ(ReadText(outside / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(desktop / "Linked.desktop"));
    for (const char* name : {"Linked.desktop", "Locked.desktop"}) {
        EXPECT_EQ(ExecByRuntime(desktop / name), std::vector<std::string>{"/opt/client"}) << name;
        // The mode comes from the save and not from the old file, which had mode 0 in the locked
        // case.
        EXPECT_EQ(ModeOf(desktop / name), 0755u) << name;
    }
}

TEST_F(ShellLinkTest, SaveFailsCleanlyWhereItCannotWrite)
{
    fs::create_directory(desktop / "Client.desktop");  // a folder in the way
    // Only failure is asked for here, not a certain code. The check after it shows that the folder
    // stayed and no temporary file was left beside it.
    EXPECT_TRUE(FAILED(SaveLink(L"/opt/client", W(desktop / "Client.desktop"))));
    EXPECT_EQ(FolderEntries(desktop), std::vector<std::string>{"Client.desktop"});

    // A forward slash inside the name: a sub-folder that does not exist.
    EXPECT_EQ(SaveLink(L"/opt/client", W(desktop) + L"\\sub/Client.desktop"),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(SaveLink(L"/opt/client", W(tmp / "missing" / "Client.desktop")),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // A save does not create the missing folder on its way to failing.
    EXPECT_FALSE(Exists(tmp / "missing"));

    const fs::path locked = tmp / "locked";
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    // A privileged user is not held back by mode 0555, so the thread is first made to obey
    // permissions.
    ScopedObeyPermissions obey;
    // Tests whether that worked, because otherwise the save would succeed and the check below
    // would fail for the wrong reason.
    if (!ScopedObeyPermissions::Effective(tmp.path()))
        GTEST_SKIP() << "this thread cannot be made to obey permissions";
    EXPECT_EQ(SaveLink(L"/opt/client", W(locked / "Client.desktop")), E_ACCESSDENIED);
    EXPECT_TRUE(fs::is_empty(locked));
}

// Uses a second link object, so what is read back can come from the file alone and not from state
// left by the save.
TEST_F(ShellLinkTest, LoadReadsBackWhatSaveWrote)
{
    const std::wstring target = rt::files::WideName("/opt/My \"Games\"/100%/back\\slash/client");
    const std::wstring entry = W(desktop / "Client.desktop");
    // The closing backslash checks that the description is escaped too; unescaped, it would be an
    // incomplete escape at the end of the line.
    ASSERT_EQ(SaveLink(target, entry, L"A game \u00e9\\"), S_OK);

    IShellLinkW* link = NewLink();
    ASSERT_NE(link, nullptr);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    ASSERT_EQ(file->Load(entry.c_str(), STGM_READ), S_OK);
    wchar_t buf[MAX_PATH];
    EXPECT_EQ(link->GetPath(buf, MAX_PATH, nullptr, 0), S_OK);
    EXPECT_EQ(std::wstring(buf), target);
    EXPECT_EQ(link->GetDescription(buf, MAX_PATH), S_OK);
    EXPECT_EQ(std::wstring(buf), L"A game \u00e9\\");
    LPWSTR current = nullptr;
    EXPECT_EQ(file->GetCurFile(&current), S_OK);
    EXPECT_EQ(std::wstring(current), entry);
    // GetCurFile allocates the string for its caller, who must free it with the COM allocator.
    CoTaskMemFree(current);
    // S_FALSE means unchanged since loading. It is a success code, so SUCCEEDED could not tell it
    // from the S_OK that means changed.
    EXPECT_EQ(file->IsDirty(), S_FALSE);

    // Saving again to the current file after a change.
    link->SetPath(L"/opt/other");
    EXPECT_EQ(file->IsDirty(), S_OK);
    // A null name means the current file, which Load has set.
    EXPECT_EQ(file->Save(nullptr, TRUE), S_OK);
    EXPECT_EQ(ExecByRuntime(desktop / "Client.desktop"), std::vector<std::string>{"/opt/other"});
    file->Release();
    link->Release();
}

// The reader is strict and returns nullopt instead of guessing. This matters to the tests above,
// where a tolerant reader could accept an entry that was written wrongly.
TEST(DesktopEntryReader, RejectsWhatTheWriterNeverProduces)
{
    EXPECT_EQ(de::Parse("Exec=x\n"), std::nullopt) << "no group";
    EXPECT_EQ(de::Parse("[Desktop Entry]\nExec=a\nExec=b\n"), std::nullopt) << "key twice";
    EXPECT_EQ(de::Parse("[Desktop Entry]\nExec=a\n[Desktop Entry]\n"), std::nullopt) << "group twice";
    EXPECT_EQ(de::UnescapeString("a\\"), std::nullopt);
    EXPECT_EQ(de::UnescapeString("a\\q"), std::nullopt);
    EXPECT_EQ(de::SplitExec("\"unterminated"), std::nullopt);
    EXPECT_EQ(de::SplitExec("\"a\\b\""), std::nullopt) << "backslash before an ordinary character";
    // Text straight after a closing quote is refused, where a shell would join the two into one
    // argument.
    EXPECT_EQ(de::SplitExec("\"a\"b"), std::nullopt);
    EXPECT_EQ(de::SplitExec("\"a%f\""), std::nullopt) << "field code";
    // A dollar sign is one of the characters that must stand inside quotes, so the bare form is
    // refused.
    EXPECT_EQ(de::SplitExec("a$b"), std::nullopt);
    // Several spaces count as one gap, so there is no empty argument between the second and the
    // third, and %% comes back as a single percent sign.
    EXPECT_EQ(de::SplitExec("prog \"x y\"  z%%"), (std::vector<std::string>{"prog", "x y", "z%"}));
    // Comments and foreign groups are skipped, so the Exec of [Other] does not appear, and blanks
    // around the equals sign belong to neither key nor value.
    EXPECT_EQ(de::Parse("# c\n[Other]\nExec=no\n[Desktop Entry]\nName = N\n"),
              (std::map<std::string, std::string>{{"Name", "N"}}));
}
