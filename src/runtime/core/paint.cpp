// Painting: every ordinary top-level window has a backing store covering the
// whole window, frame included. At idle time the windows that are due are
// repainted (WM_NCPAINT, WM_ERASEBKGND, WM_PAINT, then their children in
// z-order) and the changed stores are shown through the driver.
#include <algorithm>

#include "runtime/base/check.h"
#include "runtime/core/window_impl.h"
#include "runtime/imaging/wingdi.h"

namespace rt::core {
namespace {

// Repaints top-level windows into their backing stores and hands the result to the driver.
// Invalidate only sets flags on the root window and wakes the driver; the message queue later
// calls PaintPending, which passes each due root to PaintNow, and that ends in Present. A child
// has no store of its own: its DC draws into the root's store, clipped to its ancestors, and
// ReleaseDC marks the root for presenting. This flag is shared by all roots and makes a nested
// PaintNow postpone its work instead of recursing.
bool g_painting = false;

void EnsureBacking(Window& root)
{
    int w = root.rect.right - root.rect.left;
    int h = root.rect.bottom - root.rect.top;
    if (root.backing.width != w || root.backing.height != h)
        root.backing.Resize(w, h);
}

// Paints the client area and then the children of a window, bottom child first.
void PaintTree(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w || !(w->style & WS_VISIBLE))
        return;
    // A top-level window has had its WM_NCPAINT from PaintNow already.
    if (w->IsChild() && HasFrame(w->style))
        SendMessageW(hwnd, WM_NCPAINT, 1, 0);
    // Any of these messages can destroy the window, so it is looked up again after each one.
    if (!Find(hwnd))
        return;
    HDC dc = MakeDC(hwnd, false);
    SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(hwnd, dc);
    if (!Find(hwnd))
        return;
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    w = Find(hwnd);
    if (!w)
        return;
    // Cleared here as well, so a procedure that never calls BeginPaint does not leave the window
    // due.
    w->needsPaint = false;
    // A copy, because painting may change the list. Its front is the topmost child, hence the
    // reverse walk.
    std::vector<HWND> kids = w->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        PaintTree(*it);
}

}  // namespace

void Fill(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Outline(HDC dc, const RECT& r, COLORREF c)
{
    // The four lines lie inside r, whose right and bottom are exclusive: for a right edge of 10
    // the line covers x = 9.
    Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, c);
    Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
    Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, c);
    Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

// The flags go to the root, so invalidating a child repaints the whole tree. A frame request
// includes the client area.
void Invalidate(HWND hwnd, bool frame, bool client)
{
    HWND root = Root(hwnd);
    Window* r = Find(root);
    if (!r)
        return;
    if (frame)
        r->needsNcPaint = true;
    if (client || frame)
        r->needsPaint = true;
    CurrentDriver().Wake();
}

void PaintNow(HWND root)
{
    Window* r = Find(root);
    if (!RT_CHECK(r != nullptr && r->IsTopLevel()))
        return;
    if (g_painting) {
        r->needsPaint = true;
        return;
    }
    if (!(r->style & WS_VISIBLE) || r->minimized || r->hasAlphaFace) {
        // Hidden windows paint when shown; layered faces come whole from their owner.
        if (r->hasAlphaFace && r->needsPresent && (r->style & WS_VISIBLE))
            Present(root);
        return;
    }
    g_painting = true;
    EnsureBacking(*r);
    r->needsNcPaint = false;
    r->needsPaint = false;
    SendMessageW(root, WM_NCPAINT, 1, 0);
    PaintTree(root);
    g_painting = false;
    if (Find(root))
        Present(root);
}

void PaintPending()
{
    // PaintNow may create or destroy windows, so the walk uses a copy of the handles and looks
    // each one up.
    std::vector<HWND> tops = TopLevelsBottomToTop();
    for (HWND h : tops) {
        Window* w = Find(h);
        if (!w)
            continue;
        if (w->needsPaint || w->needsNcPaint)
            PaintNow(h);
        else if (w->needsPresent && (w->style & WS_VISIBLE))
            Present(h);
    }
}

Face ShownFace(const Window& r)
{
    Face face;
    if (r.hasAlphaFace) {
        face.pixels = &r.face;
        face.mode = FaceMode::PerPixelAlpha;
    } else if (r.hasColorKey) {
        // Children always take input, whatever colour they paint.
        face.pixels = &r.keyed;
        face.mode = FaceMode::ColorKey;
        RECT wr = WindowRectOnScreen(r);
        for (HWND c : r.children) {
            Window* cw = Find(c);
            if (RT_CHECK(cw != nullptr) && (cw->style & WS_VISIBLE)) {
                RECT cr = WindowRectOnScreen(*cw);
                OffsetRect(&cr, -wr.left, -wr.top);
                face.inputRects.push_back(cr);
            }
        }
    } else {
        face.pixels = &r.backing;
    }
    return face;
}

void Present(HWND root)
{
    // Only top-level windows the runtime knows are shown through the driver.
    Window* r = Find(root);
    if (!RT_CHECK(r != nullptr && r->IsTopLevel()))
        return;
    r->needsPresent = false;
    if (r->hasAlphaFace) {
        Face face = ShownFace(*r);
        face.whole = r->faceWhole;
        face.dirty = r->faceDirty;
        face.alphaChanged = r->faceAlphaChanged;
        r->faceWhole = false;
        r->faceDirty = RECT{};
        r->faceAlphaChanged = false;
        CurrentDriver().Present(root, face);
        return;
    }
    EnsureBacking(*r);
    if (r->hasColorKey) {
        // Key-coloured pixels become transparent. The keyed copy is kept with
        // the window: the driver may draw from it until the next hand-over.
        r->keyed = r->backing;
        std::uint32_t key = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(r->colorKey)) << 16) |
                            (static_cast<std::uint32_t>(GetGValue(r->colorKey)) << 8) | GetBValue(r->colorKey);
        for (auto& px : r->keyed.pixels)
            if (px == key)
                px = 0;
        for (auto& px : r->keyed.fine)
            if (px == key)
                px = 0;
    }
    CurrentDriver().Present(root, ShownFace(*r));
}

HDC MakeDC(HWND hwnd, bool wholeWindow)
{
    // A window that is gone has no DC; a live one always has a root.
    Window* w = Find(hwnd);
    if (!w)
        return nullptr;
    Window* r = Find(Root(hwnd));
    if (!RT_CHECK(r != nullptr))
        return nullptr;
    EnsureBacking(*r);
    RECT rootRect = WindowRectOnScreen(*r);
    RECT area = wholeWindow ? WindowRectOnScreen(*w) : ClientRectOnScreen(*w);
    OffsetRect(&area, -rootRect.left, -rootRect.top);
    RECT bounds{0, 0, r->backing.width, r->backing.height};
    RECT clip;
    IntersectRect(&clip, &area, &bounds);
    // Children draw inside their parents' client areas only.
    for (Window* p = w->IsChild() ? Find(w->parent) : nullptr; p; p = p->IsChild() ? Find(p->parent) : nullptr) {
        RECT pc = ClientRectOnScreen(*p);
        OffsetRect(&pc, -rootRect.left, -rootRect.top);
        IntersectRect(&clip, &clip, &pc);
    }
    return rt::gdi::CreateSurfaceDC(&r->backing, POINT{area.left, area.top}, clip);
}

}  // namespace rt::core

using namespace rt::core;
using rt::CurrentDriver;
using rt::PixelBuffer;

HDC GetDC(HWND hwnd) { return MakeDC(hwnd, false); }
HDC GetWindowDC(HWND hwnd) { return MakeDC(hwnd, true); }

int ReleaseDC(HWND hwnd, HDC dc)
{
    if (!dc)
        return 0;
    DeleteDC(dc);
    // Drawing is not shown at once; the flag lets PaintPending present the store later, so several
    // DCs can share one hand-over.
    if (Window* r = Find(Root(hwnd))) {
        r->needsPresent = true;
        CurrentDriver().Wake();
    }
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    HDC dc = MakeDC(hwnd, false);
    if (ps) {
        *ps = PAINTSTRUCT{};
        ps->hdc = dc;
        // No update region is kept, so the paint rectangle is the entire client area.
        GetClientRect(hwnd, &ps->rcPaint);
    }
    if (Window* w = Find(hwnd))
        w->needsPaint = false;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (ps && ps->hdc)
        ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}
