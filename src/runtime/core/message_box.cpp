// The message box: a dialog made from a template built for its text, with
// one OK button, run in a loop of its own until it is answered.
#include <algorithm>
#include <string>

#include "runtime/core/driver.h"
#include "runtime/core/runtime.h"
#include "runtime/core/window_impl.h"
#include "runtime/imaging/wingdi.h"

namespace {

constexpr int kMarginDlu = 10;      // around the text and the button
// Sizes are in dialog units: a horizontal unit is a quarter of the base width, a vertical one an
// eighth of the base height.
constexpr int kButtonCxDlu = 50;
constexpr int kButtonCyDlu = 14;
constexpr int kMinTextCxDlu = 160;

// The text's size in dialog units, measured in the controls' font.
SIZE TextSizeDlu(const std::wstring& text)
{
    // A memory DC is enough, since the text is measured and never drawn to a window.
    HDC dc = CreateCompatibleDC(nullptr);
    // A negative height asks for a character height of 12 pixels. The template below names the
    // same face, so change the two together.
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Liberation Sans");
    // The old font must go back in before the new one is deleted, as a selected object cannot be
    // deleted properly.
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT fills in `r` without drawing. With no word-break flag, a line ends only at a
    // line break in the text, so a long line widens the box.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // Pixels to dialog units, rounded up.
    return SIZE{((r.right - r.left) * 4 + kDialogBaseUnitX - 1) / kDialogBaseUnitX,
                ((r.bottom - r.top) * 8 + kDialogBaseUnitY - 1) / kDialogBaseUnitY};
}

// Both IDOK and IDCANCEL, which Esc sends, end the box with IDOK. The caller's loop notices
// through visibility, not through the result.
INT_PTR MessageBoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dlg, IDOK);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// Returns 0 if the dialog can't be created, otherwise IDOK. The style argument is ignored.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT)
{
    // The item template holds a pointer into `body`, so it must outlive the creation call.
    const std::wstring body = text ? text : L"";
    const SIZE textSize = TextSizeDlu(body);
    const short textCx = static_cast<short>(std::max<int>(textSize.cx, kMinTextCxDlu));
    const short textCy = static_cast<short>(std::max<int>(textSize.cy, 8));
    const short cx = static_cast<short>(textCx + 2 * kMarginDlu);
    // Margins lie above the text, below it and under the button. A text of 100 by 8 gives textCx
    // 160, cx 180 and cy 8 + 14 + 30 = 52, with the button at (120, 28).
    const short cy = static_cast<short>(textCy + kButtonCyDlu + 3 * kMarginDlu);
    const DialogItemTemplate items[] = {
        {-1, L"Static", body.c_str(), WS_VISIBLE | SS_LEFT, 0, kMarginDlu, kMarginDlu, textCx, textCy},
        {IDOK, L"Button", L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
         static_cast<short>(cx - kMarginDlu - kButtonCxDlu), static_cast<short>(cy - kMarginDlu - kButtonCyDlu),
         kButtonCxDlu, kButtonCyDlu},
    };
    const DialogTemplate tmpl{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE,
                              0,
                              0,
                              0,
                              cx,
                              cy,
                              caption ? caption : L"",
                              L"Liberation Sans",
                              9,
                              items,
                              static_cast<int>(std::size(items))};
    // Remembered so that an owner that was already disabled stays disabled afterwards.
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    HWND dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &tmpl, owner, &MessageBoxProc, 0);
    if (!dlg)
        return 0;
    // Done after creation succeeded, so the early return leaves the owner usable.
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    SetForegroundWindow(dlg);
    MSG msg{};
    bool quit = false;
    int exitCode = 0;
    // Ends when the box was answered (EndDialog hides it) or went away.
    while (IsWindow(dlg) && IsWindowVisible(dlg)) {
        // The null filter takes messages for other windows too, so they keep working meanwhile.
        // With an empty queue the driver sleeps until input or the next timer.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            rt::CurrentDriver().Wait(rt::NextTimerDeadline());
            continue;
        }
        // This loop has taken WM_QUIT off the queue, so it is posted again below for the outer
        // loop.
        if (msg.message == WM_QUIT) {
            quit = true;
            exitCode = static_cast<int>(msg.wParam);
            break;
        }
        // Handles dialog keys such as Tab and Enter; a message it has used must not be dispatched
        // again.
        if (!IsDialogMessageW(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Enable the owner before destroying the box: DestroyWindow picks the next active window and
    // passes over a disabled owner.
    if (ownerEnabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(dlg))
        DestroyWindow(dlg);
    if (quit)
        PostQuitMessage(exitCode);
    return IDOK;
}
