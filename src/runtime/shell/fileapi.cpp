/*
 * Carries out Win32 file calls on POSIX descriptors. Wide paths become native bytes in NativePath,
 * names come back through WideName, and failures leave a code for GetLastError. FindFirstFileW
 * takes a snapshot of a folder's names and keeps the folder open; FindNextFileW then reads the
 * status of one name after another, and PlaceOf lets path-based calls work relative to that folder
 * until FindClose. CreateFileW registers a descriptor that the reading, writing and seeking calls
 * look up by handle until CloseHandle. One mutex guards the handle tables, another the blocked
 * deletions.
 */
#include "runtime/shell/fileapi.h"

#include "runtime/base/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace rt::files {

// ---------------------------------------------------------------- names

namespace {

// A backslash is an ordinary character in a native name. It travels as this lone surrogate so that
// it is not taken for a separator. The value is kRawByteBase + 0x5C, which lies below the range
// HasRawBytes reports.
constexpr char32_t kEscapedBackslash = 0xDC5C;
// A byte that does not decode as UTF-8 travels as this base plus its value: 0xFF becomes 0xDCFF.
// Well-formed text has no lone surrogates, so these values are free for the purpose.
constexpr char32_t kRawByteBase = 0xDC00;

}  // namespace

// Reverses the escapes of WideName, so a name taken from a listing can be passed back and reach
// the same entry even when its bytes are not UTF-8. A backslash gives a slash, 0xDC5C gives a
// backslash, and 0xDCFF gives the single byte 0xFF.
std::string NativePath(std::wstring_view path)
{
    std::string out;
    out.reserve(path.size());
    for (wchar_t wc : path) {
        const auto c = static_cast<char32_t>(wc);
        if (c == U'\\')
            out += '/';
        else if (c == kEscapedBackslash)
            out += '\\';
        else if (c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF)
            out += static_cast<char>(c - kRawByteBase);
        else
            rt::AppendUtf8(out, c);  // other surrogates and non-scalars become U+FFFD
    }
    return out;
}

// Slashes are kept as they are, so a whole path converted here, as in GetModuleFileNameW, still
// has forward slashes. NativePath accepts both kinds.
std::wstring WideName(std::string_view native)
{
    std::wstring out;
    out.reserve(native.size());
    for (std::size_t i = 0; i < native.size();) {
        char32_t c = 0;
        const std::size_t len = rt::DecodeUtf8(native, i, c);
        if (len == 0) {
            out += static_cast<wchar_t>(kRawByteBase + static_cast<unsigned char>(native[i]));
            // Moves on by one byte, so that a valid character right after a bad byte is still
            // decoded.
            ++i;
        } else {
            out += static_cast<wchar_t>(c == U'\\' ? kEscapedBackslash : c);
            i += len;
        }
    }
    return out;
}

bool HasRawBytes(std::wstring_view name)
{
    return std::any_of(name.begin(), name.end(), [](wchar_t c) {
        return static_cast<char32_t>(c) >= kRawByteBase + 0x80 && static_cast<char32_t>(c) <= kRawByteBase + 0xFF;
    });
}

// EEXIST is read as an existing file here. RemoveDirectoryW, where it means a folder that still
// has entries, sorts it out before calling.
DWORD ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    // O_NOFOLLOW makes openat fail with ELOOP when the last component is a link, so opening a link
    // for reading or writing ends as access denied.
    case ELOOP: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
    }
}

// ---------------------------------------------------------------- test hook

namespace {
std::mutex g_blockedMutex;
std::set<std::string> g_deleteBlocked;

// Keys are compared as text after separators are converted and dots and doubled slashes folded:
// a\.\b and a/b share one key. Links are not resolved, and a relative path does not match its
// absolute form.
std::string BlockKey(std::wstring_view path)
{
    return std::filesystem::path(NativePath(path)).lexically_normal().string();
}
}  // namespace

namespace testing {
void SetDeleteBlocked(std::wstring_view path, bool blocked)
{
    std::lock_guard lock(g_blockedMutex);
    if (blocked)
        g_deleteBlocked.insert(BlockKey(path));
    else
        g_deleteBlocked.erase(BlockKey(path));
}

void ClearDeleteBlocked()
{
    std::lock_guard lock(g_blockedMutex);
    g_deleteBlocked.clear();
}
}  // namespace testing

namespace {

bool IsDeleteBlocked(std::wstring_view path)
{
    std::lock_guard lock(g_blockedMutex);
    // The empty test comes first, which spares deletions the path conversion while no block is
    // set.
    return !g_deleteBlocked.empty() && g_deleteBlocked.count(BlockKey(path)) != 0;
}

// ---------------------------------------------------------------- attributes

// The attributes of the entry `name` in the folder dirFd, whose own status
// (not following a link) is st. A link to a folder is a reparse point and a
// directory, as a folder link is on Windows: whoever walks folders must look
// at the reparse point bit to keep out of it.
DWORD AttributesOf(int dirFd, const char* name, const struct stat& st)
{
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        // Flag 0 follows the link. A dangling link fails here and gets the reparse point bit
        // alone. The read-only test below is not reached for links.
        const bool toFolder = ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        return FILE_ATTRIBUTE_REPARSE_POINT | (toFolder ? FILE_ATTRIBUTE_DIRECTORY : 0);
    }
    DWORD attrs = 0;
    if (S_ISDIR(st.st_mode))
        attrs |= FILE_ATTRIBUTE_DIRECTORY;
    // The owner's write bit alone decides, whoever runs the program; SetFileAttributesW works on
    // the same bit.
    if ((st.st_mode & S_IWUSR) == 0)
        attrs |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it is used when no other bit is set.
    return attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs;
}

FILETIME FileTimeOf(const struct timespec& ts)
{
    // 100-nanosecond intervals since 1601-01-01.
    constexpr std::int64_t kEpochDifference = 11644473600LL;
    // For the Unix epoch, tv_sec 0 gives 11644473600 * 10000000 = 116444736000000000 ticks.
    // Nanoseconds are cut to whole hundreds: 199 adds 1 tick.
    const std::int64_t ticks = (static_cast<std::int64_t>(ts.tv_sec) + kEpochDifference) * 10000000LL +
                               static_cast<std::int64_t>(ts.tv_nsec) / 100;
    // A time before 1601 gives negative ticks, which would wrap to a huge unsigned value; it
    // becomes 0.
    const auto u = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
    return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

void FillFindData(const std::wstring& name, DWORD attributes, const struct stat& st, WIN32_FIND_DATAW* data)
{
    // Fields not set below must read as zero, such as the size of a folder or the reparse tag of a
    // plain file.
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = attributes;
    // struct stat carries no birth time. st_ctim is the last status change, so this value also
    // moves when the mode changes.
    data->ftCreationTime = FileTimeOf(st.st_ctim);
    data->ftLastAccessTime = FileTimeOf(st.st_atim);
    data->ftLastWriteTime = FileTimeOf(st.st_mtim);
    if (S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    }
    if (S_ISLNK(st.st_mode))
        data->dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    // A name longer than the field is cut to leave room for the terminator, so the result need not
    // name the entry any more.
    const std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::wmemcpy(data->cFileName, name.data(), n);
    data->cFileName[n] = L'\0';
}

// ---------------------------------------------------------------- wildcards

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Matches greedily with one remembered star, which is enough because a later star makes going back
// to an earlier one pointless. Case is folded for ASCII letters alone, and both special patterns
// accept names without a dot.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view name)
{
    if (pattern == L"*" || pattern == L"*.*")
        return true;
    std::size_t p = 0, n = 0, starP = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++, starN = n;
        } else if (starP != std::wstring_view::npos) {
            // Lets the last star take one more character and retries what follows it. With a*c
            // against abcc, the star first takes nothing, then b, then bc, after which the final c
            // matches and both texts are used up.
            p = starP + 1, n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so a* accepts a.
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

// ---------------------------------------------------------------- handles

struct FindState {
    int dirFd = -1;                  // folder of a wildcard listing, or -1
    std::string folder;              // its native path, as the pattern gave it
    std::vector<std::string> names;  // native names of a wildcard listing
    // Index of the name to try next; it moves forward only, past vanished entries too.
    std::size_t next = 0;
    ~FindState()
    {
        if (dirFd >= 0)
            ::close(dirFd);
    }
};

struct FileState {
    int fd = -1;
    ~FileState()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Guards the three tables below. It is not recursive, so PlaceOf and FdOf must not be called while
// it is held.
std::mutex g_handleMutex;
// A handle is the address of its state. Ownership is shared because a Place may still use the
// folder descriptor when FindClose drops the entry; the descriptor closes with the last owner.
std::unordered_map<HANDLE, std::shared_ptr<FindState>> g_finds;
// The wildcard listings open now, by the native path of their folder (the
// latest listing of a folder when there are several).
std::unordered_map<std::string, std::shared_ptr<FindState>> g_listed;
std::unordered_map<HANDLE, std::unique_ptr<FileState>> g_files;

// Returns a borrowed descriptor, or -1 for an unknown handle. The lock ends with this call, so the
// handle must stay open while the caller uses the number.
int FdOf(HANDLE h)
{
    std::lock_guard lock(g_handleMutex);
    auto it = g_files.find(h);
    return it == g_files.end() ? -1 : it->second->fd;
}

// Moves to the next entry of a wildcard listing that still exists; false at
// the end (at once for a listing of one named entry, which has no names).
bool NextFound(FindState& state, WIN32_FIND_DATAW* data)
{
    // Takes no lock itself: FindNextFileW calls it with g_handleMutex held, and FindFirstFileW
    // before the state is shared.
    while (state.next < state.names.size()) {
        const std::string& name = state.names[state.next++];
        struct stat st {};
        // The names are a snapshot, so an entry may have been deleted since. It is passed over
        // rather than ending the listing.
        if (::fstatat(state.dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        FillFindData(WideName(name), AttributesOf(state.dirFd, name.c_str(), st), st, data);
        return true;
    }
    return false;
}

void Fail(DWORD err) { SetLastError(err); }

// Where an operation on a native path takes place. When the path names an
// entry of a folder that a listing holds open, the operation goes through
// the listing's folder descriptor with the entry's name alone: the kernel
// then neither walks the whole path again for every entry of a folder walk,
// nor follows a link that replaced one of the path's folders since the
// listing began. Otherwise the path is used as it is.
struct Place {
    std::shared_ptr<FindState> listing;  // keeps the descriptor open
    int dirFd = AT_FDCWD;
    std::string name;
    const char* c_str() const { return name.c_str(); }
};

// For /home/u/d/f the key is /home/u/d and the name f. The key is compared byte for byte with the
// folder text of the listing's pattern, so another spelling of the same folder falls back to the
// full path. Paths ending in a slash, entries directly under the root, and the names . and .. fall
// back as well.
Place PlaceOf(const std::string& native)
{
    const std::size_t slash = native.rfind('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < native.size()) {
        const std::string_view name = std::string_view(native).substr(slash + 1);
        if (name != "." && name != "..") {
            std::lock_guard lock(g_handleMutex);
            if (!g_listed.empty()) {
                auto it = g_listed.find(native.substr(0, slash));
                if (it != g_listed.end())
                    return Place{it->second, it->second->dirFd, std::string(name)};
            }
        }
    }
    return Place{nullptr, AT_FDCWD, native};
}

// Sets the last error itself, so callers just return their failure value.
bool ValidPath(LPCWSTR path)
{
    if (path == nullptr || *path == L'\0') {
        Fail(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace rt::files

using namespace rt::files;

// ---------------------------------------------------------------- module path

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr && size != 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
        if (n < 0) {
            Fail(ErrorFromErrno(errno));
            return 0;
        }
        // readlink adds no terminator and cuts a long target silently. A result that fills the
        // buffer may be cut, so it is read again with twice the room; only a shorter one is known
        // to be whole.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    const std::wstring path = WideName(target);
    if (size == 0) {
        Fail(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The strict comparison leaves room for the terminator.
    if (path.size() < size) {
        std::wmemcpy(buffer, path.data(), path.size());
        buffer[path.size()] = L'\0';
        return static_cast<DWORD>(path.size());
    }
    // Returning the full size tells the caller that the path was cut: with size 10 and a path of
    // 12 characters, 9 are copied, a terminator follows and 10 is returned.
    std::wmemcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = L'\0';
    Fail(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

// ---------------------------------------------------------------- listing

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    if (data == nullptr) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!ValidPath(pattern))
        return INVALID_HANDLE_VALUE;
    const std::string native = NativePath(pattern);
    const std::size_t slash = native.rfind('/');
    // A bare pattern lists the current folder and /x lists the root; without the second case the
    // root would become an empty path.
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0                ? std::string("/")
                                                           : native.substr(0, slash);
    const std::string last = slash == std::string::npos ? native : native.substr(slash + 1);
    // A pattern ending in a separator names no entry.
    if (last.empty()) {
        Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring wideLast = WideName(last);

    auto state = std::make_shared<FindState>();
    // Without a wildcard the single entry is looked up at once. Its state keeps dirFd at -1 and no
    // names, so FindNextFileW reports the end and FindClose has no listing to unregister.
    if (wideLast.find_first_of(L"*?") == std::wstring::npos) {
        struct stat st {};
        const Place place = PlaceOf(native);
        if (::fstatat(place.dirFd, place.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            Fail(ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        FillFindData(WideName(last), AttributesOf(place.dirFd, place.c_str(), st), st, data);
    } else {
        // The folder's own last component is opened without following a link,
        // so a walk that reaches a folder swapped for a link lists nothing.
        const Place place = PlaceOf(folder);
        state->dirFd = ::openat(place.dirFd, place.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (state->dirFd < 0) {
            const int err = errno;
            // Apart from missing rights, failures to open the folder count as a bad path,
            // including a link or a plain file in its place.
            Fail(err == EACCES || err == EPERM ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // fdopendir takes over the descriptor it gets and closedir closes it. The copy is spent
        // that way, while state->dirFd stays open for the status calls of NextFound and PlaceOf.
        const int listFd = ::dup(state->dirFd);
        DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (dir == nullptr) {
            if (listFd >= 0)
                ::close(listFd);
            Fail(ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        ::closedir(dir);
        // readdir promises no order, so the names are sorted by their bytes. The two dot entries
        // are added afterwards to stay in front, even of names that sort before a dot.
        std::sort(names.begin(), names.end());
        names.insert(names.begin(), {".", ".."});
        if (wideLast == L"*" || wideLast == L"*.*") {
            state->names = std::move(names);
        } else {
            // Matching runs on wide names, so ? stands for one wide character even where the
            // native name uses several bytes for it.
            for (auto& name : names)
                if (WildcardMatch(wideLast, WideName(name)))
                    state->names.push_back(std::move(name));
        }
        state->folder = folder;
        if (!NextFound(*state, data)) {
            Fail(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    }
    // The address is taken before state is moved into the table, and the lock comes after the last
    // PlaceOf call.
    HANDLE h = state.get();
    std::lock_guard lock(g_handleMutex);
    // A newer listing of the same folder text takes over the key; the older one goes on through
    // its own handle.
    if (state->dirFd >= 0)
        g_listed[state->folder] = state;
    g_finds.emplace(h, std::move(state));
    return h;
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data)
{
    // Held during the whole step, so two threads cannot advance the same listing at once or close
    // it midway.
    std::lock_guard lock(g_handleMutex);
    auto it = g_finds.find(find);
    if (it == g_finds.end()) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data == nullptr) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!NextFound(*it->second, data)) {
        Fail(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    std::lock_guard lock(g_handleMutex);
    auto it = g_finds.find(find);
    if (it == g_finds.end()) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (it->second->dirFd >= 0) {
        auto listed = g_listed.find(it->second->folder);
        // Only the listing that owns the key removes it. If a second listing of the folder has
        // replaced the first, closing the first leaves the second registered.
        if (listed != g_listed.end() && listed->second == it->second)
            g_listed.erase(listed);
    }
    g_finds.erase(it);
    return TRUE;
}

// ---------------------------------------------------------------- attributes and deletion

DWORD GetFileAttributesW(LPCWSTR path)
{
    if (!ValidPath(path))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    const Place place = PlaceOf(NativePath(path));
    // The link itself is examined, so a dangling link still has attributes instead of counting as
    // missing.
    if (::fstatat(place.dirFd, place.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail(ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(place.dirFd, place.c_str(), st);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes)
{
    if (!ValidPath(path))
        return FALSE;
    const Place place = PlaceOf(NativePath(path));
    struct stat st {};
    if (::fstatat(place.dirFd, place.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail(ErrorFromErrno(errno));
        return FALSE;
    }
    // Success without a change: a mode change that followed the link would alter its target.
    if (S_ISLNK(st.st_mode))
        return TRUE;
    // Of the attributes only the read-only bit has an effect. Setting it takes write permission
    // from everyone, 0664 becoming 0444; clearing it gives write permission back to the owner
    // alone, so 0444 becomes 0644.
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // Skips a needless chmod, which could fail for a file of another user although nothing would
    // change.
    if (mode == (st.st_mode & 07777))
        return TRUE;
    if (::fchmodat(place.dirFd, place.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) {
        // The entry turned into a link since it was read: links are left alone.
        if (errno == EOPNOTSUPP)
            return TRUE;
        Fail(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    if (!ValidPath(path))
        return FALSE;
    if (IsDeleteBlocked(path)) {
        Fail(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    const Place place = PlaceOf(NativePath(path));
    // Without AT_REMOVEDIR this removes a file or the link itself, never its target, and refuses a
    // folder.
    if (::unlinkat(place.dirFd, place.c_str(), 0) != 0) {
        Fail(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    if (!ValidPath(path))
        return FALSE;
    const Place place = PlaceOf(NativePath(path));
    if (::unlinkat(place.dirFd, place.c_str(), AT_REMOVEDIR) != 0) {
        const int err = errno;
        // POSIX lets a system report a folder that still has entries as EEXIST or ENOTEMPTY, so
        // both end as ERROR_DIR_NOT_EMPTY. ENOTDIR gets the code for a name that is not a folder.
        Fail(err == EEXIST ? ERROR_DIR_NOT_EMPTY : err == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(err));
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- file handles

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE)
{
    if (!ValidPath(path))
        return INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    // With neither read nor write asked for, O_PATH gives a descriptor that can be queried for its
    // status but not read or written.
    flags |= read && write ? O_RDWR : write ? O_WRONLY : read ? O_RDONLY : O_PATH;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: Fail(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // Truncating changes the file, so CREATE_ALWAYS and TRUNCATE_EXISTING need write access. This
    // is checked before openat can touch anything.
    if ((flags & O_TRUNC) && !write) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const Place place = PlaceOf(NativePath(path));
    struct stat before {};
    // Must be asked before openat, since O_CREAT alone does not tell whether the file was there
    // already. The answer only chooses the last error at the end.
    const bool existed = ::fstatat(place.dirFd, place.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
    // Opened without blocking and checked before use, so a folder, a pipe or
    // a device in place of the file is refused instead of waited on.
    const int fd = ::openat(place.dirFd, place.c_str(), flags, 0666);
    if (fd < 0) {
        Fail(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // Checking the opened descriptor rather than the path leaves no gap for the entry to be
    // exchanged. It also catches a link, which O_PATH with O_NOFOLLOW opens as itself.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK was wanted for the opening alone. An O_PATH descriptor is left out because
    // F_SETFL does not work on it.
    if (!(flags & O_PATH))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto state = std::make_unique<FileState>();
    state->fd = fd;
    HANDLE h = state.get();
    {
        std::lock_guard lock(g_handleMutex);
        g_files.emplace(h, std::move(state));
    }
    // A successful open sets the last error too: callers learn from ERROR_ALREADY_EXISTS that an
    // existing file was opened or emptied.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                          : ERROR_SUCCESS);
    return h;
}

DWORD GetFileSize(HANDLE file, DWORD* high)
{
    const int fd = FdOf(file);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        Fail(fd < 0 ? ERROR_INVALID_HANDLE : ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    // The size is split into halves: 5368709120 bytes give 1 in *high and 1073741824 as the
    // result.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (high != nullptr)
        *high = static_cast<DWORD>(size >> 32);
    // A size whose low half reads as INVALID_FILE_SIZE is told apart by the
    // last error, as the caller of the original checks it.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

DWORD SetFilePointer(HANDLE file, LONG dist, LONG* high, DWORD method)
{
    const int fd = FdOf(file);
    if (fd < 0) {
        Fail(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    std::int64_t offset = dist;
    // With high given, dist is the unsigned low half and the sign comes from *high: -1 and -10
    // together make -10, while 1 and 0 make 4294967296. Without high, dist is a signed distance of
    // its own.
    if (high != nullptr)
        offset = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*high)) << 32) |
                                           static_cast<std::uint32_t>(dist));
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: Fail(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
    }
    const off_t pos = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        // The method was checked above, so EINVAL here is taken as a position before the start of
        // the file.
        Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    const auto upos = static_cast<std::uint64_t>(pos);
    if (high != nullptr)
        *high = static_cast<LONG>(static_cast<std::uint32_t>(upos >> 32));
    // INVALID_SET_FILE_POINTER can also be the low half of a real position, so success must clear
    // the last error for callers to tell them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(upos & 0xFFFFFFFFu);
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, DWORD* written, void*)
{
    // Cleared first, so the early failures below report 0 bytes.
    if (written != nullptr)
        *written = 0;
    const int fd = FdOf(file);
    if (fd < 0) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data == nullptr && count != 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* p = static_cast<const char*>(data);
    DWORD done = 0;
    // write may accept part of the data, so the rest is offered again until count is reached. A
    // count of 0 succeeds without a call.
    while (done < count) {
        const ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0) {
            // A signal came before anything was transferred; the same piece is tried again.
            if (errno == EINTR)
                continue;
            // Earlier rounds may have written data already, so the failure still reports how much
            // went out.
            if (written != nullptr)
                *written = done;
            Fail(ErrorFromErrno(errno));
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr)
        *written = done;
    return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID data, DWORD count, DWORD* read, void*)
{
    if (read != nullptr)
        *read = 0;
    const int fd = FdOf(file);
    if (fd < 0) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data == nullptr && count != 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* p = static_cast<char*>(data);
    DWORD done = 0;
    // Short reads are joined until count is reached or the file ends, so a caller sees fewer bytes
    // than asked for only at the end or on an error.
    while (done < count) {
        const ssize_t n = ::read(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (read != nullptr)
                *read = done;
            Fail(ErrorFromErrno(errno));
            return FALSE;
        }
        // End of file is a success: with 3 bytes left and count 10, *read is 3, and the next call
        // gives 0.
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (read != nullptr)
        *read = done;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    std::lock_guard lock(g_handleMutex);
    // Erasing the entry destroys its FileState, which closes the descriptor. Listing handles are
    // in another table and are refused here; they belong to FindClose.
    if (g_files.erase(handle) == 0) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
