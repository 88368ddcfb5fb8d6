// Device-context, GDI object and menu wrappers of the framework.
#include <memory>
#include <unordered_map>

#include "runtime/afx/afxwin.h"

namespace {

// Temporary CDC wrappers made by CDC::FromHandle. Never destroyed, so that
// they can be freed at idle time up to the very end of the process.
std::unordered_map<HDC, std::unique_ptr<CDC>>& TempDCs()
{
    static auto* temps = new std::unordered_map<HDC, std::unique_ptr<CDC>>;
    return *temps;
}

void FillRectWith(HDC dc, const RECT& rect, COLORREF color)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
}

}  // namespace

// ---------------------------------------------------------------- CDC

CDC::~CDC()
{
    // A CDC that owns a memory DC deletes it; the derived classes and the
    // temporary wrappers have given theirs back by now.
    if (m_hDC)
        ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC dc)
{
    if (!dc)
        return nullptr;
    auto& temps = TempDCs();
    auto it = temps.find(dc);
    if (it != temps.end())
        return it->second.get();
    auto wrapper = std::make_unique<CDC>();
    wrapper->m_hDC = dc;
    CDC* result = wrapper.get();
    temps.emplace(dc, std::move(wrapper));
    return result;
}

void CDC::DeleteTempMap()
{
    auto& temps = TempDCs();
    for (auto& entry : temps)
        entry.second->Detach();  // the wrapper never owned the handle
    temps.clear();
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color)
{
    if (rect)
        FillRectWith(m_hDC, *rect, color);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (!rect)
        return;
    const RECT& r = *rect;
    // One-pixel edges: the top edge stops short of the top-right corner and
    // the left edge short of the bottom-left one; those corners belong to the
    // right and bottom edges.
    FillRectWith(m_hDC, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillRectWith(m_hDC, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillRectWith(m_hDC, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    FillRectWith(m_hDC, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    m_hDC = nullptr;
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetWindowDC(m_hWnd); }

CWindowDC::~CWindowDC()
{
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetDC(m_hWnd); }

CClientDC::~CClientDC()
{
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}

// ---------------------------------------------------------------- GDI objects

BOOL CGdiObject::Attach(HGDIOBJ obj)
{
    if (!obj)
        return FALSE;
    DeleteObject();
    m_hObject = obj;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ obj = m_hObject;
    m_hObject = nullptr;
    return obj;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    return ::DeleteObject(Detach());
}

// ---------------------------------------------------------------- menus

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreatePopupMenu()
{
    DestroyMenu();
    m_hMenu = ::CreatePopupMenu();
    return m_hMenu != nullptr;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCWSTR text) { return ::AppendMenuW(m_hMenu, flags, id, text); }

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT excl)
{
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, excl);
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return ::DestroyMenu(menu);
}
