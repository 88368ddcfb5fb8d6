/*
 * Keeps a per-thread count of COM initialisations and creates the runtime's own objects for
 * threads whose count is above zero. CoInitialize and OleInitialize go through CoInitializeEx, so
 * they share that count and one threading model. A created object carries a reference that the
 * caller must release.
 */
#include "runtime/shell/objbase.h"

#include <cstdlib>

#include "runtime/shell/shelllink.h"

namespace {

struct ComThreadState {
    int count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local ComThreadState t_com;

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (t_com.count > 0) {
        // The refused call is not counted, so pairing it with CoUninitialize would drop another
        // caller's count.
        if (model != t_com.model)
            return RPC_E_CHANGED_MODE;
        ++t_com.count;
        return S_FALSE;
    }
    t_com.model = model;
    t_com.count = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    if (t_com.count > 0)
        --t_com.count;
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void OleUninitialize() { CoUninitialize(); }

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (t_com.count == 0)
        return CO_E_NOTINITIALIZED;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (clsid == CLSID_ShellLink)
        return rt::shell::CreateShellLink(iid, object);
    return REGDB_E_CLASSNOTREG;
}

// malloc(0) may return null, which a caller would take for lack of memory.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(LPVOID block) { std::free(block); }
