// Fuzzes the desktop shortcut writer with module paths: CreateDesktopShortcutFor
// writes into a private desktop folder (HOME points into a temporary folder of
// this process). After each call either nothing was written, or exactly the
// expected entry was, and that entry is a valid desktop entry whose Exec line,
// read by the Desktop Entry rules, gives back exactly the module's native path.
// The entry is read three ways: by a small reader written here, by GLib's key
// file parser with its shell-style argument splitting (as desktops launch it),
// and by the link object's own Load.
//
// Input: the first byte chooses how the rest becomes a module path (bit 0:
// UTF-8 text whose malformed bytes become the runtime's raw-byte escapes, or
// raw 32-bit wide characters of any value).
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/desktop_shortcut.h"
#include "runtime/base/utf8.h"
#include "runtime/shell/objbase.h"
#include "runtime/shell/shelllink.h"

namespace fs = std::filesystem;

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_desktop_entry: property violated: %s\n", what);
        std::abort();
    }
}

// ---------------------------------------------------------------- references

// The native form of a path of the program, by the runtime's documented rule:
// '\\' is a separator, U+DC5C a literal backslash, U+DC80..U+DCFF raw bytes,
// everything else UTF-8 (what UTF-8 cannot hold becomes U+FFFD).
std::string NativeOf(const std::wstring& path)
{
    std::string out;
    for (wchar_t wc : path) {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c == '\\')
            out += '/';
        else if (c == 0xDC5C)
            out += '\\';
        else if (c >= 0xDC80 && c <= 0xDCFF)
            out += static_cast<char>(c - 0xDC00);
        else
            rt::AppendUtf8(out, c);
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at p[i], or 0.
std::size_t Utf8Sequence(const std::string& p, std::size_t i, std::uint32_t* cp)
{
    const auto b = static_cast<std::uint8_t>(p[i]);
    const std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > p.size())
        return 0;
    std::uint32_t c = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k < len; ++k) {
        const auto n = static_cast<std::uint8_t>(p[i + k]);
        if ((n & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (n & 0x3Fu);
    }
    static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *cp = c;
    return len;
}

// Text a desktop entry can hold on one line: UTF-8 without C0, DEL or C1.
bool IsPlainText(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t c = 0;
        const std::size_t len = Utf8Sequence(s, i, &c);
        if (len == 0 || c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
            return false;
        i += len;
    }
    return true;
}

// The module path as the fuzzer gives it: malformed UTF-8 bytes become the
// runtime's raw-byte escapes, '\\' stays a separator.
std::wstring PathFromUtf8(const std::uint8_t* p, std::size_t n)
{
    const std::string bytes(reinterpret_cast<const char*>(p), n);
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t c = 0;
        const std::size_t len = Utf8Sequence(bytes, i, &c);
        if (len == 0) {
            out += static_cast<wchar_t>(0xDC00 + static_cast<std::uint8_t>(bytes[i]));
            ++i;
        } else {
            out += static_cast<wchar_t>(c);
            i += len;
        }
    }
    return out;
}

// The shortcut's name: the file name after the last backslash (else the last
// slash) without its last extension.
std::wstring ShortcutName(const std::wstring& path)
{
    std::size_t sep = path.rfind(L'\\');
    if (sep == std::wstring::npos)
        sep = path.rfind(L'/');
    std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// Desktop Entry string escapes undone; false for an unknown or dangling one.
bool UnescapeString(const std::string& value, std::string* out)
{
    out->clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            *out += value[i];
            continue;
        }
        if (++i == value.size())
            return false;
        switch (value[i]) {
        case 's': *out += ' '; break;
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case '\\': *out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

// An Exec value (string escapes already undone) that must be one program path
// in double quotes: inside them '"', '`', '$' and '\\' appear only escaped by
// a backslash, and a literal '%' is written "%%".
bool UnquoteSingleArgument(const std::string& exec, std::string* out)
{
    out->clear();
    if (exec.size() < 2 || exec.front() != '"' || exec.back() != '"')
        return false;
    std::string quoted;
    for (std::size_t i = 1; i + 1 < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '\\') {
            if (i + 2 >= exec.size())
                return false;
            const char next = exec[++i];
            if (next != '"' && next != '`' && next != '$' && next != '\\')
                return false;
            quoted += next;
        } else if (c == '"' || c == '`' || c == '$') {
            return false;
        } else {
            quoted += c;
        }
    }
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] != '%') {
            *out += quoted[i];
        } else if (i + 1 < quoted.size() && quoted[i + 1] == '%') {
            *out += '%';
            ++i;
        } else {
            return false;  // a field code
        }
    }
    return true;
}

// Reads the entry by the Desktop Entry rules and checks its form: one
// [Desktop Entry] group first, then one key per line, each key once, no
// control characters; returns the keys' raw values.
std::vector<std::pair<std::string, std::string>> ReadEntry(const std::string& text)
{
    Require(!text.empty() && text.back() == '\n', "the entry ends with a line end");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& line : lines)
        Require(IsPlainText(line), "the entry is UTF-8 without control characters besides its line ends");
    Require(!lines.empty() && lines[0] == "[Desktop Entry]", "the entry starts with its group");
    std::vector<std::pair<std::string, std::string>> keys;
    std::set<std::string> seen;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        Require(!line.empty() && line[0] != '[' && line[0] != '#', "every further line is a key");
        const std::size_t eq = line.find('=');
        Require(eq != std::string::npos && eq > 0, "every line has a key and a value");
        const std::string key = line.substr(0, eq);
        for (char c : key)
            Require((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-',
                    "keys are made of letters, digits and '-'");
        Require(seen.insert(key).second, "no key is given twice");
        keys.emplace_back(key, line.substr(eq + 1));
    }
    return keys;
}

std::string Value(const std::vector<std::pair<std::string, std::string>>& keys, const char* key)
{
    for (const auto& [k, v] : keys)
        if (k == key)
            return v;
    Require(false, "a required key is present");
    return {};
}

// The Exec line as a desktop launches it, through GLib.
void CheckWithGLib(const std::string& text, const std::string& target)
{
    GKeyFile* kf = g_key_file_new();
    Require(g_key_file_load_from_data(kf, text.data(), text.size(), G_KEY_FILE_NONE, nullptr),
            "GLib loads the entry");
    gsize groups = 0;
    gchar** names = g_key_file_get_groups(kf, &groups);
    Require(groups == 1 && std::strcmp(names[0], "Desktop Entry") == 0, "GLib sees one [Desktop Entry] group");
    g_strfreev(names);
    gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
    Require(exec != nullptr, "GLib reads the Exec string");
    std::string line;
    for (const char* p = exec; *p; ++p) {
        line += *p;
        if (p[0] == '%' && p[1] == '%')
            ++p;
    }
    g_free(exec);
    gchar** argv = nullptr;
    Require(g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr), "GLib splits the Exec line");
    Require(argv[0] != nullptr && argv[1] == nullptr && target == argv[0],
            "GLib's reading of Exec is exactly the module path");
    g_strfreev(argv);
    g_key_file_free(kf);
}

// The link object's own reading of the entry.
void CheckLoad(const fs::path& link, const std::string& target)
{
    IPersistFile* file = nullptr;
    Require(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                       reinterpret_cast<void**>(&file))),
            "a link object is made");
    const std::wstring wideLink = rt::files::WideName(link.string());
    Require(SUCCEEDED(file->Load(wideLink.c_str(), STGM_READ)), "the link object loads the entry it wrote");
    IShellLinkW* shellLink = nullptr;
    Require(SUCCEEDED(file->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&shellLink))), "link interface");
    std::vector<wchar_t> buffer(target.size() + 16, L'\0');
    Require(SUCCEEDED(shellLink->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, 0)), "GetPath");
    Require(NativeOf(std::wstring(buffer.data())) == target, "the loaded target is the module path");
    shellLink->Release();
    file->Release();
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- the private desktop

fs::path g_root;
fs::path g_desktop;
// Folders on the desktop, so that names with a slash can land in one.
const char* const kSubfolders[] = {"sub", "a b", "\xC3\xBC", "x\\y", ".hidden"};

void RemoveRoot() { std::error_code ec; fs::remove_all(g_root, ec); }

std::vector<fs::path> FilesBelowRoot()
{
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(g_root))
        if (!e.is_directory() || e.is_symlink())
            files.push_back(e.path());
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A folder in memory where there is one: every entry is synced to disk.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string tmpl = (base / "lumo-fuzz-desktop-XXXXXX").string();
    Require(::mkdtemp(tmpl.data()) != nullptr, "a private folder is made");
    g_root = tmpl;
    std::atexit(RemoveRoot);
    g_desktop = g_root / "home" / "Desktop";
    fs::create_directories(g_desktop);
    for (const char* sub : kSubfolders)
        fs::create_directories(g_desktop / sub);
    fs::create_directories(g_root / "config");
    ::setenv("HOME", (g_root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    Require(SUCCEEDED(OleInitialize(nullptr)), "COM starts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return -1;
    std::wstring modulePath;
    if (data[0] & 1) {
        modulePath.assign((size - 1) / sizeof(wchar_t), L'\0');
        std::memcpy(modulePath.data(), data + 1, modulePath.size() * sizeof(wchar_t));
    } else {
        modulePath = PathFromUtf8(data + 1, size - 1);
    }
    // The writer gets a C string: the path ends at its first NUL.
    modulePath = std::wstring(modulePath.c_str());

    const std::string target = NativeOf(modulePath);
    const std::string name = NativeOf(ShortcutName(modulePath));
    // A name may hold folders below the desktop; one that climbs out of it
    // would write outside the private folder, so such paths are left out.
    for (const auto& part : fs::path(name))
        if (part == "..")
            return -1;
    const fs::path expected = fs::path(g_desktop.string() + "/" + name + ".desktop").lexically_normal();

    CreateDesktopShortcutFor(modulePath.c_str());

    const std::vector<fs::path> files = FilesBelowRoot();
    const bool plainName = name.find('/') == std::string::npos && name.size() < 200 && IsPlainText(name);
    if (!IsPlainText(target)) {
        Require(files.empty(), "a path with control characters or raw bytes is refused");
        return 0;
    }
    if (plainName && !target.empty())
        Require(!files.empty(), "a plain path gets its shortcut");
    if (files.empty())
        return 0;
    Require(files.size() == 1 && files[0].lexically_normal() == expected,
            "only the shortcut is written, where its name says");
    const fs::path link = files[0];
    struct stat st {};
    Require(::lstat(link.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0755,
            "the shortcut is a plain file with mode 0755");

    const std::string text = ReadFile(link);
    const auto keys = ReadEntry(text);
    Require(Value(keys, "Type") == "Application", "the entry launches an application");
    std::string unescaped, argument, nameValue;
    Require(UnescapeString(Value(keys, "Exec"), &unescaped), "the Exec value has valid escapes");
    Require(UnquoteSingleArgument(unescaped, &argument), "the Exec value is one quoted argument");
    Require(argument == target, "the Exec value gives back exactly the module path");
    Require(UnescapeString(Value(keys, "Name"), &nameValue) && !nameValue.empty() && IsPlainText(nameValue),
            "the entry has a plain name");
    CheckWithGLib(text, target);
    CheckLoad(link, target);

    fs::remove(link);
    return 0;
}
