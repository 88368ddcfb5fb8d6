// The runtime's kernel file services: module path, folder listing, attributes,
// deletion and plain file handles, over POSIX and std::filesystem.
//
// Paths. The program builds paths the desktop way, joining with a backslash
// ("F\\*.*", "F\\name", "Desktop\\Client.desktop"). Every function here takes
// '\\' and '/' alike as separators: each '\\' becomes '/' before the file
// system is touched, so "C\\D/E" names the file /…/C/D/E. There are no drive
// letters; a path is absolute when it starts with a separator.
//
// Names. Wide strings are UTF-32; native names are bytes, normally UTF-8. A
// native name that is not UTF-8, or that holds a backslash (legal in a Linux
// file name), must still reach the same file when a listing's name is joined
// into a path again. So a listing reports each byte that is not part of valid
// UTF-8 as the code point U+DC80 + (byte - 0x80), and a literal backslash as
// U+DC5C; NativePath turns these back into the same bytes. Nothing else ever
// produces such code points (they are lone surrogates), so the mapping is
// exact both ways.
//
// Symbolic links are never followed by the functions that change or describe
// a file: a link is reported with FILE_ATTRIBUTE_REPARSE_POINT, and a link to a
// folder with FILE_ATTRIBUTE_DIRECTORY as well, as on Windows (a folder walk
// must check the reparse point bit not to descend through it), attributes are
// read with lstat, SetFileAttributesW leaves a link alone, DeleteFileW removes
// the link itself, CreateFileW refuses to open through a link in the last
// component, and FindFirstFileW refuses to list a folder whose own last
// component is a link.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/base/winapi.h"
#include "runtime/shell/winerror.h"

using HANDLE = void*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
// The reparse tag that a listing puts into dwReserved0 for a symbolic link.
constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

// The runtime knows one module, the executable: every module handle names it.
// Copies the executable's full path (from /proc/self/exe) and returns its
// length. When the buffer is too small the path is cut to size - 1 characters
// plus the terminating null, size is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER. Returns 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// Lists a folder. The last component of the pattern may hold '*' and '?'
// (matched without regard to ASCII case); "*" and "*.*" both match every
// entry, "." and ".." first, then the folder's entries sorted by native name.
// A pattern without wildcards finds that one entry. The folder's names are
// read at FindFirstFileW, so entries may be deleted while the listing runs;
// an entry that vanished before its turn is skipped. Fails with
// INVALID_HANDLE_VALUE (ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_PATH_NOT_FOUND when the folder is missing).
// While a wildcard listing is open, a path made of its folder (spelled as in
// the pattern), one separator and a name reaches that name inside the folder
// the listing opened, for every function here: a folder walk thus costs the
// kernel no path lookup per entry, and never follows a link that took the
// place of one of the path's folders after the listing began. Such a
// listing's own folder is opened the same way when its parent is listed.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

// FILE_ATTRIBUTE_DIRECTORY (folders and links to folders),
// FILE_ATTRIBUTE_REPARSE_POINT (links, with no other bit but that one), and
// FILE_ATTRIBUTE_READONLY when the owner may not write; FILE_ATTRIBUTE_NORMAL
// for a file with none of these. INVALID_FILE_ATTRIBUTES on error.
DWORD GetFileAttributesW(LPCWSTR path);
// Only FILE_ATTRIBUTE_READONLY has an effect: set, it removes every write bit;
// clear, it adds the owner's write bit. On a symbolic link: nothing, TRUE.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
// Removes a file or a symbolic link (never what it points to); fails on a
// folder (ERROR_ACCESS_DENIED).
BOOL DeleteFileW(LPCWSTR path);
// Removes an empty folder; ERROR_DIR_NOT_EMPTY otherwise.
BOOL RemoveDirectoryW(LPCWSTR path);

// GENERIC_READ and/or GENERIC_WRITE; the share mode has no effect (nothing on
// Linux locks a file against others); the security attributes, flags and
// template are ignored apart from the dispositions CREATE_NEW, CREATE_ALWAYS,
// OPEN_EXISTING, OPEN_ALWAYS and TRUNCATE_EXISTING. New files get mode 0666
// less the umask. Folders and symbolic links are not opened.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// The low 32 bits of the size; the high ones into *high when given.
DWORD GetFileSize(HANDLE file, DWORD* high);
// Moves by dist (with *high as the upper 32 bits when given, else dist
// sign-extended) from FILE_BEGIN, FILE_CURRENT or FILE_END. Returns the low 32
// bits of the new position and stores the high ones into *high.
DWORD SetFilePointer(HANDLE file, LONG dist, LONG* high, DWORD method);
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, DWORD* written, void* overlapped);
// TRUE with *read == 0 at the end of the file.
BOOL ReadFile(HANDLE file, LPVOID data, DWORD count, DWORD* read, void* overlapped);
// Closes a handle of CreateFileW.
BOOL CloseHandle(HANDLE handle);

namespace rt::files {

// The native path for a path of the program: '\\' becomes '/', and the
// escapes of a listing (U+DC5C, U+DC80..U+DCFF) become their bytes; all else
// is encoded as UTF-8.
std::string NativePath(std::wstring_view path);
// The wide form of a native name or path, with the escapes described above.
std::wstring WideName(std::string_view native);
// True when the wide string holds escapes that stand for bytes which are not
// UTF-8 (a name that cannot be written into a text file as it is).
bool HasRawBytes(std::wstring_view name);

namespace testing {
// Makes DeleteFileW fail for this path with ERROR_SHARING_VIOLATION, the way a
// file that another program holds open cannot be deleted on the desktop. On
// Linux, opening a file does not keep it from being deleted; the other real
// way to keep an entry is a folder without write permission for its owner
// (and the test thread without CAP_DAC_OVERRIDE, which root has).
void SetDeleteBlocked(std::wstring_view path, bool blocked);
void ClearDeleteBlocked();
}  // namespace testing

}  // namespace rt::files
