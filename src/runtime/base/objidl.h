// Global memory blocks and the basics of the component object model: GUIDs,
// IUnknown and memory streams over global memory. Images are decoded from
// such streams and shell objects are made through IUnknown, so every layer
// may use them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/winapi.h"

namespace rt {
// Global memory blocks allocated and not yet freed (leak checks in tests).
std::size_t LiveGlobalBlocks();
}  // namespace rt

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
using LPUNKNOWN = IUnknown*;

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
