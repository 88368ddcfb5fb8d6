// Dialogs: windows made from templates (dialog units, controls in template
// order), the dialog procedure's defaults (background, close, default
// button, focus) and the dialog manager's keys (Tab, Enter, Esc).
#include <algorithm>
#include <memory>

#include "runtime/core/window_impl.h"
#include "runtime/imaging/wingdi.h"

namespace rt::core {
namespace {

// Builds dialogs from templates and routes their messages through the program's dialog procedure,
// with defaults for what it leaves alone. Creation makes a hidden window, then its controls, and
// only then installs the procedure, sends WM_INITDIALOG and shows the dialog if the template asks
// for it. From then on DefDlgProcW asks the procedure first and falls back to DialogDefaults.
// IsDialogMessageW must get queued messages before they are dispatched, since it takes out the
// dialog manager's keys and dispatches the rest itself. Both sides share the DialogState kept on
// the window.
constexpr UINT kCtlColorFirst = 0x0132;  // WM_CTLCOLORMSGBOX
constexpr UINT kCompareItem = 0x0039;    // WM_COMPAREITEM
constexpr UINT kVKeyToItem = 0x002E;     // WM_VKEYTOITEM
constexpr UINT kCharToItem = 0x002F;     // WM_CHARTOITEM
// Slots in the window's dlgLongs: the result a procedure leaves for the sender, and the procedure
// itself.
constexpr std::size_t kMsgResult = 0, kDlgProc = 1;

// Hangs on the window's classData, so it lives and dies with the window.
struct DialogState : ClassData {
    INT_PTR result = 0;
    bool ended = false;
    bool hasDefId = false;  // DM_SETDEFID was used
    int defId = 0;
    HWND savedFocus = nullptr;  // the control to give the focus back to
};

// Makes the state on first use, so null means only that the window is gone. Class data of another
// type is replaced.
DialogState* StateOf(HWND dlg)
{
    Window* w = Find(dlg);
    if (!w)
        return nullptr;
    auto* s = dynamic_cast<DialogState*>(w->classData.get());
    if (!s) {
        auto fresh = std::make_unique<DialogState>();
        s = fresh.get();
        w->classData = std::move(fresh);
    }
    return s;
}

// Four horizontal units make one base unit, and eight vertical ones do below. Multiplying first
// keeps the fraction: 2 units give half a base unit, where dividing first would give 0.
int DluToX(int units) { return units * kDialogBaseUnitX / 4; }
int DluToY(int units) { return units * kDialogBaseUnitY / 8; }

// A dialog's controls in the order they were made (the tab order): window
// handles grow with every new window.
std::vector<HWND> ControlsInOrder(HWND dlg)
{
    Window* w = Find(dlg);
    if (!w)
        return {};
    // Sorts a copy, so the window's own child list keeps its order and callers can send messages
    // while they walk the result.
    std::vector<HWND> v = w->children;
    std::sort(v.begin(), v.end(), [](HWND a, HWND b) {
        return reinterpret_cast<UINT_PTR>(a) < reinterpret_cast<UINT_PTR>(b);
    });
    return v;
}

// The dialog's own child that holds hwnd (hwnd itself, or one of its ancestors).
HWND ChildHolding(HWND dlg, HWND hwnd)
{
    // Climbs from hwnd until a parent is dlg, and stops at the first window that is not a child.
    // The dialog itself therefore gives null.
    Window* w = Find(hwnd);
    while (w && w->IsChild()) {
        if (w->parent == dlg)
            return w->handle;
        w = Find(w->parent);
    }
    return nullptr;
}

bool TakesTab(HWND hwnd)
{
    // Reads the control's own style bits, not whether it can be seen on screen: while a dialog is
    // being built it is still hidden, yet its tab stops must be found.
    DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

bool IsButton(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && w->cls && w->cls->name == L"Button";
}

DWORD ButtonType(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

int DefaultId(HWND dlg)
{
    // An id set with DM_SETDEFID wins over the button styles. Without one, the first default push
    // button in tab order counts, and 0 means there is none.
    DialogState* s = StateOf(dlg);
    if (s && s->hasDefId)
        return s->defId;
    for (HWND c : ControlsInOrder(dlg))
        if (IsButton(c) && ButtonType(c) == BS_DEFPUSHBUTTON)
            return GetDlgCtrlID(c);
    return 0;
}

void SetDefaultId(HWND dlg, int id)
{
    // Must be read before the new id is stored below, because DefaultId answers with the stored id
    // from then on.
    int old = DefaultId(dlg);
    for (HWND c : ControlsInOrder(dlg)) {
        if (!IsButton(c))
            continue;
        DWORD type = ButtonType(c);
        int cid = GetDlgCtrlID(c);
        if (type == BS_DEFPUSHBUTTON && (cid == old || cid != id))
            SendMessageW(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        else if (type == BS_PUSHBUTTON && cid == id)
            SendMessageW(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
    // Stored even when no button carries the id; Enter then still sends it as a command.
    if (DialogState* s = StateOf(dlg)) {
        s->hasDefId = true;
        s->defId = id;
    }
}

void FocusControl(HWND dlg, HWND control)
{
    // A dialog without a tab stop gives null here, and the focus and the saved control stay as
    // they were.
    if (!control)
        return;
    if (DialogState* s = StateOf(dlg))
        s->savedFocus = control;
    SetFocus(control);
}

void RememberFocus(HWND dlg)
{
    // Focus outside the dialog is ignored, so an earlier saved control is not lost.
    HWND f = GetFocus();
    if (f && IsChild(dlg, f))
        if (DialogState* s = StateOf(dlg))
            s->savedFocus = f;
}

// Where the focus goes when the dialog itself receives it.
HWND FocusTarget(HWND dlg)
{
    DialogState* s = StateOf(dlg);
    HWND saved = s ? s->savedFocus : nullptr;
    // The saved control may have been destroyed or disabled since it was noted, so it is checked
    // again before use. Otherwise the first tab stop gets the focus, or null when there is none.
    if (saved && IsChild(dlg, saved) && IsWindowEnabled(saved))
        return saved;
    return GetNextDlgTabItem(dlg, nullptr, FALSE);
}

// For these messages the procedure's return value is itself the answer, such as a brush handle.
// For others it only says "handled", and the answer lies in the kMsgResult slot.
bool ReturnsProcResult(UINT msg)
{
    return (msg >= kCtlColorFirst && msg <= WM_CTLCOLORSTATIC) || msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON ||
           msg == kCompareItem || msg == kVKeyToItem || msg == kCharToItem;
}

LRESULT DialogDefaults(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND: {
        auto dc = reinterpret_cast<HDC>(wParam);
        if (!dc)
            return 0;
        // The dialog asks itself for the brush, so its procedure can choose the background by
        // answering WM_CTLCOLORDLG.
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageW(dlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dlg)));
        if (!brush)
            brush = GetSysColorBrush(COLOR_BTNFACE);
        RECT r;
        GetClientRect(dlg, &r);
        FillRect(dc, &r, brush);
        return 1;
    }
    // Closing only sends the IDCANCEL command; nothing is destroyed here. A disabled cancel button
    // blocks the close, while a dialog without one still gets the command, with a null control
    // handle.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel))
            return 0;
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_SHOWWINDOW:
        // A zero wParam means the dialog is being hidden.
        if (!wParam)
            RememberFocus(dlg);
        return DefWindowProcW(dlg, msg, wParam, lParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            RememberFocus(dlg);
        return DefWindowProcW(dlg, msg, wParam, lParam);
    case WM_SETFOCUS:
        // FocusTarget is worked out first, then the focus is moved only if the dialog itself still
        // holds it.
        if (HWND target = FocusTarget(dlg); target && GetFocus() == dlg)
            SetFocus(target);
        return 0;
    case WM_NEXTDLGCTL: {
        // With a nonzero low word in lParam, wParam is the handle of the control to focus.
        // Otherwise wParam is a direction, nonzero for backward, counted from the focused control.
        HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(dlg, GetFocus(), wParam != 0 ? TRUE : FALSE);
        FocusControl(dlg, next);
        return 0;
    }
    case DM_GETDEFID: {
        int id = DefaultId(dlg);
        // The DC_HASDEFID mark in the high word lets EnterCommand tell a real id from a plain 0.
        return id ? MAKELPARAM(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        SetDefaultId(dlg, static_cast<int>(wParam));
        return TRUE;
    case WM_INITDIALOG:
        return TRUE;
    default:
        return DefWindowProcW(dlg, msg, wParam, lParam);
    }
}

// The command that Enter gives: a focused push button's own id, or else the
// dialog's default id (IDOK when it has none).
int EnterCommand(HWND dlg, HWND target, LRESULT code, HWND* button)
{
    // The button's own answer to WM_GETDLGCODE decides, so a focused push button wins over the
    // default one. The button is handed back too, because SendCommand must check that it is
    // enabled.
    if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsChild(dlg, target)) {
        *button = target;
        return GetDlgCtrlID(target);
    }
    // Asked by message rather than through DefaultId, so the dialog procedure can give its own
    // answer. For default id 7 the reply holds 7 in the low word and DC_HASDEFID in the high word,
    // and 7 is returned.
    LRESULT d = SendMessageW(dlg, DM_GETDEFID, 0, 0);
    int id = HIWORD(static_cast<DWORD_PTR>(d)) == DC_HASDEFID ? LOWORD(static_cast<DWORD_PTR>(d)) : IDOK;
    *button = GetDlgItem(dlg, id);
    return id;
}

void SendCommand(HWND dlg, int id, HWND button)
{
    // A disabled button swallows the command, but a missing one does not: Esc sends IDCANCEL even
    // when the dialog has no such button.
    if (button && !IsWindowEnabled(button))
        return;
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Handles a key press of the dialog manager; false when the key is not one of its own.
bool DialogKey(HWND dlg, const MSG& msg)
{
    HWND target = msg.hwnd;
    // The control that has the key says first which keys it wants for itself. A false return from
    // here lets IsDialogMessageW translate and dispatch the key as usual.
    LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    switch (msg.wParam) {
    case VK_TAB: {
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
            return false;
        // The focus may lie in a window nested inside a control, but the tab order knows only the
        // dialog's direct children.
        HWND from = ChildHolding(dlg, GetFocus());
        FocusControl(dlg, GetNextDlgTabItem(dlg, from, GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE));
        return true;
    }
    case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS)
            return false;
        HWND button = nullptr;
        int id = EnterCommand(dlg, target, code, &button);
        // The key counts as used even if the button is disabled and no command goes out.
        SendCommand(dlg, id, button);
        return true;
    }
    case VK_ESCAPE:
        if (code & DLGC_WANTALLKEYS)
            return false;
        SendCommand(dlg, IDCANCEL, GetDlgItem(dlg, IDCANCEL));
        return true;
    default:
        return false;
    }
}

// The characters of the dialog manager's keys are dropped unless the target asks for them.
bool SwallowedChar(const MSG& msg)
{
    // Needed beside DialogKey for keys a control claimed at WM_KEYDOWN: those are translated, and
    // their character then arrives as a message of its own.
    wchar_t ch = static_cast<wchar_t>(msg.wParam);
    if (ch != L'\t' && ch != L'\r' && ch != 0x1B)
        return false;
    LRESULT code = SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    if (code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS))
        return false;
    // A control that asks only for Tab gets the tab character, but not those of Enter and Esc.
    return !(ch == L'\t' && (code & DLGC_WANTTAB));
}

}  // namespace

bool IsDialogWindow(const Window& w)
{
    // The system's class name for dialogs, the same one that creation below uses.
    return w.cls && w.cls->name == L"#32770";
}

}  // namespace rt::core

using namespace rt::core;

// Returns null if there is no template or dialog class, or if the dialog is destroyed during its
// own creation. Each step that can run program code is followed by a check that the window still
// exists.
HWND CreateDialogIndirectParamW(HINSTANCE inst, const DialogTemplate* tmpl, HWND parent, DLGPROC proc,
                                LPARAM param)
{
    if (!tmpl || !FindClass(L"#32770"))
        return nullptr;
    DWORD style = tmpl->style;
    // The modal frame style draws the same frame as the caption's here; it adds
    // no border of its own, so a dialog that drops its caption has no frame left.
    DWORD exStyle = tmpl->exStyle;

    // The template gives the client area; the frame comes on top of it.
    RECT r{0, 0, DluToX(tmpl->cx), DluToY(tmpl->cy)};
    // The frame grows the rectangle outward from 0,0, so left and top go negative. With a frame of
    // 3 pixels left is -3, the width gains 6, and adding left to x below keeps the client area at
    // the template's position.
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    const int width = r.right - r.left, height = r.bottom - r.top;
    POINT at{DluToX(tmpl->x), DluToY(tmpl->y)};
    // A child's position is already relative to its parent. Other dialogs are measured from the
    // parent's client area unless DS_ABSALIGN makes the position a screen one.
    if (!(style & WS_CHILD) && parent && !(style & DS_ABSALIGN))
        ClientToScreen(parent, &at);
    int x = at.x + r.left, y = at.y + r.top;
    if ((style & DS_CENTER) && !(style & WS_CHILD)) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // Replaces the template's position: in a work area 1000 wide from 0, a dialog 300 wide
        // lands at 350.
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    }

    // Created without WS_VISIBLE so that it is not seen half built; the template's own style
    // decides about showing it at the end.
    HWND dlg = CreateWindowExW(exStyle, L"#32770", tmpl->caption, style & ~WS_VISIBLE, x, y, width, height, parent,
                               nullptr, inst, nullptr);
    if (!dlg)
        return nullptr;
    StateOf(dlg);
    for (int i = 0; i < tmpl->itemCount && tmpl->items; ++i) {
        const DialogItemTemplate& item = tmpl->items[i];
        if (!item.className)
            continue;
        // For a child window the menu argument carries the control id, which GetDlgItem later
        // looks for.
        CreateWindowExW(item.exStyle, item.className, item.text, item.style | WS_CHILD, DluToX(item.x),
                        DluToY(item.y), DluToX(item.cx), DluToY(item.cy), dlg,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), inst, nullptr);
        // Creating a control can run program code that destroys the dialog.
        if (!IsWindow(dlg))
            return nullptr;
    }

    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // Installed only now, so the procedure gets no messages from the building of the dialog and
    // finds its controls in place at WM_INITDIALOG.
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    LRESULT setFocus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may have destroyed the dialog, so the window is looked up anew.
    Window* w = Find(dlg);
    if (!w)
        return nullptr;
    // The control was picked before WM_INITDIALOG and may be gone by now.
    if (setFocus && first && IsChild(dlg, first)) {
        // A hidden dialog takes the focus only when it is shown and activated.
        if (DialogState* s = StateOf(dlg))
            s->savedFocus = first;
        if (w->IsTopLevel() && Root(GetFocus()) != dlg)
            w->lastFocus = first;
        if (IsWindowVisible(dlg))
            SetFocus(first);
    }
    if ((tmpl->style & WS_VISIBLE) && IsWindow(dlg))
        ShowWindow(dlg, SW_SHOWNORMAL);
    return IsWindow(dlg) ? dlg : nullptr;
}

HWND CreateDialogParamW(HINSTANCE inst, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param)
{
    // Only numeric resource ids are looked up; a template named by a string gives null. An unknown
    // id ends as a null template, which the creation call turns away.
    if (!templateName || !IS_INTRESOURCE(templateName))
        return nullptr;
    const DialogTemplate* tmpl = FindDialogTemplate(static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName)));
    return CreateDialogIndirectParamW(inst, tmpl, parent, proc, param);
}

LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    if (auto proc = reinterpret_cast<DLGPROC>(w->dlgLongs[kDlgProc])) {
        INT_PTR handled = proc(hwnd, msg, wParam, lParam);
        // The procedure may destroy its own window, which would leave the old pointer dangling.
        w = Find(hwnd);
        if (handled) {
            if (ReturnsProcResult(msg))
                return handled;
            // The stored result goes away with the window, so a destroyed dialog answers 0.
            return w ? w->dlgLongs[kMsgResult] : 0;
        }
        if (!w)
            return 0;
    }
    return DialogDefaults(hwnd, msg, wParam, lParam);
}

// TRUE means the message is finished, dispatch included, so the caller must not dispatch it again.
BOOL IsDialogMessageW(HWND dlg, LPMSG msg)
{
    if (!msg || !Find(dlg) || !msg->hwnd)
        return FALSE;
    // Messages for other windows, even the dialog's owner, are left to the caller.
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))
        return FALSE;
    if (msg->message == WM_KEYDOWN && DialogKey(dlg, *msg))
        return TRUE;
    if (msg->message == WM_CHAR && SwallowedChar(*msg))
        return TRUE;
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

BOOL EndDialog(HWND dlg, INT_PTR result)
{
    DialogState* s = Find(dlg) ? StateOf(dlg) : nullptr;
    if (!s)
        return FALSE;
    s->result = result;
    s->ended = true;
    // Modeless dialogs are only hidden; their window stays until destroyed.
    ShowWindow(dlg, SW_HIDE);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous)
{
    std::vector<HWND> items = ControlsInOrder(dlg);
    if (items.empty())
        return nullptr;
    // Turning the list round lets the same forward walk serve both directions.
    if (previous)
        std::reverse(items.begin(), items.end());
    HWND from = ctl ? ChildHolding(dlg, ctl) : nullptr;
    auto start = std::find(items.begin(), items.end(), from);
    // Without a usable starting point the first tab stop is taken, or the last one when going
    // backward.
    if (start == items.end()) {
        auto it = std::find_if(items.begin(), items.end(), TakesTab);
        return it == items.end() ? nullptr : *it;
    }
    std::size_t n = items.size();
    std::size_t i0 = static_cast<std::size_t>(start - items.begin());
    // Running k up to n wraps round and tries the start last, so a lone tab stop finds itself.
    // With three controls and start index 2, the order tried is 0, 1, 2.
    for (std::size_t k = 1; k <= n; ++k) {
        HWND c = items[(i0 + k) % n];
        if (TakesTab(c))
            return c;
    }
    return nullptr;
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check)
{
    HWND item = GetDlgItem(dlg, id);
    if (!item)
        return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id)
{
    HWND item = GetDlgItem(dlg, id);
    // A missing control reads as 0, the same as an unchecked one.
    return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// The dialog is only checked to exist; the base units are the same for each one.
BOOL MapDialogRect(HWND dlg, LPRECT rect)
{
    if (!rect || !IsWindow(dlg))
        return FALSE;
    rect->left = DluToX(rect->left);
    rect->right = DluToX(rect->right);
    rect->top = DluToY(rect->top);
    rect->bottom = DluToY(rect->bottom);
    return TRUE;
}
