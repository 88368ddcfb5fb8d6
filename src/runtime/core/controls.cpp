// The built-in controls: "Button" (push, default push, check box, radio
// button, group box) and "Static" (text), drawn flat in the runtime's own
// look, and the registration of the built-in window classes.
#include <algorithm>
#include <memory>

#include "runtime/base/check.h"
#include "runtime/core/window_impl.h"
#include "runtime/imaging/wingdi.h"

namespace rt::core {
namespace {

// Each control is a window procedure that draws nothing while it handles input. A button's
// messages change a small state object kept in its window's classData and invalidate the window,
// and WM_PAINT later draws from that state, the window's style and its text. Mouse, space bar and
// BM_CLICK all end in Click, which updates the check state and then sends WM_COMMAND to the
// parent. Colours come from the parent through the WM_CTLCOLOR messages at each paint. Static
// controls keep no state of their own. Messages sent to other windows can run arbitrary handlers,
// so windows and state are looked up again after several of these calls.
constexpr UINT kNotifyStaticClicked = 0;  // STN_CLICKED
// Odd, so that the radio mark has a true centre pixel; the tick's fixed coordinates in
// PaintCheckMark also assume this size.
constexpr int kMarkSize = 13;             // check box and radio mark, in pixels
constexpr int kMarkGap = 4;               // between the mark and the text
constexpr WPARAM kStateFocus = 0x0008;    // BST_FOCUS

constexpr COLORREF kFace = RGB(225, 225, 225);
constexpr COLORREF kBorder = RGB(173, 173, 173);
constexpr COLORREF kAccent = RGB(0, 120, 215);
constexpr COLORREF kHotFace = RGB(229, 241, 251);
constexpr COLORREF kPressedFace = RGB(204, 228, 247);
constexpr COLORREF kPressedBorder = RGB(0, 84, 153);
constexpr COLORREF kDisabledFace = RGB(204, 204, 204);
constexpr COLORREF kDisabledBorder = RGB(191, 191, 191);
constexpr COLORREF kMarkBorder = RGB(51, 51, 51);
constexpr COLORREF kMarkInk = RGB(0, 0, 0);

// captured and pressed differ while the pointer is dragged off a held button: captured stays true,
// pressed turns false, and both are true again when the pointer comes back.
struct ButtonState : ClassData {
    WPARAM check = BST_UNCHECKED;
    bool captured = false;  // the left button went down on us and the capture is ours
    bool pressed = false;   // drawn pushed in
    bool spaceDown = false;
    bool hot = false;
    bool focused = false;
};

// Created on first use and shared by all buttons and static texts, so no control may delete it.
// The negative height asks for 12-pixel characters rather than a 12-pixel line cell.
HFONT ControlFont()
{
    static HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Liberation Sans");
    return font;
}

// Creates the state on first use, replacing classData of another type, and returns null only when
// the window is gone. The window owns the result, so the pointer must not be kept beyond the
// window's life.
ButtonState* StateOf(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return nullptr;
    auto* s = dynamic_cast<ButtonState*>(w->classData.get());
    if (!s) {
        auto fresh = std::make_unique<ButtonState>();
        s = fresh.get();
        w->classData = std::move(fresh);
    }
    return s;
}

// Read from the live style every time, so a BM_SETSTYLE takes effect at the next message or paint
// without any copy to update.
DWORD TypeOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsPush(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }
bool IsCheck(DWORD type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// Draws every second pixel along each side. The rectangle's right and bottom are exclusive, hence
// the -1: for a right of 20 the last column drawn is 19.
void DottedOutline(HDC dc, const RECT& r, COLORREF c)
{
    for (int x = r.left; x < r.right; x += 2) {
        SetPixel(dc, x, r.top, c);
        SetPixel(dc, x, r.bottom - 1, c);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        SetPixel(dc, r.left, y, c);
        SetPixel(dc, r.right - 1, y, c);
    }
}

void Invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Siblings in the order they were made: handles grow with every new window.
std::vector<HWND> SiblingsInOrder(HWND hwnd)
{
    Window* w = Find(hwnd);
    // Only a child has siblings here; a top-level control counts as alone.
    if (!w || !w->IsChild())
        return {hwnd};
    Window* p = Find(w->parent);
    if (!RT_CHECK(p != nullptr))
        return {hwnd};
    // Sorts a copy, so the parent's own child list keeps its order.
    std::vector<HWND> v = p->children;
    std::sort(v.begin(), v.end(), [](HWND a, HWND b) {
        return reinterpret_cast<UINT_PTR>(a) < reinterpret_cast<UINT_PTR>(b);
    });
    return v;
}

// The radio buttons of hwnd's group: from the sibling that starts the group
// (WS_GROUP) up to the next one that starts another.
std::vector<HWND> RadioGroup(HWND hwnd)
{
    std::vector<HWND> all = SiblingsInOrder(hwnd);
    auto at = std::find(all.begin(), all.end(), hwnd);
    if (at == all.end())
        return {hwnd};
    auto first = at;
    // Walks back to the nearest sibling with WS_GROUP, hwnd included, or to the first sibling if
    // none has it. Any kind of control can start a group, not just a radio button.
    while (first != all.begin() && !(GetWindowLongW(*first, GWL_STYLE) & WS_GROUP))
        --first;
    std::vector<HWND> group;
    for (auto it = first; it != all.end(); ++it) {
        // The first member is exempt, since its own WS_GROUP would otherwise end the group at
        // once. With A (WS_GROUP), B and C (WS_GROUP), all radio buttons, a click on B goes back
        // to A and stops before C, giving A and B.
        if (it != first && (GetWindowLongW(*it, GWL_STYLE) & WS_GROUP))
            break;
        if (IsRadio(TypeOf(*it)))
            group.push_back(*it);
    }
    return group;
}

// Setting the value it already has causes no repaint. This changes the state only and tells the
// parent nothing; notification is left to Click.
void SetCheck(HWND hwnd, WPARAM check)
{
    ButtonState* s = StateOf(hwnd);
    if (!s || s->check == check)
        return;
    s->check = check;
    Invalidate(hwnd);
}

// A click: auto buttons change their state first, then the parent is told.
void Click(HWND hwnd)
{
    ButtonState* s = StateOf(hwnd);
    if (!s)
        return;
    switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
        SetCheck(hwnd, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        // Cycles unchecked, checked, indeterminate: 0 to 1, 1 to 2, and 2 back to 0.
        SetCheck(hwnd, (s->check + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        // The others are cleared by message, so each one's own window procedure handles the
        // change, and before this one is set, so the group never shows two checks as a result of
        // the click.
        for (HWND other : RadioGroup(hwnd))
            if (other != hwnd)
                SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        SetCheck(hwnd, BST_CHECKED);
        break;
    default:
        break;
    }
    // Looked up afresh because the messages above may have destroyed the window. Non-auto types
    // arrive here with their check unchanged, which leaves it to the parent to set it.
    Window* w = Find(hwnd);
    if (w && w->IsChild())
        SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd));
}

bool ClientContains(HWND hwnd, LPARAM lParam)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // The coordinates are read as signed values: while the mouse is captured, a pointer left of or
    // above the control gives negative ones.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&r, p) != 0;
}

// Asks the parent for the background brush and text colour of a control.
HBRUSH ParentColors(HWND hwnd, HDC dc, UINT msg)
{
    // Defaults set before asking, so a parent that only returns a brush still leaves usable text
    // colours in the DC.
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    Window* w = Find(hwnd);
    HWND parent = w && w->IsChild() ? w->parent : nullptr;
    LRESULT r = parent ? SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd))
                       : DefWindowProcW(hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
    // Set again because the parent's handler may have made the background opaque. The returned
    // brush can be null, so callers test it before filling.
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<HBRUSH>(r);
}

void PaintPush(HDC dc, const RECT& r, const std::wstring& text, const ButtonState& s, DWORD type, bool enabled)
{
    // The first matching state wins: disabled, then pressed, then hot, then default or focused. A
    // disabled default button thus looks like any other disabled one.
    COLORREF face = kFace, border = kBorder;
    if (!enabled) {
        face = kDisabledFace;
        border = kDisabledBorder;
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    } else if (s.pressed) {
        face = kPressedFace;
        border = kPressedBorder;
    } else if (s.hot) {
        face = kHotFace;
        border = kAccent;
    } else if (type == BS_DEFPUSHBUTTON || s.focused) {
        border = kAccent;
    }
    Fill(dc, r, face);
    Outline(dc, r, border);
    // Thickens the default button's border to two pixels; a pressed one keeps the single line.
    if (enabled && type == BS_DEFPUSHBUTTON && !s.pressed)
        Outline(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kAccent);
    RECT t = r;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (s.focused && enabled)
        DottedOutline(dc, RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, kMarkInk);
}

void PaintCheckMark(HDC dc, const RECT& box, WPARAM check, COLORREF ink)
{
    if (check == BST_UNCHECKED)
        return;
    if (check == 2) {  // indeterminate
        Fill(dc, RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, ink);
        return;
    }
    // Seven columns, x 3 to 9 in the 13-pixel box, each two pixels tall. The stroke falls to its
    // lowest point at x 5 and then climbs to the right.
    static constexpr POINT kTick[] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}};
    for (POINT p : kTick) {
        SetPixel(dc, box.left + p.x, box.top + p.y, ink);
        SetPixel(dc, box.left + p.x, box.top + p.y + 1, ink);
    }
}

void PaintRadioMark(HDC dc, const RECT& box, bool checked, COLORREF border, COLORREF fill, COLORREF ink)
{
    // Compares squared distances from the centre, so no square root is needed. With a size of 13,
    // c is 6: the ring covers distances 5.5 to 6.5 and the dot reaches 2.5. Pixel (0, 6) has d2 =
    // 36, between 30.25 and 42.25, so it is border; corner (0, 0) has 72 and is skipped, leaving
    // the background as it was.
    const double c = (kMarkSize - 1) / 2.0;
    for (int y = 0; y < kMarkSize; ++y) {
        for (int x = 0; x < kMarkSize; ++x) {
            double dx = x - c, dy = y - c, d2 = dx * dx + dy * dy;
            COLORREF color;
            if (d2 > (c + 0.5) * (c + 0.5))
                continue;
            if (d2 >= (c - 0.5) * (c - 0.5))
                color = border;
            else if (checked && d2 <= 2.5 * 2.5)
                color = ink;
            else
                color = fill;
            SetPixel(dc, box.left + x, box.top + y, color);
        }
    }
}

void PaintMarked(HDC dc, const RECT& r, const std::wstring& text, const ButtonState& s, DWORD type, bool enabled)
{
    // Centres the mark vertically, rounding down: in a control 20 pixels high the box starts 3
    // pixels from the top.
    RECT box{r.left, r.top + (r.bottom - r.top - kMarkSize) / 2, r.left + kMarkSize, 0};
    box.bottom = box.top + kMarkSize;
    COLORREF border = enabled ? (s.hot || s.pressed ? kAccent : kMarkBorder) : kDisabledFace;
    COLORREF fill = !enabled ? RGB(255, 255, 255) : s.pressed ? kPressedFace : RGB(255, 255, 255);
    COLORREF ink = enabled ? kMarkInk : kDisabledBorder;
    if (IsRadio(type)) {
        PaintRadioMark(dc, box, s.check == BST_CHECKED, border, fill, ink);
    } else {
        Fill(dc, box, fill);
        Outline(dc, box, border);
        PaintCheckMark(dc, box, s.check, ink);
    }
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    RECT t{box.right + kMarkGap, r.top, r.right, r.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (s.focused && enabled) {
        // Measures the text so that the focus outline hugs it instead of filling the row. In a row
        // 20 high with text 12 high, the outline runs from 3 to 17, one pixel clear on each side,
        // and its right end is cut at the control's edge.
        RECT m = t;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &m, DT_CALCRECT | DT_SINGLELINE);
        int h = m.bottom - m.top;
        RECT f{t.left - 1, r.top + (r.bottom - r.top - h) / 2 - 1, std::min(t.right, m.right + 1), 0};
        f.bottom = f.top + h + 2;
        DottedOutline(dc, f, kMarkInk);
    }
}

void PaintGroupBox(HDC dc, const RECT& r, const std::wstring& text, HBRUSH background)
{
    RECT m{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &m, DT_CALCRECT | DT_SINGLELINE);
    // The frame's top line runs through the middle of the caption's height; with text 15 pixels
    // high it lies 7 pixels down.
    int th = m.bottom - m.top;
    Outline(dc, RECT{r.left, r.top + th / 2, r.right, r.bottom}, RGB(220, 220, 220));
    if (text.empty())
        return;
    // Clears a gap in the top line for the caption, with two pixels spare on each side. For text
    // 50 wide the strip runs from 8 to 62 and the text starts at 10. Without a brush the line
    // stays visible behind the text.
    RECT t{r.left + 8, r.top, std::min<LONG>(r.right, r.left + 8 + (m.right - m.left) + 4), r.top + th};
    if (background)
        FillRect(dc, &t, background);
    t.left += 2;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_LEFT | DT_SINGLELINE);
}

void PaintButton(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Window* w = Find(hwnd);
    ButtonState* s = StateOf(hwnd);
    if (dc && w && s) {
        DWORD type = TypeOf(hwnd);
        // Push buttons ask for WM_CTLCOLORBTN; check boxes, radios and group
        // boxes sit on the dialog's background and ask WM_CTLCOLORSTATIC, as
        // on the desktop.
        HBRUSH brush = ParentColors(hwnd, dc, IsPush(type) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
        // The parent's colour handler may have destroyed the window, so it is found again before
        // its style and text are read.
        w = Find(hwnd);
        if (w) {
            RECT r;
            GetClientRect(hwnd, &r);
            // A group box leaves its inside unfilled, so it doesn't paint over what lies within
            // its frame.
            if (brush && type != BS_GROUPBOX)
                FillRect(dc, &r, brush);
            SelectObject(dc, ControlFont());
            bool enabled = !(w->style & WS_DISABLED);
            if (type == BS_GROUPBOX)
                PaintGroupBox(dc, r, w->text, brush);
            else if (IsCheck(type) || IsRadio(type))
                PaintMarked(dc, r, w->text, *s, type, enabled);
            else
                PaintPush(dc, r, w->text, *s, type == BS_DEFPUSHBUTTON ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, enabled);
        }
    }
    // Runs even if nothing was drawn: it is what closes BeginPaint, and the two must pair.
    EndPaint(hwnd, &ps);
}

// Tells the dialog code how to treat the button; the two push codes let it move the default mark
// between buttons. Check boxes take the default branch.
LRESULT DlgCode(DWORD type)
{
    switch (type) {
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

void SetPressed(HWND hwnd, ButtonState& s, bool pressed)
{
    if (s.pressed == pressed)
        return;
    s.pressed = pressed;
    Invalidate(hwnd);
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ButtonState* s = StateOf(hwnd);
    if (!s)
        return 0;
    switch (msg) {
    case WM_NCHITTEST:
        // A group box lets the mouse through to the windows it surrounds.
        if (TypeOf(hwnd) == BS_GROUPBOX)
            return HTTRANSPARENT;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    // The class asks for double clicks, so the second of two quick presses arrives as this
    // message. Treating it as a press keeps fast clicking from losing every other click.
    case WM_LBUTTONDBLCLK:
        if (GetFocus() != hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP))
            SetFocus(hwnd);
        // SetFocus runs focus handlers that may destroy this window, so the state is fetched again
        // before it is written.
        if ((s = StateOf(hwnd)) == nullptr)
            return 0;
        s->captured = true;
        SetCapture(hwnd);
        SetPressed(hwnd, *s, true);
        return 0;
    case WM_MOUSEMOVE: {
        bool inside = ClientContains(hwnd, lParam);
        if (s->captured) {
            // A held button pops up when the pointer leaves it and sinks again on return.
            SetPressed(hwnd, *s, inside);
        } else if (inside && !s->hot) {
            // The hot flag limits this to one tracking request per entry; WM_MOUSELEAVE clears it,
            // and the next entry asks again.
            s->hot = true;
            Invalidate(hwnd);
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, HOVER_DEFAULT};
            TrackMouseEvent(&tme);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        if (s->hot) {
            s->hot = false;
            Invalidate(hwnd);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!s->captured)
            return 0;
        bool inside = ClientContains(hwnd, lParam);
        // Cleared before ReleaseCapture so that the WM_CAPTURECHANGED it causes finds nothing to
        // cancel. Click comes last, when the capture is already gone, because the parent may open
        // a dialog or destroy the button in answer.
        s->captured = false;
        SetPressed(hwnd, *s, false);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (inside)
            Click(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the press is dropped without a click.
        if (s->captured && reinterpret_cast<HWND>(lParam) != hwnd) {
            s->captured = false;
            SetPressed(hwnd, *s, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Space is ignored during a mouse press. Key repeat does no harm, since SetPressed
        // repaints only on a change.
        if (wParam == VK_SPACE && !s->captured) {
            s->spaceDown = true;
            SetPressed(hwnd, *s, true);
        }
        return 0;
    case WM_KEYUP:
        // Counts only if the matching key press came here and the focus has stayed since;
        // WM_KILLFOCUS clears spaceDown, so a space released after a focus change clicks nothing.
        if (wParam == VK_SPACE && s->spaceDown) {
            s->spaceDown = false;
            SetPressed(hwnd, *s, false);
            Click(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
        s->focused = true;
        Invalidate(hwnd);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        s->spaceDown = false;
        if (s->captured && GetCapture() == hwnd) {
            // Cleared before the release, as in WM_LBUTTONUP. Losing the focus cancels a press by
            // mouse or space without a click.
            s->captured = false;
            ReleaseCapture();
        }
        s->pressed = false;
        Invalidate(hwnd);
        return 0;
    case WM_ENABLE:
        Invalidate(hwnd);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        Invalidate(hwnd);
        return r;
    }
    case WM_GETDLGCODE:
        return DlgCode(TypeOf(hwnd));
    case BM_GETCHECK:
        return static_cast<LRESULT>(s->check);
    case BM_SETCHECK: {
        DWORD type = TypeOf(hwnd);
        // Push buttons and group boxes ignore this. Values above 2 count as checked, which keeps
        // check within the 0 to 2 that Click's cycle and the painting expect.
        if (IsCheck(type) || IsRadio(type))
            SetCheck(hwnd, wParam <= 2 ? wParam : BST_CHECKED);
        return 0;
    }
    case BM_GETSTATE:
        // The check value uses the low two bits and the flags lie above it: checked, pushed and
        // focused gives 1 | 4 | 8 = 13.
        return static_cast<LRESULT>(s->check | (s->pressed ? BST_PUSHED : 0) | (s->focused ? kStateFocus : 0));
    case BM_SETSTATE:
        SetPressed(hwnd, *s, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        // Replaces only the type bits; the window's other style bits stay. The check state is kept
        // too, even if the new type shows no mark.
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(style) & ~BS_TYPEMASK) |
                                                          (static_cast<DWORD>(wParam) & BS_TYPEMASK)));
        if (lParam)
            Invalidate(hwnd);
        return 0;
    }
    case BM_CLICK:
        // A disabled button ignores it. No press is shown, and the click takes effect at once.
        if (IsWindowEnabled(hwnd))
            Click(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is done, since the parent's brush is only fetched in WM_PAINT;
        // erasing here as well would flicker.
        return 1;
    case WM_PAINT:
        PaintButton(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void PaintStatic(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        HBRUSH brush = ParentColors(hwnd, dc, WM_CTLCOLORSTATIC);
        if (Window* w = Find(hwnd)) {
            RECT r;
            GetClientRect(hwnd, &r);
            if (brush)
                FillRect(dc, &r, brush);
            // Applied after the parent was asked, so grey wins over any text colour the parent
            // chose.
            if (w->style & WS_DISABLED)
                SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            SelectObject(dc, ControlFont());
            DWORD align = w->style & 0x3;
            // Alignment values other than centre and right are drawn left-aligned. Without
            // DT_SINGLELINE, line breaks in the text start new lines.
            UINT format = align == SS_CENTER ? DT_CENTER : align == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            DrawTextW(dc, w->text.c_str(), static_cast<int>(w->text.size()), &r, format);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCHITTEST:
        // Without SS_NOTIFY the text is invisible to the mouse, and clicks go to what lies beneath
        // it.
        if (!(GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY))
            return HTTRANSPARENT;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        if (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY)
            if (Window* w = Find(hwnd); w && w->IsChild())
                SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), kNotifyStaticClicked),
                             reinterpret_cast<LPARAM>(hwnd));
        return 0;
    case WM_SETTEXT: {
        // The default procedure stores the new text first; the repaint then reads it from the
        // window.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        Invalidate(hwnd);
        return r;
    }
    case WM_ENABLE:
        Invalidate(hwnd);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintStatic(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void Register(LPCWSTR name, WNDPROC proc, UINT style)
{
    // Zeroed first, so the classes have no background brush, icon or cursor of their own.
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

}  // namespace

// Has to run before the first window of these classes is created, since creation looks the class
// up by name. "#32770" is the class name of standard dialogs.
void RegisterBuiltinClasses()
{
    constexpr UINT kDoubleClicks = 0x0008;  // CS_DBLCLKS
    Register(L"Button", ButtonProc, kDoubleClicks);
    Register(L"Static", StaticProc, 0);
    Register(L"#32770", DefDlgProcW, 0);
}

}  // namespace rt::core
