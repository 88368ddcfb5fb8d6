/*
 * Gives the Windows tests a message pump, scratch folders, small file helpers and the program's
 * entry point. The entry point starts OLE and GDI+ before any test runs and shuts them down in
 * reverse order. While a test waits, the pump keeps the thread's windows working and notes a
 * WM_QUIT in a flag that a test can collect afterwards. Scratch folders rely on the recursive
 * delete both to start empty and to clean up.
 */
#include "win_support.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "runtime/afx/afxwin.h"
#include "runtime/imaging/gdiplus.h"
#include "runtime/shell/objbase.h"

namespace wintest {

namespace {
bool g_quitSeen = false;
}  // namespace

// Reading clears the flag, so one WM_QUIT is reported once and does not leak into a later check.
bool TakeQuit()
{
    const bool seen = g_quitSeen;
    g_quitSeen = false;
    return seen;
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    const ULONGLONG end = ::GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageW has already removed the quit message, so it is remembered here; pumping
            // goes on until `done` holds or time runs out.
            if (msg.message == WM_QUIT)
                g_quitSeen = true;
            // As the framework's message loop: the windows' pre-translation
            // (the dialog manager among it) comes first.
            if (CWinThread* thread = AfxGetThread(); thread && thread->PreTranslateMessage(&msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // Checked after the queue is drained but before the deadline, so even with `ms` at 0 the
        // messages run once and `done` gets one test. The wait below lasts at most 10 ms, so a
        // condition that changes without a message is still noticed.
        if (done && done())
            return true;
        if (::GetTickCount64() >= end)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms) { PumpUntil(nullptr, ms); }

ScratchFolder::ScratchFolder(const std::wstring& name)
{
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its path with a backslash, so none is added. The process id keeps parallel
    // runs apart: name "x" in process 1234 gives "lumo-x-1234".
    m_path = std::wstring(temp) + L"lumo-" + name + L"-" + std::to_wstring(::GetCurrentProcessId());
    RemoveTree(m_path);
    ::CreateDirectoryW(m_path.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(m_path); }

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed assertion returns from this helper only; the calling test carries on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << std::string(path.begin(), path.end());
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string ReadFileBytes(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened reads the same as an empty one; use Exists to tell them apart.
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes(::GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    ::CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {
void ListInto(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out)
{
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // A folder is listed before its contents, as "a" and then "a\b.txt". Links to folders are
        // listed but not entered, which avoids endless loops.
        out.push_back(prefix + name);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            ListInto(folder + L"\\" + name, prefix + name + L"\\", out);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}
}  // namespace

std::vector<std::wstring> ListTree(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    ListInto(folder, L"", names);
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            // DeleteFileW refuses read-only files, so the attributes are reset first. The folder
            // test below still uses those found by the search.
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace wintest

// The tests run on one thread in the single-threaded apartment that hosted
// controls and the shell's objects need, with GDI+ started.
int wmain(int argc, wchar_t** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (FAILED(::OleInitialize(nullptr)))
        return 3;
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    if (GdiplusStartup(&token, &input, nullptr) != Ok)
        return 4;
    // Kept until after the shutdown calls; 3 and 4 above mean that startup failed before any test
    // ran.
    const int result = RUN_ALL_TESTS();
    GdiplusShutdown(token);
    ::OleUninitialize();
    return result;
}
