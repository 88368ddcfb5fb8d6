// The window functions on Windows: the platform's own headers, plus the few
// conveniences the program and the framework use that the platform spells
// differently on 64-bit systems.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include <string>

// The signed coordinates packed in a mouse message's lParam.
#ifndef GET_X_LPARAM
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
#endif

// Subclassing keeps the familiar call shape: on 64-bit Windows a window
// procedure does not fit a LONG, so this goes through SetWindowLongPtrW.
#ifndef GWL_WNDPROC
constexpr int GWL_WNDPROC = -4;
#endif
inline WNDPROC SetWindowLongW(HWND hwnd, int index, WNDPROC proc)
{
    return reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hwnd, index, reinterpret_cast<LONG_PTR>(proc)));
}

// The window's text as a string.
inline std::wstring GetWindowTextString(HWND hwnd)
{
    const int length = ::GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

// The framework's idle message, posted to run idle processing.
constexpr UINT WM_KICKIDLE = 0x036A;

// The two layered-window functions are reached by name through LoadLibraryW
// and GetProcAddress; these are their signatures.
using PFN_UpdateLayeredWindow = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*,
                                              DWORD);
using PFN_SetLayeredWindowAttributes = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// Dialog templates are the executable's RT_DIALOG resources.
using DialogTemplate = DLGTEMPLATE;
// The template of the dialog resource `id` of the program's executable, or
// nullptr when there is none.
const DialogTemplate* FindDialogTemplate(UINT id);
