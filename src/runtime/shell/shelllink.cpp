/*
 * Implements a shell link whose file form is a freedesktop desktop entry. Save turns the link's
 * fields into native text, checks and formats it and replaces the file in one step; Load parses
 * the file and undoes the escaping in reverse order. The writing and reading functions must stay
 * in step: EscapeString with UnescapeString, ExecValue with UnescapeString followed by SplitExec,
 * and Format with Parse. CreateShellLink hands out the object, which lives until its last
 * reference is released.
 */
#include "runtime/shell/shelllink.h"

#include "runtime/base/utf8.h"
#include "runtime/shell/program.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>

namespace rt::shell {

// ---------------------------------------------------------------- desktop entry text

namespace desktop_entry {

// Refuses text that is not valid UTF-8 or holds control characters. ExecValue copies a newline as
// it is, so this check, which Save runs first, is what keeps a path from ending the Exec line and
// starting another key. Validation comes before the walk because g_utf8_get_char needs valid
// input.
bool IsWritableText(std::string_view utf8)
{
    if (!g_utf8_validate_len(utf8.data(), static_cast<gsize>(utf8.size()), nullptr))
        return false;
    for (const char* p = utf8.data(); p < utf8.data() + utf8.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
            return false;
    }
    return true;
}

std::string EscapeString(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // Parse strips the spaces after '=', so a leading one must be written as \s to survive: "
        // a b" becomes "\sa b".
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c; break;
        }
    }
    return out;
}

// Applies two layers of escaping in this order: the quoting of the Exec key, then the string rules
// of the file, with % doubled because a single one starts a field code. The path /a$b%c becomes
// "/a\$b%c" after the first loop and "/a\\$b%%c" after the second. A backslash in the path ends up
// as four.
std::string ExecValue(std::string_view programPath)
{
    std::string quoted = "\"";
    for (char c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    out.reserve(quoted.size() + 8);
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

std::string Format(const EntryText& entry)
{
    std::string out = "[Desktop Entry]\nType=Application\n";
    auto key = [&out](const char* name, const std::string& value) {
        out += name;
        out += '=';
        out += value;
        out += '\n';
    };
    key("Name", EscapeString(entry.name));
    key("Exec", ExecValue(entry.programPath));
    key("TryExec", EscapeString(entry.programPath));
    key("Comment", EscapeString(entry.comment));
    if (!entry.icon.empty())
        key("Icon", EscapeString(entry.icon));
    if (!entry.windowClass.empty())
        key("StartupWMClass", EscapeString(entry.windowClass));
    if (!entry.workingDir.empty())
        key("Path", EscapeString(entry.workingDir));
    return out;
}

// Returns the values of the [Desktop Entry] group still escaped. Lines outside that group are
// skipped unchecked, but inside it a line without '=' or a repeated key makes the whole text
// invalid, as does a second header of the same name.
std::optional<std::map<std::string, std::string>> Parse(std::string_view text)
{
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    bool seenGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            if (inGroup && seenGroup)
                return std::nullopt;
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        std::string_view key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.remove_suffix(1);
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        // A key given twice is not a valid entry; it would also be the sign
        // of a value that broke out of its line.
        if (!keys.emplace(std::string(key), std::string(value)).second)
            return std::nullopt;
    }
    if (!seenGroup)
        return std::nullopt;
    return keys;
}

// Takes pairs from left to right, so a\\s gives a\s and not a backslash followed by a space. An
// unknown escape or a lone backslash at the end yields nullopt.
std::optional<std::string> UnescapeString(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        switch (value[i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

// Expects a value that UnescapeString has already processed. The first loop splits at spaces and
// removes the quoting, the second turns %% into %. Field codes such as %u are refused, so the
// result holds literal arguments. Blank input gives an empty list, which Load rejects.
std::optional<std::vector<std::string>> SplitExec(std::string_view s)
{
    auto isReserved = [](char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; };
    std::vector<std::string> raw;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (s[i] == '"') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                const char c = s[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i == s.size() || !isReserved(s[i]))
                        return std::nullopt;
                    arg += s[i++];
                } else {
                    arg += c;
                }
            }
            // A closing quote must end the argument: "a"b is refused and not joined into ab.
            if (!closed || (i < s.size() && s[i] != ' '))
                return std::nullopt;
        } else {
            while (i < s.size() && s[i] != ' ') {
                if (isReserved(s[i]))
                    return std::nullopt;
                arg += s[i++];
            }
        }
        raw.push_back(std::move(arg));
    }
    std::vector<std::string> args;
    for (const std::string& a : raw) {
        std::string out;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (a[k] != '%') {
                out += a[k];
            } else if (k + 1 < a.size() && a[k + 1] == '%') {
                out += '%';
                ++k;
            } else {
                return std::nullopt;
            }
        }
        args.push_back(std::move(out));
    }
    return args;
}

// Returns 0 or an errno value. The text goes to a temporary file in the target's own folder,
// because rename cannot move a file to another file system; a reader thus finds the old file or
// the complete new one. If path is a symbolic link, the link itself is replaced.
int WriteFileAtomically(const std::string& path, std::string_view contents, unsigned mode)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Refuses a path that ends in a slash. For an empty path slash is npos, npos + 1 wraps to 0
    // and equals the size, so that is refused as well.
    if (slash + 1 == path.size())
        return EISDIR;
    std::string temp = folder + (folder.back() == '/' ? "" : "/") + ".lumo-link-XXXXXX";
    // mkostemp creates the file exclusively (never through a link), mode 0600.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked or be interrupted by a signal; the loop then goes on
    // from done.
    while (err == 0 && done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno != EINTR)
            err = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    // fchmod sets the final mode exactly, since the umask does not apply to it.
    if (err == 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0)
        err = errno;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // empty or partial file.
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    // The descriptor is closed even after a failure, and the first error is the one reported.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(temp.c_str());
    return err;
}

}  // namespace desktop_entry

// ---------------------------------------------------------------- the link object

namespace {

// Plain UTF-8 of a wide text (no path rules); false for code points that
// UTF-8 cannot hold, such as the raw-byte escapes of a listing.
bool ToUtf8(std::wstring_view text, std::string& out)
{
    static_assert(sizeof(wchar_t) == sizeof(gunichar));
    GError* error = nullptr;
    gchar* s = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.data()), static_cast<glong>(text.size()),
                              nullptr, nullptr, &error);
    if (s == nullptr) {
        g_clear_error(&error);
        return false;
    }
    out = s;
    g_free(s);
    return true;
}

// Empty for text that is not valid UTF-8.
std::wstring FromUtf8(std::string_view text)
{
    std::wstring out;
    rt::Utf8ToWide(text, out, true);
    return out;
}

// A value that does not fit is cut without an error: with size 5, ten characters become four plus
// the null, and the result is still S_OK.
HRESULT CopyOut(const std::wstring& value, LPWSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return E_INVALIDARG;
    const std::size_t n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(size) - 1);
    std::wmemcpy(buffer, value.data(), n);
    buffer[n] = L'\0';
    return S_OK;
}

// The link's name: the file name with everything from its last full stop on
// removed (the whole name when that would leave nothing).
std::string LinkName(const std::string& nativePath)
{
    const std::size_t slash = nativePath.rfind('/');
    std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // "Client.desktop" gives Client and "a.b.desktop" gives a.b, while ".desktop" stays whole
    // because its dot is at index 0.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// True when the path names the running program's executable (the same
// file, however it is reached).
bool IsRunningProgram(const std::string& path)
{
    struct stat self {};
    struct stat target {};
    // Device and inode identify the file, so a link to the executable counts too. If either stat
    // fails the answer is false, and Save keeps the name taken from the link's file.
    return ::stat("/proc/self/exe", &self) == 0 && ::stat(path.c_str(), &target) == 0 &&
           self.st_dev == target.st_dev && self.st_ino == target.st_ino;
}

// GNOME's desktop launches an entry only when the run bit is set and the
// file is marked trusted, which GIO does through the desktop's metadata
// service. Best effort: without a session bus GIO is not asked at all (it
// might start one), and a refusal is not reported.
void MarkTrusted(const std::string& path)
{
    const char* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtimeDir = g_getenv("XDG_RUNTIME_DIR");
    const bool haveBus = (bus != nullptr && *bus != '\0') ||
                         (runtimeDir != nullptr && *runtimeDir == '/' &&
                          g_file_test((std::string(runtimeDir) + "/bus").c_str(), G_FILE_TEST_EXISTS));
    if (!haveBus)
        return;
    GFile* file = g_file_new_for_path(path.c_str());
    g_file_set_attribute_string(file, "metadata::trusted", "true", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
}

// One object behind two interfaces, with a single reference count. The setters change memory alone
// until Save writes a file. The count is atomic but the other fields have no lock, so threads
// sharing a link must take turns.
class ShellLink final : public IShellLinkW, public IPersistFile {
public:
    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // Both interfaces lead to IUnknown, so IID_IUnknown must yield the same pointer on each
        // call: COM callers compare it to tell whether two interfaces belong to one object.
        if (iid == IID_IUnknown || iid == IID_IShellLinkW)
            *object = static_cast<IShellLinkW*>(this);
        else if (iid == IID_IPersistFile || iid == IID_IPersist)
            *object = static_cast<IPersistFile*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IShellLinkW
    HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD) override
    {
        if (data != nullptr)
            std::memset(data, 0, sizeof(*data));
        const HRESULT hr = CopyOut(target_, file, size);
        return FAILED(hr) ? hr : target_.empty() ? S_FALSE : S_OK;
    }
    HRESULT SetPath(LPCWSTR file) override { return Set(target_, file); }
    HRESULT GetDescription(LPWSTR name, int size) override { return CopyOut(description_, name, size); }
    HRESULT SetDescription(LPCWSTR name) override { return Set(description_, name); }
    HRESULT GetWorkingDirectory(LPWSTR dir, int size) override { return CopyOut(workingDir_, dir, size); }
    HRESULT SetWorkingDirectory(LPCWSTR dir) override { return Set(workingDir_, dir); }
    HRESULT GetShowCmd(int* showCmd) override
    {
        if (showCmd == nullptr)
            return E_POINTER;
        *showCmd = showCmd_;
        return S_OK;
    }
    HRESULT SetShowCmd(int showCmd) override
    {
        showCmd_ = showCmd;
        dirty_ = true;
        return S_OK;
    }
    HRESULT Resolve(HWND, DWORD) override { return S_OK; }

    // IPersistFile
    HRESULT GetClassID(CLSID* clsid) override
    {
        if (clsid == nullptr)
            return E_POINTER;
        *clsid = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT Load(LPCWSTR fileName, DWORD) override;
    HRESULT Save(LPCWSTR fileName, BOOL remember) override;
    HRESULT SaveCompleted(LPCWSTR) override { return S_OK; }
    HRESULT GetCurFile(LPWSTR* fileName) override
    {
        if (fileName == nullptr)
            return E_POINTER;
        // The caller owns the copy and frees it with CoTaskMemFree. A link without a file still
        // gets an allocated empty string, marked by S_FALSE.
        auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((curFile_.size() + 1) * sizeof(wchar_t)));
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        std::wmemcpy(copy, curFile_.c_str(), curFile_.size() + 1);
        *fileName = copy;
        return curFile_.empty() ? S_FALSE : S_OK;
    }

private:
    ~ShellLink() = default;

    HRESULT Set(std::wstring& field, LPCWSTR value)
    {
        if (value == nullptr)
            return E_INVALIDARG;
        field = value;
        dirty_ = true;
        return S_OK;
    }

    std::atomic<ULONG> refs_{1};
    std::wstring target_;
    std::wstring description_;
    std::wstring workingDir_;
    // Kept in memory: Save does not write it and Load does not change it.
    int showCmd_ = SW_SHOWNORMAL;
    // Set by Load and by a Save with remember; Save falls back on it when given a null name.
    std::wstring curFile_;
    bool dirty_ = false;
};

// The texts are checked before the write, so a refused one leaves an existing file as it was.
// Without remember, curFile_ and dirty_ keep their values, as suits saving a copy.
HRESULT ShellLink::Save(LPCWSTR fileName, BOOL remember)
{
    const std::wstring file = fileName != nullptr ? std::wstring(fileName) : curFile_;
    if (file.empty() || target_.empty())
        return E_INVALIDARG;
    const std::string path = rt::files::NativePath(file);
    const std::string target = rt::files::NativePath(target_);
    const std::string folder = workingDir_.empty() ? std::string() : rt::files::NativePath(workingDir_);
    const std::string name = LinkName(path);
    std::string description;
    // The description is text and not a path: NativePath would turn its backslashes into slashes.
    if (!ToUtf8(description_, description))
        return E_INVALIDARG;
    namespace de = desktop_entry;
    de::EntryText entry{name, target, description, folder, {}, {}};
    // A link to this program is named after the product and not after its file, and the window
    // class lets the desktop match the program's windows to the entry.
    if (IsRunningProgram(target)) {
        entry.name = kProgram.product;
        entry.icon = kProgram.appId;
        entry.windowClass = kProgram.appId;
    }
    // NativePath restores bytes that are not UTF-8 from a listing's escapes; a target or folder
    // holding such bytes cannot stand in an entry and is refused here.
    if (!de::IsWritableText(entry.name) || !de::IsWritableText(target) || !de::IsWritableText(description) ||
        !de::IsWritableText(folder) || !de::IsWritableText(entry.icon) || !de::IsWritableText(entry.windowClass))
        return E_INVALIDARG;
    const int err = de::WriteFileAtomically(path, de::Format(entry), 0755);
    // The file itself need not exist yet, so ENOENT points to its folder.
    if (err != 0)
        return HRESULT_FROM_WIN32(err == ENOENT ? ERROR_PATH_NOT_FOUND : rt::files::ErrorFromErrno(err));
    MarkTrusted(path);
    if (remember) {
        curFile_ = file;
        dirty_ = false;
    }
    return S_OK;
}

HRESULT ShellLink::Load(LPCWSTR fileName, DWORD)
{
    if (fileName == nullptr)
        return E_INVALIDARG;
    std::ifstream in(rt::files::NativePath(fileName), std::ios::binary);
    if (!in)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    namespace de = desktop_entry;
    const auto keys = de::Parse(text);
    if (!keys || !keys->count("Exec"))
        return E_FAIL;
    // The string escapes come off before the command line is split, the reverse of ExecValue.
    // Exactly one argument is accepted, as the link has no field for parameters.
    const auto exec = de::UnescapeString(keys->at("Exec"));
    const auto args = exec ? de::SplitExec(*exec) : std::nullopt;
    if (!args || args->size() != 1)
        return E_FAIL;
    // A missing key reads as an empty string; nullopt is kept for a value with a bad escape.
    auto field = [&](const char* key) -> std::optional<std::string> {
        auto it = keys->find(key);
        return it == keys->end() ? std::optional<std::string>("") : de::UnescapeString(it->second);
    };
    const auto comment = field("Comment");
    const auto folder = field("Path");
    if (!comment || !folder)
        return E_FAIL;
    // The members change only after the checks above have passed, so a failed Load leaves the link
    // as it was. WideName keeps odd bytes and literal backslashes as escapes, which lets a later
    // Save name the same file.
    target_ = rt::files::WideName(args->front());
    description_ = FromUtf8(*comment);
    workingDir_ = rt::files::WideName(*folder);
    curFile_ = fileName;
    dirty_ = false;
    return S_OK;
}

}  // namespace

HRESULT CreateShellLink(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // The count goes from 1 to 2 in QueryInterface and back to 1 in Release, leaving the caller's
    // reference. If the interface is lacking it drops from 1 to 0, which deletes the object and
    // leaves *object null.
    auto* link = new ShellLink();
    const HRESULT hr = link->QueryInterface(iid, object);
    static_cast<IShellLinkW*>(link)->Release();
    return hr;
}

}  // namespace rt::shell
