// The application framework of the runtime: application object, windows
// with message maps, dialogs with data exchange, menus, strings, maps and
// device-context wrappers, under their familiar names. It is built only on
// the public functions of winapi.h and wingdi.h.
#pragma once

#include <cstdarg>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/base/winapi.h"
#include "runtime/imaging/wingdi.h"

// Marks message handlers in class declarations, as the framework's code does.
#define afx_msg

// Wraps platform handles in C++ objects and routes window messages to member functions through
// static tables. The macros build one table per class and link it to the table of the named base,
// so a search can go from the most derived class towards CCmdTarget. An entry's function unpacks
// wParam and lParam, casts the target to the class that owns the table and calls the handler,
// whose result becomes the message's result where the message has one. Many window and drawing
// methods simply forward the stored handle to the platform function of the same name, so a handle
// must be attached before they are called.
class CWnd;
class CDialog;
class CWinApp;
class CDC;

// ---------------------------------------------------------------- CString
// A wide string with the framework's operations; wraps std::wstring.
class CString {
public:
    CString() = default;
    CString(const wchar_t* s) : m_str(s ? s : L"") {}
    // Copies exactly `length` characters, embedded nulls included: CString(L"a\0b", 3) has a
    // length of 3, while the constructor above would stop at 1. The length must not be negative,
    // as the cast would turn it into a huge size. With a null `s` the length is ignored and the
    // string is empty.
    CString(const wchar_t* s, int length) : m_str(s ? std::wstring(s, static_cast<std::size_t>(length)) : L"") {}
    CString(std::wstring s) : m_str(std::move(s)) {}
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const wchar_t* s) { m_str = s ? s : L""; return *this; }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    // The pointer stays valid only until the string is next changed or destroyed. This conversion
    // is not applied to variadic arguments such as those of Format, so call GetString() there.
    operator const wchar_t*() const { return m_str.c_str(); }
    const wchar_t* GetString() const { return m_str.c_str(); }
    // The index is not checked. An index equal to GetLength() yields the terminating null
    // character; a negative or larger one is undefined behaviour.
    wchar_t GetAt(int i) const { return m_str[static_cast<std::size_t>(i)]; }
    wchar_t operator[](int i) const { return GetAt(i); }
    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    CString& MakeLower();  // only A to Z change, as the C library's default locale does
    CString& MakeUpper();
    int Compare(const wchar_t* other) const;
    int CompareNoCase(const wchar_t* other) const;
    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(const wchar_t* s) { m_str += (s ? s : L""); return *this; }
    CString& operator+=(wchar_t ch) { m_str += ch; return *this; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const wchar_t* b) { return CString(a.m_str + (b ? b : L"")); }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString((a ? a : L"") + b.m_str); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    // A null pointer compares equal to an empty string, in line with the constructors that turn
    // null into empty.
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_str == (b ? b : L""); }
    // Orders by character value, so it is case-sensitive and knows no locale: L"Z" sorts before
    // L"a".
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    void Format(const wchar_t* format, ...);
    LPWSTR GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);
    const std::wstring& str() const { return m_str; }

private:
    std::wstring m_str;
};

// ---------------------------------------------------------------- CMap
// Hash map with the framework's interface; the hash table size is kept for its
// callers (17 buckets unless InitHashTable says otherwise).
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
public:
    CMap() = default;
    // The size is only a capacity hint for the underlying map and existing elements stay.
    // GetHashTableSize reports this requested number, not the map's real bucket count, which may
    // be higher.
    void InitHashTable(UINT size) { m_nHashTableSize = size; m_map.reserve(size); }
    UINT GetHashTableSize() const { return m_nHashTableSize; }
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_map.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_map.empty(); }
    // On a miss `value` is left untouched, so a default that the caller stored there beforehand
    // survives.
    BOOL Lookup(ARG_KEY key, VALUE& value) const
    {
        auto it = m_map.find(key);
        if (it == m_map.end())
            return FALSE;
        value = it->second;
        return TRUE;
    }
    // Replaces the value of an existing key. A new key first gets a default-constructed VALUE that
    // is then assigned, so VALUE needs a default constructor.
    void SetAt(ARG_KEY key, ARG_VALUE value) { m_map[key] = value; }
    // Reading a missing key inserts it with a default value and raises GetCount(); use Lookup to
    // test for a key without changing the map. The reference survives later insertions but not the
    // removal of its element.
    VALUE& operator[](ARG_KEY key) { return m_map[key]; }
    BOOL RemoveKey(ARG_KEY key) { return m_map.erase(key) ? TRUE : FALSE; }
    void RemoveAll() { m_map.clear(); }

private:
    // KEY needs a std::hash specialization and operator==, because the map is declared with its
    // default hash and comparison.
    std::unordered_map<KEY, VALUE> m_map;
    UINT m_nHashTableSize = 17;
};

// ---------------------------------------------------------------- geometry helpers
class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x_, int y_) : POINT{x_, y_} {}
    CPoint(POINT p) : POINT(p) {}
    // Both halves are read as signed 16-bit numbers, so points left of or above the origin come
    // out negative: 0x0014FFF6 gives x = -10 and y = 20. It is explicit so that a plain integer is
    // not taken for a packed point by accident.
    explicit CPoint(LPARAM lp) : POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)} {}
};
class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // Right and bottom lie just outside the rectangle, so no 1 is added: CRect(10, 20, 110, 70) is
    // 100 wide and 50 high. The edges are not put in order, so a rectangle with right < left has a
    // negative width.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Together with the const overload this lets a CRect be passed where the platform expects a
    // RECT pointer; a const rectangle only yields the read-only pointer.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
    // The leading :: is needed, since the plain name would find this member instead of the
    // platform function. Left and top edges count as inside, right and bottom do not: CRect(0, 0,
    // 10, 10) contains (9, 9) but not (10, 10).
    BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
    bool operator==(const RECT& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
};

// ---------------------------------------------------------------- run-time class information
struct CRuntimeClass {
    const char* m_lpszClassName;
    // IMPLEMENT_DYNAMIC stores the address of the base's record here, so the records form a chain
    // from a class up through its bases.
    const CRuntimeClass* m_pBaseClass;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};
// Pastes the class name into the name of its static record: RUNTIME_CLASS(CWnd) becomes
// &CWnd::classCWnd. The argument must therefore be a plain class name, without a namespace
// qualifier.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)
// Leaves the class in its public section, so members declared after the macro are public unless
// another access specifier follows. It only declares the record and the override; one source file
// has to define them with IMPLEMENT_DYNAMIC.
#define DECLARE_DYNAMIC(class_name) \
public:                             \
    static const CRuntimeClass class##class_name; \
    const CRuntimeClass* GetRuntimeClass() const override;
// Identical to DECLARE_DYNAMIC here: the record holds a name and a base link but no factory
// function, so an object cannot be created from it.
#define DECLARE_DYNCREATE(class_name) DECLARE_DYNAMIC(class_name)
// The record is built from a string literal and the address of another static object. Both are
// constants, so it is ready before any dynamic initialization runs and the order of source files
// does not matter.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                        \
    const CRuntimeClass class_name::class##class_name = {#class_name, RUNTIME_CLASS(base_class_name)}; \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }
#define IMPLEMENT_DYNCREATE(class_name, base_class_name) IMPLEMENT_DYNAMIC(class_name, base_class_name)

class CObject {
public:
    static const CRuntimeClass classCObject;
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;
};

// ---------------------------------------------------------------- message maps
// A message map is a table of entries; each entry names a message (and for
// commands a notification code and control id range) and a small function that
// cracks wParam/lParam and calls the handler. The macros below build the table.
class CCmdTarget;
// The closing entry is zero in every field. Entries for registered messages also have nMessage 0,
// so the end of a table cannot be recognized by nMessage alone; pfnCall is null only in the
// closing entry.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;      // window message; 0 with a non-null pRegisteredId for registered messages
    UINT nCode;         // notification code for WM_COMMAND
    UINT nID;           // first control id for WM_COMMAND
    UINT nLastID;       // last control id
    // Holds the variable's address because a registered message gets its number at run time,
    // possibly after the table was built. The number has to be read through the pointer at
    // dispatch.
    const UINT* pRegisteredId;  // for ON_REGISTERED_MESSAGE
    // A plain function pointer, so the lambdas that the macros put here must not capture anything;
    // all they need arrives as arguments.
    LRESULT (*pfnCall)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};
struct AFX_MSGMAP {
    // Calling the function yields the base's table. The macros keep each table as a static local
    // of its GetThisMessageMap, so it is built on first use and no order of initialization between
    // source files is needed.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Ends in a protected section, so put it last in the class or follow it with an access specifier.
#define DECLARE_MESSAGE_MAP()                              \
protected:                                                 \
    static const AFX_MSGMAP* GetThisMessageMap();          \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function body and an array that END_MESSAGE_MAP closes, so only entry macros may stand
// between the two. Name the nearest base that has a map: naming a more distant one drops the
// handlers of the classes in between. The two aliases let the entries refer to the classes without
// repeating their names.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                 \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                            \
    {                                                                          \
        using ThisClass = theClass;                                            \
        using TheBaseClass = baseClass;                                        \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// The terminating entry also keeps a map without handlers valid, as the array is then not empty.
// Both statics are built once, so each call returns the same address.
#define END_MESSAGE_MAP()                                                      \
        {0, 0, 0, 0, nullptr, nullptr}                                         \
        };                                                                     \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
        return &messageMap;                                                    \
    }

// `call` is a list of statements that must itself return an LRESULT; commas in it are allowed only
// inside parentheses, or the preprocessor would split the argument. The lambda sits in a member
// function of the class, so it may call protected and private handlers. The static_cast checks
// nothing at run time: the target must really be a ThisClass.
#define AFX_MSG_ENTRY_(msg, call) \
    {msg, 0, 0, 0, nullptr, [](CCmdTarget* w, WPARAM wParam, LPARAM lParam) -> LRESULT { \
        [[maybe_unused]] auto* self = static_cast<ThisClass*>(w); (void)wParam; (void)lParam; call }},

// The handler's value is the message's result, and the platform abandons the creation of the
// window when it is -1.
#define ON_WM_CREATE() AFX_MSG_ENTRY_(WM_CREATE, return self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
#define ON_WM_DESTROY() AFX_MSG_ENTRY_(WM_DESTROY, self->OnDestroy(); return 0;)
#define ON_WM_PAINT() AFX_MSG_ENTRY_(WM_PAINT, self->OnPaint(); return 0;)
#define ON_WM_CLOSE() AFX_MSG_ENTRY_(WM_CLOSE, self->OnClose(); return 0;)
#define ON_WM_ERASEBKGND() \
    AFX_MSG_ENTRY_(WM_ERASEBKGND, return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
#define ON_WM_MOVE() AFX_MSG_ENTRY_(WM_MOVE, self->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
// Width and height are taken as unsigned halves, unlike the signed coordinates of ON_WM_MOVE:
// lParam 0x012C0190 gives cx = 400 and cy = 300.
#define ON_WM_SIZE() \
    AFX_MSG_ENTRY_(WM_SIZE, self->OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))); return 0;)
#define ON_WM_SHOWWINDOW() \
    AFX_MSG_ENTRY_(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;)
#define ON_WM_ENABLE() AFX_MSG_ENTRY_(WM_ENABLE, self->OnEnable(static_cast<BOOL>(wParam)); return 0;)
#define ON_WM_TIMER() AFX_MSG_ENTRY_(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)
#define ON_WM_MOUSEMOVE() \
    AFX_MSG_ENTRY_(WM_MOUSEMOVE, self->OnMouseMove(static_cast<UINT>(wParam), CPoint(lParam)); return 0;)
#define ON_WM_LBUTTONDOWN() \
    AFX_MSG_ENTRY_(WM_LBUTTONDOWN, self->OnLButtonDown(static_cast<UINT>(wParam), CPoint(lParam)); return 0;)
#define ON_WM_LBUTTONUP() \
    AFX_MSG_ENTRY_(WM_LBUTTONUP, self->OnLButtonUp(static_cast<UINT>(wParam), CPoint(lParam)); return 0;)
#define ON_WM_RBUTTONDOWN() \
    AFX_MSG_ENTRY_(WM_RBUTTONDOWN, self->OnRButtonDown(static_cast<UINT>(wParam), CPoint(lParam)); return 0;)
// Expands to three entries that share one handler and differ in the kind they pass. Edit, list box
// and scroll bar colour messages are not covered and need entries of their own. The CDC and CWnd
// may be temporary wrappers, so the handler must not store the pointers.
#define ON_WM_CTLCOLOR()                                                                               \
    AFX_MSG_ENTRY_(WM_CTLCOLORDLG, return reinterpret_cast<LRESULT>(self->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_DLG));) \
    AFX_MSG_ENTRY_(WM_CTLCOLORBTN, return reinterpret_cast<LRESULT>(self->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_BTN));) \
    AFX_MSG_ENTRY_(WM_CTLCOLORSTATIC, return reinterpret_cast<LRESULT>(self->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_STATIC));)
#define ON_WM_QUERYDRAGICON() AFX_MSG_ENTRY_(WM_QUERYDRAGICON, return reinterpret_cast<LRESULT>(self->OnQueryDragIcon());)
// The command is passed on unmasked. The platform uses the low four bits of wParam itself, so a
// handler must compare `id & 0xFFF0` with the SC_ values: 0xF012 masked is 0xF010, SC_MOVE.
#define ON_WM_SYSCOMMAND() \
    AFX_MSG_ENTRY_(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;)
// The point is in screen coordinates here, whereas the mouse button and move handlers above
// receive client coordinates.
#define ON_WM_NCHITTEST() AFX_MSG_ENTRY_(WM_NCHITTEST, return self->OnNcHitTest(CPoint(lParam));)
#define ON_MESSAGE(msg, memberFxn) AFX_MSG_ENTRY_(msg, return self->memberFxn(wParam, lParam);)
// The entry keeps the address of `idVariable`, so this must be a UINT variable that lives as long
// as the table, not a literal or a temporary.
#define ON_REGISTERED_MESSAGE(idVariable, memberFxn)                                               \
    {0, 0, 0, 0, &idVariable, [](CCmdTarget* w, WPARAM wParam, LPARAM lParam) -> LRESULT {         \
        return static_cast<ThisClass*>(w)->memberFxn(wParam, lParam); }},
// First and last id are equal, which makes a range of one. The code 0 is the one menu commands
// carry and also the value of BN_CLICKED, so for a button's id this builds the same entry as
// ON_BN_CLICKED.
#define ON_COMMAND(id, memberFxn)                                                                  \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), nullptr,                         \
     [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT { static_cast<ThisClass*>(w)->memberFxn(); return 0; }},
#define ON_CONTROL(code, id, memberFxn)                                                            \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr,   \
     [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT { static_cast<ThisClass*>(w)->memberFxn(); return 0; }},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)

// The OnCtlColor kinds; the platform's headers define them on Windows.
#ifndef CTLCOLOR_MSGBOX
constexpr UINT CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3,
               CTLCOLOR_DLG = 4, CTLCOLOR_SCROLLBAR = 5, CTLCOLOR_STATIC = 6;
#endif

// The common target type of all entry functions and the top of the message map chain; a class
// needs it as a base for its map to work.
class CCmdTarget : public CObject {
public:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---------------------------------------------------------------- GDI wrappers
class CGdiObject : public CObject {
public:
    // Owned by the wrapper: the destructor calls DeleteObject. Take the handle out with Detach if
    // it must live longer, and select the object out of any device context before the wrapper
    // goes.
    HGDIOBJ m_hObject = nullptr;
    ~CGdiObject() override { DeleteObject(); }
    BOOL Attach(HGDIOBJ obj);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
};
class CBrush : public CGdiObject {
public:
    CBrush() = default;
    // A constructor cannot report failure, and the result is dropped here. Where it matters, use
    // the default constructor and check what CreateSolidBrush returns.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    // Without the :: the name would refer to this method itself instead of the platform function.
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};
class CDC : public CObject {
public:
    HDC m_hDC = nullptr;
    CDC() = default;
    ~CDC() override;
    static CDC* FromHandle(HDC dc);  // a temporary wrapper that lives until the next idle time
    static void DeleteTempMap();     // frees the temporary wrappers (idle time)
    // Overwrites the old handle without releasing it, so Detach first if one is still held. The
    // return value only says whether the new handle is non-null.
    BOOL Attach(HDC dc) { m_hDC = dc; return dc != nullptr; }
    HDC Detach() { HDC dc = m_hDC; m_hDC = nullptr; return dc; }
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    void FillSolidRect(const RECT* rect, COLORREF color);
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
    // Returns the object selected before. Keep it and select it back before the new object is
    // deleted, as one still selected must not be destroyed.
    HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    // Width and height of 0 without DI_DEFAULTSIZE draw the icon at its own size rather than the
    // system's icon size.
    BOOL DrawIcon(int x, int y, HICON icon) { return DrawIconEx(m_hDC, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

protected:
    bool m_bOwnsReleaseTo = false;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // The platform's EndPaint needs the structure that BeginPaint filled, so it has to last as
    // long as the painting. Its rcPaint is the area that needs drawing.
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
};
class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    // Kept beside the device context because the platform's ReleaseDC takes the window as well.
    HWND m_hWnd;
};
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

// ---------------------------------------------------------------- CWnd
class CWnd : public CCmdTarget {
public:
    static const CRuntimeClass classCWnd;
    const CRuntimeClass* GetRuntimeClass() const override;

    HWND m_hWnd = nullptr;

    CWnd();
    ~CWnd() override;

    // Handle map: the CWnd object attached to a window, or a temporary one.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    // Frees the temporary wrappers that FromHandle made (the message loop does
    // it at idle time).
    static void DeleteTempMap();
    // A wrapper without a window gives null, but the member is read directly, so the object
    // pointer itself must not be null.
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Subclassing: attach this object to an existing window and route its
    // messages through the message map; the previous procedure becomes Default().
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    virtual void PreSubclassWindow();

    // For a child window `idOrMenu` carries the control id cast to HMENU, as the platform's own
    // creation call expects; for other windows it is a menu.
    virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                          int cx, int cy, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, void* context = nullptr);
    virtual BOOL DestroyWindow();
    virtual void PostNcDestroy();

    // Message handling
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The return value says whether the message was handled, and the message's own result goes
    // through `result`. They are separate because 0 is a valid result and could not also mean "not
    // handled".
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Walks from the message's window up through its parents, offering it to
    // each attached CWnd's PreTranslateMessage (stops at the first TRUE).
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
    // Takes no arguments, so it works on the message recorded in the object. A handler that
    // changes its own parameters does not change what is passed on.
    LRESULT Default();
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::SendMessageW(m_hWnd, msg, wParam, lParam); }
    // Returns before the message is handled, while SendMessage waits for the result. Data that
    // lParam points to must therefore still exist when the message is finally taken from the
    // queue.
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::PostMessageW(m_hWnd, msg, wParam, lParam); }

    // Window operations
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    // Returns the former state, not success: nonzero if the window was disabled before. ShowWindow
    // likewise returns nonzero if the window was visible before.
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
    // Turns corners into a position and a size: {10, 20, 110, 70} moves the window to (10, 20)
    // with width 100 and height 50. `rect` must not be null.
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE)
    {
        ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
    }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void ScreenToClient(LPPOINT pt) const { ::ScreenToClient(m_hWnd, pt); }
    void ScreenToClient(LPRECT rect) const;
    void ClientToScreen(LPPOINT pt) const { ::ClientToScreen(m_hWnd, pt); }
    void ClientToScreen(LPRECT rect) const;
    // For a top-level window the platform's GetParent may return the owner instead of a parent.
    // The wrapper can be temporary, so do not keep the pointer.
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
    // A control with no attached object yields a temporary plain CWnd, so the result must not be
    // cast to CButton or stored. Use DDX_Control or SubclassDlgItem for a lasting typed object.
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    void CenterWindow(CWnd* alternateOwner = nullptr);
    // With a null `proc` the timer arrives as WM_TIMER and can reach OnTimer through the message
    // map; with a procedure the platform calls that instead. Setting an id already in use on this
    // window replaces that timer.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    // Only marks the client area as out of date; painting follows with a later WM_PAINT.
    // RedrawWindow with its default flags paints before it returns.
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, rect, region, flags);
    }
    HICON SetIcon(HICON icon, BOOL big);
    // Each device context obtained here or from GetWindowDC has to be given back with ReleaseDC on
    // the same window.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);
    CWnd* SetFocus();
    BOOL IsChild(const CWnd* wnd) const { return ::IsChild(m_hWnd, wnd->m_hWnd); }

    // The framework's per-window flags (m_nFlags).
    UINT m_nFlags = 0;
    WNDPROC m_pfnSuper = nullptr;  // the procedure Default() passes messages to

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

public:
    // Message handlers with default behaviour: each runs Default().
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    void OnClose();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnMove(int x, int y);
    void OnSize(UINT type, int cx, int cy);
    void OnShowWindow(BOOL show, UINT status);
    void OnEnable(BOOL enable);
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    // The platform paints with the returned brush after the handler has finished, so the brush
    // must outlive the call. Keep it in a member: a local CBrush would delete it on return.
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    HCURSOR OnQueryDragIcon();
    void OnSysCommand(UINT id, LPARAM lParam);
    LRESULT OnNcHitTest(CPoint point);

    // Internal: the procedure every framework window runs.
    static LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    const MSG* m_pCurrentMsg = nullptr;
    MSG m_lastMsg{};
    bool m_bTemporary = false;
    friend class CWinApp;
    friend struct AfxWndAccess;
};

// CWnd flags
constexpr UINT WF_STAYACTIVE = 0x0020;
constexpr UINT WF_TEMPORARY = 0x0800;

// Plain control wrappers, for subclassing a template's static or button control.
class CStatic : public CWnd {
public:
    static const CRuntimeClass classCStatic;
    const CRuntimeClass* GetRuntimeClass() const override;
};
class CButton : public CWnd {
public:
    static const CRuntimeClass classCButton;
    const CRuntimeClass* GetRuntimeClass() const override;
    int GetCheck() const { return static_cast<int>(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0)); }
    // Changes the mark without sending BN_CLICKED, so handlers for the button do not run.
    void SetCheck(int check) { ::SendMessageW(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
};

// ---------------------------------------------------------------- data exchange
class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate) : m_pDlgWnd(dlgWnd), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    // Gives the direction of the exchange: TRUE moves data from the controls into the members,
    // FALSE from the members into the controls. One DoDataExchange serves both, and UpdateData()
    // without an argument reads the controls.
    BOOL m_bSaveAndValidate;
};
// Attaches (subclasses) the dialog's control `id` to `control`, once.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// ---------------------------------------------------------------- CDialog
class CDialog : public CWnd {
public:
    static const CRuntimeClass classCDialog;
    const CRuntimeClass* GetRuntimeClass() const override;

    CDialog();
    CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Hides the CWnd::Create that takes a class name; on a CDialog that one is reachable only with
    // the CWnd:: qualifier.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Creates the dialog modeless from a template given as data (not a resource).
    BOOL CreateIndirect(const DialogTemplate* tmpl, CWnd* parent = nullptr);
    // TRUE lets the platform give the focus to the first suitable control. An override that sets
    // the focus itself must return FALSE, or its choice is undone.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void EndDialog(int result);

    UINT m_nIDHelp = 0;
    UINT m_lpszTemplateName = 0;  // template id
    CWnd* m_pParentWnd = nullptr;

    // The dialog procedure of framework dialogs (WM_INITDIALOG runs OnInitDialog).
    static INT_PTR AfxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;
};

// ---------------------------------------------------------------- CMenu
class CMenu : public CObject {
public:
    HMENU m_hMenu = nullptr;
    CMenu() = default;
    ~CMenu() override;
    BOOL CreatePopupMenu();
    // The defaults make AppendMenu(MF_SEPARATOR) a complete call. With MF_POPUP, `id` carries the
    // handle of the submenu instead of a command id.
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr);
    // The position is in screen coordinates, so convert a client point with ClientToScreen first.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT excl = nullptr);
    BOOL DestroyMenu();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }
};

// ---------------------------------------------------------------- threads and the application
class CWinThread : public CCmdTarget {
public:
    CWnd* m_pMainWnd = nullptr;
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG count);
    MSG m_msgCur{};
    int m_nExitCode = 0;
};

class CWinApp : public CWinThread {
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
    void OnHelp();

    LPCWSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;
    // MAKEINTRESOURCEW packs the id into a pointer so that it is read as a number and not as a
    // name. m_hInstance must be set already, as a null instance refers to the system's own icons.
    HICON LoadIcon(UINT id) const { return ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(id)); }

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

private:
    std::wstring m_strAppName;
};

constexpr UINT ID_HELP = 57670;
#define ON_COMMAND_HELP_(memberFxn) ON_COMMAND(ID_HELP, memberFxn)

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
BOOL AfxEnableControlContainer();
BOOL AfxOleInit();
// The program's entry: runs the one application object's InitInstance, the
// message loop and ExitInstance; returns the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmdLine, int show);
