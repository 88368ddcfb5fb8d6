// The shell link object. On the Linux desktop a shortcut is a freedesktop
// desktop entry, so saving a link writes one:
//
//   [Desktop Entry]
//   Type=Application
//   Name=<the link file's name without its extension>
//   Exec=<the target, as one quoted argument>
//   TryExec=<the target>    (desktops hide the entry once the target is gone)
//   Comment=<the description>
//
// A link to the running program's own executable is shown as the program:
// Name= is its product name, and Icon= and StartupWMClass= its application
// id (its icon in the icon theme, and the class of its windows, so that a
// dock ties the running windows to the shortcut). The entry is also marked
// trusted for GNOME's desktop (the "metadata::trusted" attribute) where GIO
// can; where it cannot, nothing is said.
//
// The file is written at the path given to IPersistFile::Save, whatever its
// extension, into a temporary file of the same folder first and then renamed
// over that path, so an existing file is replaced without being read and a
// failed save changes nothing. The file gets mode 0755: desktops launch only
// entries with the run bit.
//
// Text that cannot be written safely is refused: a target, name, description
// or working folder that holds a control character (line breaks included) or
// bytes that are not UTF-8 makes Save return E_INVALIDARG and write nothing,
// so no path can add a key or a line to the entry.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/winapi.h"
#include "runtime/shell/fileapi.h"
#include "runtime/shell/objbase.h"

// The extension of a shell link file on this desktop: a desktop entry.
inline constexpr wchar_t kShellLinkExtension[] = L".desktop";

inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DWORD SLGP_SHORTPATH = 0x1;
constexpr DWORD SLGP_UNCPRIORITY = 0x2;
constexpr DWORD SLGP_RAWPATH = 0x4;
constexpr DWORD SLR_NO_UI = 0x1;

// Paths set on the link follow the runtime's path rule ('\\' is a separator).
// The show command is kept but has no place in a desktop entry; the working
// folder becomes the entry's Path= key.
struct IShellLinkW : IUnknown {
    virtual HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD flags) = 0;
    virtual HRESULT SetPath(LPCWSTR file) = 0;
    virtual HRESULT GetDescription(LPWSTR name, int size) = 0;
    virtual HRESULT SetDescription(LPCWSTR name) = 0;
    virtual HRESULT GetWorkingDirectory(LPWSTR dir, int size) = 0;
    virtual HRESULT SetWorkingDirectory(LPCWSTR dir) = 0;
    virtual HRESULT GetShowCmd(int* showCmd) = 0;
    virtual HRESULT SetShowCmd(int showCmd) = 0;
    // A desktop entry names its target directly; there is nothing to resolve.
    virtual HRESULT Resolve(HWND owner, DWORD flags) = 0;

protected:
    ~IShellLinkW() = default;
};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};

constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;

struct IPersistFile : IPersist {
    // S_OK when changed since the last save or load, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    // Reads a desktop entry written by Save (target, description, folder).
    virtual HRESULT Load(LPCWSTR fileName, DWORD mode) = 0;
    // fileName null saves to the current file. With remember TRUE the file
    // becomes the current file.
    virtual HRESULT Save(LPCWSTR fileName, BOOL remember) = 0;
    virtual HRESULT SaveCompleted(LPCWSTR fileName) = 0;
    // The current file; the caller frees it with CoTaskMemFree.
    virtual HRESULT GetCurFile(LPWSTR* fileName) = 0;

protected:
    ~IPersistFile() = default;
};

namespace rt::shell {

// Creates a shell link object with one reference, as CoCreateInstance does.
HRESULT CreateShellLink(REFIID iid, void** object);

// The desktop entry format, on native UTF-8 text.
namespace desktop_entry {

// True when the text is UTF-8 without control characters (C0, DEL, C1).
bool IsWritableText(std::string_view utf8);
// A string value: backslash as "\\\\", line feed, tab and return as "\\n",
// "\\t", "\\r", and a leading space as "\\s" (key files drop leading spaces).
std::string EscapeString(std::string_view utf8);
// The Exec value that runs one program path with no arguments: the path in
// double quotes with '"', '`', '$' and '\\' escaped by a backslash, then
// every backslash doubled again (the string escape) and '%' written as "%%".
std::string ExecValue(std::string_view programPath);
// What an entry holds, as native UTF-8 text.
struct EntryText {
    std::string_view name;
    std::string_view programPath;
    std::string_view comment;
    std::string_view workingDir;   // Path=, left out when empty
    std::string_view icon;         // Icon=, left out when empty
    std::string_view windowClass;  // StartupWMClass=, left out when empty
};
// The whole entry. The caller has checked the texts with IsWritableText.
std::string Format(const EntryText& entry);

// Reading an entry back: the keys of the [Desktop Entry] group with their
// raw values (nothing unescaped); nullopt when the group is missing.
std::optional<std::map<std::string, std::string>> Parse(std::string_view text);
// The string escapes undone; nullopt for a dangling or unknown escape.
std::optional<std::string> UnescapeString(std::string_view value);
// An unescaped Exec value split into its arguments: quoting undone and "%%"
// turned into '%'; nullopt on bad quoting or a field code (a '%' that is not
// doubled), since the runtime never writes one.
std::optional<std::vector<std::string>> SplitExec(std::string_view unescaped);

// Writes the entry to path through a temporary file in the same folder and
// a rename; an errno value on failure, 0 on success. Nothing is left behind
// on failure.
int WriteFileAtomically(const std::string& path, std::string_view contents, unsigned mode);

}  // namespace desktop_entry

}  // namespace rt::shell
