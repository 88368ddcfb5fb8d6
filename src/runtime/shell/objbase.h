// The small part of the component object model that the program uses:
// per-thread initialisation and CoCreateInstance for the runtime's own
// in-process classes (the shell link). GUIDs and the IUnknown shape are the
// runtime's one definition, shared with its memory streams.
#pragma once

#include "runtime/base/winapi.h"
#include "runtime/base/objidl.h"  // GUID, IID, REFIID, IID_IUnknown and IUnknown
#include "runtime/shell/winerror.h"

using CLSID = GUID;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Initialisation counts per thread. The first call on a thread returns S_OK,
// later ones S_FALSE; asking for another threading model than the first call
// did returns RPC_E_CHANGED_MODE. Every successful call needs its uninitialise.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

// Creates an object of one of the runtime's classes. CO_E_NOTINITIALIZED when
// the calling thread has not initialised COM, CLASS_E_NOAGGREGATION with an
// outer object, REGDB_E_CLASSNOTREG for an unknown class or a context without
// CLSCTX_INPROC_SERVER, E_NOINTERFACE when the class lacks the interface.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);

// Memory that one side allocates and the other frees (GetCurFile, for one).
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID block);
