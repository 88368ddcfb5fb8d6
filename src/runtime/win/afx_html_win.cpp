// CHtmlView and CDHtmlDialog on Windows: the WebBrowser control hosted in
// place in a window of the framework. One site object per control answers
// the control as its client site, in-place site and frame, as its document
// host (IDocHostUIHandler) and as the sink of its DWebBrowserEvents2.
#include "runtime/afx/afxhtml.h"

#include <exdispid.h>
#include <ocidl.h>
#include <olectl.h>

#include "runtime/core/browser_host.h"

namespace {

// Window class of the container a control sits in. CHtmlView::Create and
// CDHtmlDialog::OnInitDialog both create their container with it, so RegisterBrowserHostClass must
// have run before either does.
constexpr wchar_t kBrowserHostClass[] = L"AfxBrowserHost";
// NewWindow3's flag for a window the user asked for (a click or key).
constexpr DWORD kNewWindowUserInitiated = 0x2;

// An argument of an event: by-reference variants are read through.
const VARIANT& Arg(const DISPPARAMS* params, UINT indexFromFirst)
{
    // The arguments come last first.
    const VARIANT& v = params->rgvarg[params->cArgs - 1 - indexFromFirst];
    // One level of indirection is followed: a variant that points to another variant yields the
    // inner one. Other by-reference types, such as a pointer to a BSTR, are returned as they are
    // and left to the typed readers below. The index is not checked here, so callers compare cArgs
    // first.
    if (V_VT(&v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&v) != nullptr)
        return *V_VARIANTREF(&v);
    return v;
}

// Copies the text out, so the result outlives the event's arguments. A BSTR carries its own
// length, which SysStringLen reads, so embedded zero characters survive the copy. Both a plain
// BSTR and a pointer to one are accepted; a null BSTR or another type gives an empty string.
std::wstring StringArg(const DISPPARAMS* params, UINT index)
{
    const VARIANT& v = Arg(params, index);
    if (V_VT(&v) == VT_BSTR && V_BSTR(&v) != nullptr)
        return std::wstring(V_BSTR(&v), SysStringLen(V_BSTR(&v)));
    if (V_VT(&v) == (VT_BYREF | VT_BSTR) && V_BSTRREF(&v) != nullptr && *V_BSTRREF(&v) != nullptr)
        return std::wstring(*V_BSTRREF(&v), SysStringLen(*V_BSTRREF(&v)));
    return std::wstring();
}

DWORD NumberArg(const DISPPARAMS* params, UINT index)
{
    // The conversion writes to a local variant, so the event's own argument keeps its type and
    // value. If VariantChangeType fails, the result stays 0.
    VARIANT copy;
    VariantInit(&copy);
    DWORD value = 0;
    if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(&Arg(params, index)), 0, VT_UI4)))
        value = V_UI4(&copy);
    VariantClear(&copy);
    return value;
}

// The pointer is borrowed from the event's arguments: no reference is added, so the caller must
// not release it or keep it after the event returns.
IDispatch* DispatchArg(const DISPPARAMS* params, UINT index)
{
    const VARIANT& v = Arg(params, index);
    return V_VT(&v) == VT_DISPATCH ? V_DISPATCH(&v) : nullptr;
}

// Returns the address of the control's own flag, so that writing through it answers the event. It
// reads rgvarg directly because the by-reference variant itself is needed, not a value read
// through it. Callers must test for nullptr, which means the argument is not a by-reference
// boolean.
VARIANT_BOOL* CancelArg(const DISPPARAMS* params, UINT index)
{
    const VARIANT& v = params->rgvarg[params->cArgs - 1 - index];
    return V_VT(&v) == (VT_BYREF | VT_BOOL) ? V_BOOLREF(&v) : nullptr;
}

// The posted bytes of BeforeNavigate2: a byte array inside a variant.
void CopyPostedData(const VARIANT& v, CByteArray& out)
{
    const VARIANT* data = &v;
    if (V_VT(data) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(data) != nullptr)
        data = V_VARIANTREF(data);
    // Anything but a byte array leaves the output as it was, which is empty for the fresh
    // CByteArray that Invoke passes in. A navigation without posted data therefore arrives with
    // size 0.
    if (V_VT(data) != (VT_ARRAY | VT_UI1) || V_ARRAY(data) == nullptr)
        return;
    SAFEARRAY* array = V_ARRAY(data);
    void* bytes = nullptr;
    // SafeArrayAccessData locks the array while its bytes are copied, and each successful call
    // needs the matching SafeArrayUnaccessData. The owner gets a copy, so the control's array can
    // go away without harm to it.
    if (SUCCEEDED(SafeArrayAccessData(array, &bytes))) {
        const auto* first = static_cast<const BYTE*>(bytes);
        out.m_data.assign(first, first + array->rgsabound[0].cElements);
        SafeArrayUnaccessData(array);
    }
}

void RegisterBrowserHostClass()
{
    // Registering the same class twice in a process fails, so success is remembered. A failed
    // attempt leaves the flag false and the next call tries again.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW wc{};
    // The container needs no behaviour of its own at this level, so the default window procedure
    // is enough for the class.
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kBrowserHostClass;
    registered = ::RegisterClassW(&wc) != 0;
}

}  // namespace

namespace afx {

// Stores the document mode under the program's bare file name in the current user's key. It must
// run before the engine loads to have an effect, which is why WebBrowserHost::Open calls it ahead
// of CoCreateInstance.
bool UseNewestBrowserEngine()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // GetModuleFileNameW returns 0 on failure and the full buffer size when the path was cut off.
    // A cut path would give a wrong value name, so both cases stop here.
    if (length == 0 || length >= MAX_PATH)
        return false;
    // Ends just past the last separator: for C:\Games\play.exe it moves to "Games\play.exe" and
    // then to "play.exe". Without any separator the whole path is taken as the name.
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    HKEY key = nullptr;
    // The key is created if it is absent and opened if it exists, with no more access than setting
    // a value needs.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kBrowserEmulationKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD mode = kBrowserEmulationEdge;
    const bool written = ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                                          sizeof(mode)) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return written;
}

// The control's site. It holds no reference to the control; the host does.
class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IDocHostUIHandler,
                          public IDispatch {
public:
    // The owner is a plain pointer that the site does not keep alive. WebBrowserHost::Close must
    // call Detach before the owner goes.
    BrowserSite(HWND container, BrowserOwner* owner) : m_container(container), m_owner(owner) {}

    // Cuts the way back to the owner while the control may still hold references to the site.
    // Later calls find a null owner and fall back to default answers.
    void Detach() { m_owner = nullptr; }
    // The pointer is kept without a reference and serves as an identity to compare with; no method
    // is called through it. IsTopLevel uses it to tell the control's own document from its frames.
    void SetTopLevel(IUnknown* identity) { m_topLevel = identity; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // Each interface is a separate base with its own part of the object, so the cast must name
        // the right one. IUnknown is reached through several bases; it is answered through
        // IOleClientSite every time, because COM compares IUnknown pointers to decide whether two
        // interfaces belong to the same object.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *object = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
            *object = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
            *object = static_cast<IOleInPlaceFrame*>(this);
        else if (iid == IID_IDocHostUIHandler)
            *object = static_cast<IDocHostUIHandler*>(this);
        else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
            *object = static_cast<IDispatch*>(this);
        if (*object == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is copied to a local because the member no longer exists after the delete. The
        // destructor is private, so this is how a site ends, whether the host or the control lets
        // go last.
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        if (moniker)
            *moniker = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** container) override
    {
        if (container)
            *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (for both the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* hwnd) override
    {
        // One override fills the slot in both IOleInPlaceSite and IOleInPlaceFrame, so site and
        // frame report the same container window.
        if (hwnd == nullptr)
            return E_POINTER;
        *hwnd = m_container;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Tells the control where it lives: this same object as the frame, no separate document
    // window, and the container's whole client area as both position and clip rectangle.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT posRect,
                                  LPRECT clipRect, LPOLEINPLACEFRAMEINFO frameInfo) override
    {
        if (frame) {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            // The caller receives a counted reference to the frame and releases it when done;
            // without this AddRef the site would be freed too early.
            AddRef();
        }
        if (doc)
            *doc = nullptr;
        if (posRect)
            ::GetClientRect(m_container, posRect);
        if (clipRect)
            ::GetClientRect(m_container, clipRect);
        if (frameInfo) {
            frameInfo->fMDIApp = FALSE;
            // The frame window is the top-level window above the container, not the container
            // itself. With no accelerator table offered, keys reach the control through
            // WebBrowserHost::TranslateAccelerator instead.
            frameInfo->hwndFrame = ::GetAncestor(m_container, GA_ROOT);
            frameInfo->haccel = nullptr;
            frameInfo->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: the host has no tool bars,
    // menus or status bar to share.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE says that the frame did not use the key, so the control goes on handling it.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDocHostUIHandler
    STDMETHODIMP ShowContextMenu(DWORD id, POINT* pt, IUnknown* cmdTarget, IDispatch* reserved) override
    {
        // S_FALSE, also the answer once the owner is detached, lets the control show its own menu.
        // An owner that returns S_OK takes the menu over.
        return m_owner ? m_owner->BrowserShowContextMenu(id, pt, cmdTarget, reserved) : S_FALSE;
    }
    // The view starts from the site's flags and adds (or takes away) its own.
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override
    {
        if (info == nullptr)
            return E_POINTER;
        // The flags are set before the owner is asked, so an owner that does nothing keeps the
        // defaults, and one that wants to change them should add or clear bits instead of
        // assigning a new value.
        info->dwFlags = kDefaultHostFlags;
        return m_owner ? m_owner->BrowserGetHostInfo(info) : S_OK;
    }
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override
    {
        return S_OK;  // the host shows no menus or tool bars of its own
    }
    STDMETHODIMP HideUI() override { return S_OK; }
    STDMETHODIMP UpdateUI() override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override
    {
        if (key)
            *key = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override
    {
        if (target)
            *target = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetExternal(IDispatch** external) override
    {
        if (external)
            *external = nullptr;
        // No object is offered to scripts as window.external. The output is cleared first because
        // a COM caller may look at it even when the call reports nothing.
        return S_FALSE;
    }
    STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override
    {
        if (out)
            *out = nullptr;
        // S_FALSE with a null output means the address was not changed, so the control uses the
        // one it has.
        return S_FALSE;
    }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override
    {
        if (out)
            *out = nullptr;
        return S_FALSE;
    }

    // IDispatch: the control's events (and its questions for ambient
    // properties, which the host leaves to the control's defaults).
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    ~BrowserSite() = default;
    bool IsTopLevel(IDispatch* disp) const;

    // Starts at 1 for the reference the creating WebBrowserHost owns, which Close gives back.
    // References taken by the control come on top of it.
    ULONG m_refs = 1;
    HWND m_container;
    BrowserOwner* m_owner;
    IUnknown* m_topLevel = nullptr;  // the control's identity, not held
};

bool BrowserSite::IsTopLevel(IDispatch* disp) const
{
    if (disp == nullptr || m_topLevel == nullptr)
        return false;
    // Two interface pointers to one object can differ in value, so the test asks for IUnknown,
    // which COM requires to be the same pointer at each query. The event's pDisp for a frame
    // belongs to another object and compares unequal.
    IUnknown* identity = nullptr;
    if (FAILED(disp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return false;
    const bool same = identity == m_topLevel;
    identity->Release();
    return same;
}

// Entry point of the control's events. Each case checks the argument count before any reader
// indexes the array, then unpacks the arguments and calls the owner. An event with an unexpected
// count, or, apart from NewWindow3, one that arrives after Detach, is skipped and still returns
// S_OK.
STDMETHODIMP BrowserSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
{
    if (params == nullptr)
        return E_INVALIDARG;
    // The owner may go while it handles an event; the site stays alive.
    AddRef();
    HRESULT result = S_OK;
    switch (id) {
    case DISPID_BEFORENAVIGATE2:  // (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
        if (params->cArgs == 7 && m_owner) {
            CByteArray posted;
            // PostData is the fifth of seven arguments, index 4 counted from the first; stored
            // last first, it sits at rgvarg[7 - 1 - 4], which is rgvarg[2].
            CopyPostedData(params->rgvarg[params->cArgs - 1 - 4], posted);
            BOOL cancel = FALSE;
            // The strings are temporaries that live until this call returns. A handler that needs
            // an address or header later must copy it.
            m_owner->BrowserBeforeNavigate(IsTopLevel(DispatchArg(params, 0)), StringArg(params, 1).c_str(),
                                           NumberArg(params, 2), StringArg(params, 3).c_str(), posted,
                                           StringArg(params, 5).c_str(), &cancel);
            // The owner works with BOOL, where TRUE is 1, while an automation boolean uses -1 for
            // true, so the value is translated and not copied. The flag belongs to the control's
            // arguments, so it can be written even if the owner has gone during the call.
            if (VARIANT_BOOL* out = CancelArg(params, 6))
                *out = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        }
        break;
    case DISPID_NAVIGATECOMPLETE2:  // (pDisp, URL)
        if (params->cArgs == 2 && m_owner)
            m_owner->BrowserNavigateComplete(IsTopLevel(DispatchArg(params, 0)), StringArg(params, 1).c_str());
        break;
    case DISPID_DOCUMENTCOMPLETE:  // (pDisp, URL)
        if (params->cArgs == 2 && m_owner)
            m_owner->BrowserDocumentComplete(IsTopLevel(DispatchArg(params, 0)), StringArg(params, 1).c_str());
        break;
    case DISPID_TITLECHANGE:  // (Text)
        if (params->cArgs == 1 && m_owner)
            m_owner->BrowserTitleChange(StringArg(params, 0).c_str());
        break;
    case DISPID_NAVIGATEERROR:  // (pDisp, URL, Frame, StatusCode, Cancel)
        if (params->cArgs == 5 && m_owner) {
            BOOL cancel = FALSE;
            m_owner->BrowserNavigateError(IsTopLevel(DispatchArg(params, 0)), StringArg(params, 1).c_str(),
                                          StringArg(params, 2).c_str(), NumberArg(params, 3), &cancel);
            if (VARIANT_BOOL* out = CancelArg(params, 4))
                *out = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        }
        break;
    case DISPID_NEWWINDOW3:  // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl)
        // A page never opens a window of the control: a web address the
        // player clicked goes to the default browser, anything else nowhere.
        if (params->cArgs == 5) {
            // Cancel is set before the address is looked at, so the new window is refused in every
            // case with a usable flag. This case does not need the owner and works the same for
            // views and dialogs.
            if (VARIANT_BOOL* out = CancelArg(params, 1))
                *out = VARIANT_TRUE;
            const std::wstring url = StringArg(params, 4);
            // Both conditions must hold: the flags carry the user-initiated bit, and the address
            // passes IsWebAddress. With flags 0x6 the bit 0x2 is present and the first test
            // passes; with 0x4 it does not, and nothing is opened.
            if ((NumberArg(params, 2) & kNewWindowUserInitiated) && rt::browser::IsWebAddress(url))
                ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        }
        break;
    default:
        // Questions for ambient properties also arrive through Invoke; this answer makes the
        // control use its own default. Events not listed above end here too.
        result = DISP_E_MEMBERNOTFOUND;
        break;
    }
    Release();
    return result;
}

// The control in place in one container window, and its site.
class WebBrowserHost {
public:
    // Creates the control over the container's client area; nullptr when
    // the platform has no WebBrowser control or it cannot be activated.
    static std::unique_ptr<WebBrowserHost> Create(HWND container, BrowserOwner* owner)
    {
        std::unique_ptr<WebBrowserHost> host(new WebBrowserHost(container, owner));
        // When Open fails part of the way, the local pointer destroys the host, and Close undoes
        // whatever had been set up. The caller sees either a working host or nullptr.
        return host->Open() ? std::move(host) : nullptr;
    }
    ~WebBrowserHost() { Close(); }
    WebBrowserHost(const WebBrowserHost&) = delete;
    WebBrowserHost& operator=(const WebBrowserHost&) = delete;

    // The pointer is lent without AddRef and is valid as long as the host exists; a caller that
    // keeps it longer must add its own reference.
    IWebBrowser2* Browser() const { return m_browser; }

    void Navigate(const std::wstring& url)
    {
        if (m_browser == nullptr)
            return;
        // The COM call expects a BSTR, which is allocated with its length, so the wide string is
        // copied into one and freed after the call. The empty variants stand for the optional
        // flags, frame, post data and headers.
        BSTR address = ::SysAllocString(url.c_str());
        VARIANT empty;
        VariantInit(&empty);
        m_browser->Navigate(address, &empty, &empty, &empty, &empty);
        ::SysFreeString(address);
    }

    void Refresh()
    {
        if (m_browser)
            m_browser->Refresh();
    }

    // Takes the getter as a member pointer, so one routine serves get_LocationURL and
    // get_LocationName. The getter hands over a BSTR that must be freed here; SysFreeString
    // accepts null, so the failing paths need no branch of their own. Without a browser, or on
    // failure, the text is empty.
    std::wstring Property(HRESULT (STDMETHODCALLTYPE IWebBrowser2::*get)(BSTR*)) const
    {
        std::wstring text;
        BSTR value = nullptr;
        if (m_browser && SUCCEEDED((m_browser->*get)(&value)) && value != nullptr)
            text.assign(value, ::SysStringLen(value));
        ::SysFreeString(value);
        return text;
    }

    // Follows the container's client area.
    void Resize()
    {
        IOleInPlaceObject* inPlace = nullptr;
        if (m_object && SUCCEEDED(m_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
            RECT rect{};
            ::GetClientRect(m_container, &rect);
            // The same rectangle serves as position and clip, so the control fills the container.
            // Its coordinates are relative to the container's client area, as the control's parent
            // window is the container.
            inPlace->SetObjectRects(&rect, &rect);
            inPlace->Release();
        }
    }

    // Offers a key message to the control's accelerators; true when taken.
    bool TranslateAccelerator(MSG* msg)
    {
        // Messages outside the keyboard range are refused at once, so mouse and paint messages
        // cost no COM query in the message loop.
        if (msg == nullptr || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || m_object == nullptr)
            return false;
        IOleInPlaceActiveObject* active = nullptr;
        if (FAILED(m_object->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active))))
            return false;
        // S_OK means the control used the key, and the caller must then not dispatch it again.
        // S_FALSE and errors leave the message to the normal path.
        const bool taken = active->TranslateAccelerator(msg) == S_OK;
        active->Release();
        return taken;
    }

private:
    WebBrowserHost(HWND container, BrowserOwner* owner) : m_container(container), m_site(new BrowserSite(container, owner)) {}

    // Brings the control up in a fixed order: document mode, object, identity, client site,
    // activation, browser interface, event connection. Any early return leaves members null or
    // zero for the steps not reached, and Close tests for that.
    bool Open()
    {
        // The control reads its document mode once, when its engine first
        // loads in the process.
        static const bool emulation = UseNewestBrowserEngine();
        (void)emulation;
        if (FAILED(::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                      reinterpret_cast<void**>(&m_object))))
            return false;
        IUnknown* identity = nullptr;
        // The identity is recorded before activation so that it is in place when events begin. The
        // reference is released at once: the object stays alive through m_object, which is held
        // until Close.
        if (SUCCEEDED(m_object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) {
            m_site->SetTopLevel(identity);
            identity->Release();
        }
        // The site must be set before the in-place verb, because activation asks the site for its
        // window and context.
        if (FAILED(m_object->SetClientSite(static_cast<IOleClientSite*>(m_site))))
            return false;
        RECT rect{};
        ::GetClientRect(m_container, &rect);
        if (FAILED(m_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(m_site), 0,
                                    m_container, &rect)))
            return false;
        if (FAILED(m_object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_browser))))
            return false;
        // Script errors and the like are no business of the player.
        m_browser->put_Silent(VARIANT_TRUE);

        IConnectionPointContainer* points = nullptr;
        if (SUCCEEDED(m_browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)))) {
            // Advise makes the control hold the site as its event sink and returns the cookie
            // needed to disconnect it. FindConnectionPoint gives a counted reference, kept in
            // m_events for Unadvise.
            if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &m_events)))
                m_events->Advise(static_cast<IDispatch*>(m_site), &m_cookie);
            points->Release();
        }
        // A control without its events could neither report navigation nor have its new windows
        // refused, so a missing connection counts as failure to open.
        return m_cookie != 0;
    }

    // Takes the control down in the reverse direction, and copes with a host that Open left half
    // built. The owner is detached first, so calls the control makes during shutdown cannot reach
    // an object that is being destroyed.
    void Close()
    {
        m_site->Detach();
        if (m_events) {
            // Disconnecting has to happen while the connection point is still held; it makes the
            // control drop the reference it took to the sink.
            if (m_cookie)
                m_events->Unadvise(m_cookie);
            m_events->Release();
            m_events = nullptr;
        }
        if (m_browser) {
            m_browser->Stop();
            m_browser->Release();
            m_browser = nullptr;
        }
        if (m_object) {
            IOleInPlaceObject* inPlace = nullptr;
            if (SUCCEEDED(m_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
                // The control leaves its in-place state before it is closed, while the container
                // window can still be used.
                inPlace->InPlaceDeactivate();
                inPlace->Release();
            }
            m_object->Close(OLECLOSE_NOSAVE);
            // Clearing the client site makes the control give up its reference to the site, which
            // would otherwise keep the site alive after the host.
            m_object->SetClientSite(nullptr);
            m_object->Release();
            m_object = nullptr;
        }
        if (m_site) {
            // Gives back the host's own reference. The site deletes itself now, or later if the
            // control or a running Invoke still holds it.
            m_site->Release();
            m_site = nullptr;
        }
    }

    HWND m_container;
    BrowserSite* m_site;
    IOleObject* m_object = nullptr;
    IWebBrowser2* m_browser = nullptr;
    IConnectionPoint* m_events = nullptr;
    DWORD m_cookie = 0;
};

}  // namespace afx

// ---------------------------------------------------------------- CHtmlView

IMPLEMENT_DYNAMIC(CHtmlView, CWnd)

BEGIN_MESSAGE_MAP(CHtmlView, CWnd)
    ON_WM_DESTROY()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() = default;

// The host is closed in the destructor body, while the view's members and its BrowserOwner part
// are still whole. Normally OnDestroy has already done this and the reset does nothing.
CHtmlView::~CHtmlView() { m_pHost.reset(); }

BOOL CHtmlView::Create(LPCWSTR, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       void* context)
{
    // The class name passed in is ignored: the window uses the host class, which must exist before
    // CreateEx.
    RegisterBrowserHostClass();
    if (!CreateEx(0, kBrowserHostClass, windowName, style | WS_CHILD | WS_CLIPCHILDREN, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context))
        return FALSE;
    // The control needs a window to be placed in, so the host is made after CreateEx. The view
    // passes itself as the owner, and the host must not outlive it.
    m_pHost = afx::WebBrowserHost::Create(m_hWnd, this);
    if (!m_pHost) {
        // No browser: the window goes again (and with it, unless a derived
        // class keeps it, this object).
        DestroyWindow();
        // The object may have been deleted by DestroyWindow through PostNcDestroy, so no member
        // may be touched from here on, and a caller must not use the view after FALSE unless its
        // class overrides PostNcDestroy.
        return FALSE;
    }
    return TRUE;
}

void CHtmlView::Navigate(LPCWSTR url, DWORD flags, LPCWSTR targetFrame, LPCWSTR headers, LPVOID postData,
                         DWORD postLength)
{
    Navigate2(url, flags, targetFrame, headers, postData, postLength);
}

void CHtmlView::Navigate2(LPCWSTR url, DWORD, LPCWSTR, LPCWSTR, LPVOID, DWORD)
{
    // A null address is turned into an empty string, since building a std::wstring from null is
    // undefined. Without a host the call does nothing.
    if (m_pHost)
        m_pHost->Navigate(url ? url : L"");
}

void CHtmlView::Refresh()
{
    if (m_pHost)
        m_pHost->Refresh();
}

CString CHtmlView::GetLocationURL() const
{
    return m_pHost ? CString(m_pHost->Property(&IWebBrowser2::get_LocationURL)) : CString();
}

CString CHtmlView::GetLocationName() const
{
    // Unlike the address, the title goes through CleanTitle first, the same step
    // BrowserTitleChange applies, so both ways of asking for a title agree.
    return m_pHost ? CString(rt::browser::CleanTitle(m_pHost->Property(&IWebBrowser2::get_LocationName)))
                   : CString();
}

IWebBrowser2* CHtmlView::GetBrowser() const { return m_pHost ? m_pHost->Browser() : nullptr; }

void CHtmlView::OnBeforeNavigate2(LPCWSTR, DWORD, LPCWSTR, CByteArray&, LPCWSTR, BOOL* pbCancel)
{
    if (pbCancel)
        *pbCancel = FALSE;
}

void CHtmlView::OnNavigateComplete2(LPCWSTR) {}

void CHtmlView::OnDocumentComplete(LPCWSTR) {}

void CHtmlView::OnTitleChange(LPCWSTR) {}

void CHtmlView::OnNavigateError(LPCWSTR, LPCWSTR, DWORD, BOOL* pbCancel)
{
    if (pbCancel)
        *pbCancel = FALSE;  // the control shows its own error page
}

HRESULT CHtmlView::OnGetHostInfo(DOCHOSTUIINFO*) { return S_OK; }

// S_FALSE leaves the control's own context menu in place; an override returns S_OK to replace or
// suppress it.
HRESULT CHtmlView::OnShowContextMenu(DWORD, LPPOINT, LPUNKNOWN, LPDISPATCH) { return S_FALSE; }

BOOL CHtmlView::PreTranslateMessage(MSG* msg)
{
    if (m_pHost && m_pHost->TranslateAccelerator(msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// The view must be allocated with new unless a derived class overrides this method, and nothing
// may use the object after this call.
void CHtmlView::PostNcDestroy() { delete this; }

void CHtmlView::OnDestroy()
{
    // Nothing may call back into this object once its window is going.
    m_pHost.reset();
    CWnd::OnDestroy();
}

void CHtmlView::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A size message can arrive while CreateEx is still running, before there is a host. Open
    // reads the client area itself, so nothing is lost by skipping it.
    if (m_pHost)
        m_pHost->Resize();
}

// Passes the event on to the overridable handler. The top-level flag is dropped here and in the
// other navigation events below, so handlers are called for frames as well as for the main
// document.
void CHtmlView::BrowserBeforeNavigate(bool, LPCWSTR url, DWORD flags, LPCWSTR frame, CByteArray& postedData,
                                      LPCWSTR headers, BOOL* cancel)
{
    OnBeforeNavigate2(url, flags, frame, postedData, headers, cancel);
}

void CHtmlView::BrowserNavigateComplete(bool, LPCWSTR url) { OnNavigateComplete2(url); }

void CHtmlView::BrowserDocumentComplete(bool, LPCWSTR url) { OnDocumentComplete(url); }

void CHtmlView::BrowserTitleChange(LPCWSTR title) { OnTitleChange(rt::browser::CleanTitle(title).c_str()); }

void CHtmlView::BrowserNavigateError(bool, LPCWSTR url, LPCWSTR frame, DWORD status, BOOL* cancel)
{
    OnNavigateError(url, frame, status, cancel);
}

HRESULT CHtmlView::BrowserGetHostInfo(DOCHOSTUIINFO* info) { return OnGetHostInfo(info); }

HRESULT CHtmlView::BrowserShowContextMenu(DWORD id, POINT* pt, IUnknown* cmdTarget, IDispatch* reserved)
{
    return OnShowContextMenu(id, pt, cmdTarget, reserved);
}

// ---------------------------------------------------------------- CDHtmlDialog

IMPLEMENT_DYNAMIC(CDHtmlDialog, CDialog)

BEGIN_MESSAGE_MAP(CDHtmlDialog, CDialog)
    ON_WM_DESTROY()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CDHtmlDialog::CDHtmlDialog() = default;

CDHtmlDialog::CDHtmlDialog(UINT templateId, UINT htmlResId, CWnd* parent)
    : CDialog(templateId, parent), m_nHtmlResID(htmlResId)
{
}

CDHtmlDialog::~CDHtmlDialog() { m_pHost.reset(); }

BOOL CDHtmlDialog::OnInitDialog()
{
    // The base class runs first, so the dialog is set up before the browser's container is created
    // as a child over its client area.
    CDialog::OnInitDialog();
    RegisterBrowserHostClass();
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    m_hWndBrowser = ::CreateWindowExW(0, kBrowserHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                      client.right - client.left, client.bottom - client.top, m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
                                      AfxGetInstanceHandle(), nullptr);
    m_pHost = m_hWndBrowser ? afx::WebBrowserHost::Create(m_hWndBrowser, this) : nullptr;
    if (!m_pHost) {
        // Cleared before DestroyWindow, so that size messages find no container to move.
        // Destroying the dialog also destroys the child window, if it was created.
        m_hWndBrowser = nullptr;
        DestroyWindow();
        return FALSE;
    }
    // A dialog object can be shown again, so the state of the previous run is cleared. The address
    // last asked for is kept, and GetCurrentUrl returns it until a document completes.
    m_bTopLevelLoaded = false;
    m_strCurrentUrl.Empty();
    return TRUE;
}

void CDHtmlDialog::Navigate(LPCWSTR url, DWORD, LPCWSTR, LPCWSTR, LPVOID, DWORD)
{
    // Recorded even when there is no browser, so GetCurrentUrl can answer with it. Later, a
    // completed top-level document replaces it with the address actually reached, for instance
    // after a redirect.
    m_lastUrl = url ? url : L"";
    if (m_pHost)
        m_pHost->Navigate(m_lastUrl);
}

// After A has completed and Navigate is called for B, this still returns A until B's top-level
// document completes, because the flag stays true and m_strCurrentUrl changes with completion.
void CDHtmlDialog::GetCurrentUrl(CString& url)
{
    // Before the first document has completed, the current address is the
    // one the browser was sent to: a reload then loads it, not an empty address.
    url = m_bTopLevelLoaded ? m_strCurrentUrl : CString(m_lastUrl);
}

IWebBrowser2* CDHtmlDialog::GetBrowser() const { return m_pHost ? m_pHost->Browser() : nullptr; }

void CDHtmlDialog::OnBeforeNavigate(LPDISPATCH, LPCWSTR) {}

void CDHtmlDialog::OnNavigateComplete(LPDISPATCH, LPCWSTR) {}

void CDHtmlDialog::OnDocumentComplete(LPDISPATCH, LPCWSTR) {}

BOOL CDHtmlDialog::PreTranslateMessage(MSG* msg)
{
    if (m_pHost && m_pHost->TranslateAccelerator(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDHtmlDialog::OnDestroy()
{
    // The control is closed while its container window still exists; the container itself goes
    // with the dialog as its child.
    m_pHost.reset();
    m_hWndBrowser = nullptr;
    CDialog::OnDestroy();
}

void CDHtmlDialog::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // The container is moved first, since Resize reads its client area to place the control. In
    // the other order the control would keep the previous size.
    if (m_hWndBrowser && ::IsWindow(m_hWndBrowser)) {
        ::MoveWindow(m_hWndBrowser, 0, 0, cx, cy, TRUE);
        if (m_pHost)
            m_pHost->Resize();
    }
}

void CDHtmlDialog::BrowserBeforeNavigate(bool, LPCWSTR url, DWORD, LPCWSTR, CByteArray&, LPCWSTR, BOOL*)
{
    OnBeforeNavigate(nullptr, url);
}

void CDHtmlDialog::BrowserNavigateComplete(bool, LPCWSTR url) { OnNavigateComplete(nullptr, url); }

// Frames complete as well as the page, so the stored address, the loaded flag and the window title
// change for the top-level document alone, while the handler below is told of each one.
void CDHtmlDialog::BrowserDocumentComplete(bool topLevel, LPCWSTR url)
{
    if (topLevel) {
        m_strCurrentUrl = CString(url);
        m_lastUrl = url ? url : L"";
        m_bTopLevelLoaded = true;
        if (m_bUseHtmlTitle && m_pHost)
            ::SetWindowTextW(m_hWnd,
                             rt::browser::CleanTitle(m_pHost->Property(&IWebBrowser2::get_LocationName)).c_str());
    }
    // Called last, with the state already updated, so an override that asks GetCurrentUrl gets the
    // new address. Nothing is touched afterwards, which matters if the override closes the dialog.
    OnDocumentComplete(nullptr, url);
}

void CDHtmlDialog::BrowserTitleChange(LPCWSTR title)
{
    // Titles reported before the first top-level document has completed are ignored; the caption
    // is then set on completion from get_LocationName. After that, changes made by the page show
    // at once.
    if (m_bUseHtmlTitle && m_bTopLevelLoaded)
        ::SetWindowTextW(m_hWnd, rt::browser::CleanTitle(title ? title : L"").c_str());
}

void CDHtmlDialog::BrowserNavigateError(bool, LPCWSTR, LPCWSTR, DWORD, BOOL* cancel)
{
    // Leaving the flag FALSE lets the control go on to its own error page.
    if (cancel)
        *cancel = FALSE;
}

HRESULT CDHtmlDialog::BrowserGetHostInfo(DOCHOSTUIINFO*) { return S_OK; }

HRESULT CDHtmlDialog::BrowserShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_FALSE; }
