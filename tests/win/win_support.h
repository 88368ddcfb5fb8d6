// What the Windows tests share: running the thread's messages for a while,
// scratch folders, and reading files and pixels back.
#pragma once

#include <cctype>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/base/winapi.h"

namespace wintest {

// Runs the thread's messages as the framework's loop does (pre-translation
// first) until `done` holds or `ms` milliseconds have passed; returns
// whether `done` held.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);
// Dispatches the thread's messages for `ms` milliseconds.
void PumpFor(DWORD ms);
// Whether a pump has taken a WM_QUIT since the last call.
bool TakeQuit();

// A new empty folder under the temporary folder, deleted with its contents
// when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& name);
    ~ScratchFolder();
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

void WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
// The names in a folder, recursively, as relative paths with backslashes,
// sorted; "." and ".." left out.
std::vector<std::wstring> ListTree(const std::wstring& folder);
// Deletes a folder and everything in it.
void RemoveTree(const std::wstring& folder);

// A test name for a case of a table: its `what`, letters and digits kept,
// everything else an underscore.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};

// The demo site's address on this machine: on the port LUMO_DEMO_PORT names
// (tools/wine_test.sh serves the site on a free port), else 8610.
inline std::wstring Site()
{
    wchar_t port[16] = {};
    const DWORD n = GetEnvironmentVariableW(L"LUMO_DEMO_PORT", port, 16);
    const bool digits = n > 0 && n < 6 && std::wcsspn(port, L"0123456789") == n;
    return std::wstring(L"http://127.0.0.1:") + (digits ? port : L"8610");
}

}  // namespace wintest
