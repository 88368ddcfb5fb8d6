// Executable resources, global memory blocks and memory streams of the runtime.
// The program's PNG resources are embedded into the executable at build time
// (res/png/<id>.png) and found by integer id and the type name "PNG".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/core/winapi.h"

namespace rt::res {

// One embedded resource. The table generated at build time ends with an entry
// whose id is 0.
struct EmbeddedResource { unsigned id; const char* type; const std::uint8_t* data; std::size_t size; };
extern const EmbeddedResource kEmbeddedResources[];

// The handle GetModuleHandleW(nullptr) returns: the program's own executable.
HMODULE ProgramModule();

// Test hooks. An override takes the place of the embedded resource with the
// same id and type "PNG" (or adds one) until the overrides are cleared.
void OverrideResource(unsigned id, std::vector<std::uint8_t> bytes);
void RemoveResource(unsigned id);  // makes the id look missing, even if embedded
void ClearResourceOverrides();
// Global memory blocks allocated and not yet freed (leak checks in tests).
std::size_t LiveGlobalBlocks();

}  // namespace rt::res

// ---------------------------------------------------------------- resources
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// Finds a resource of the program by integer id (MAKEINTRESOURCEW) and type
// name (L"PNG"). Returns nullptr when there is none.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The resource's bytes stay valid for the life of the program.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);

// ---------------------------------------------------------------- global memory
// Blocks never move: the handle is the address of the block for every flag
// combination, and GlobalLock returns it.
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Returns nullptr on success and the handle itself when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL block);

// ---------------------------------------------------------------- COM streams
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
extern const IID IID_IUnknown;
extern const IID IID_ISequentialStream;
extern const IID IID_IStream;

struct LARGE_INTEGER { std::int64_t QuadPart; };
struct ULARGE_INTEGER { std::uint64_t QuadPart; };
constexpr DWORD STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1;
struct STATSTG {
    LPWSTR pwcsName;  // always nullptr: memory streams have no name
    DWORD type;
    ULARGE_INTEGER cbSize;
    DWORD grfMode;
};
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// The part of a COM stream that the runtime's image decoder and the program use.
struct IStream : IUnknown {
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    // Writes inside the stream's current size; a memory stream does not grow.
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    ~IStream() = default;
};

// A stream over a global memory block; its size is the block's size. With
// deleteOnRelease the stream frees the block when its last reference goes.
// A null block gets a new empty block that the stream always frees.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
