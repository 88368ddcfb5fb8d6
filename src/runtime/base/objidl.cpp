// Global memory blocks and memory streams over them.
#include "runtime/base/objidl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// Backs global memory handles with ordinary heap blocks and offers a stream of fixed size over
// such a block. A handle is the block's own address, and one table maps it to its requested size
// and lock count, so unknown addresses can be told apart. The stream stores only the handle and a
// position and asks the table for the size each time; its last Release frees the block if it owns
// it. The table has no lock, so callers on several threads must take turns.
struct GlobalBlock {
    SIZE_T size = 0;
    int locks = 0;
};
// A static local is built on first use, so blocks can be allocated even while other static objects
// are being initialized.
std::unordered_map<void*, GlobalBlock>& Blocks()
{
    static std::unordered_map<void*, GlobalBlock> blocks;
    return blocks;
}

}  // namespace

std::size_t rt::LiveGlobalBlocks() { return Blocks().size(); }

// ---------------------------------------------------------------- global memory

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    // One byte at least, so that every block has an address of its own.
    void* p = (flags & GMEM_ZEROINIT) ? std::calloc(std::max<SIZE_T>(bytes, 1), 1)
                                      : std::malloc(std::max<SIZE_T>(bytes, 1));
    if (p == nullptr)
        return nullptr;
    // Records the requested size, not the allocated one: a request for 0 bytes takes 1 from the
    // heap, yet GlobalSize reports 0.
    Blocks()[p] = GlobalBlock{bytes, 0};
    return p;
}

LPVOID GlobalLock(HGLOBAL block)
{
    auto it = Blocks().find(block);
    if (it == Blocks().end())
        return nullptr;
    // Blocks never move, so locking only counts and the pointer equals the handle.
    ++it->second.locks;
    return block;
}

BOOL GlobalUnlock(HGLOBAL block)
{
    auto it = Blocks().find(block);
    if (it == Blocks().end() || it->second.locks == 0)
        return FALSE;
    // TRUE means that locks remain. After two locks the first unlock returns TRUE and the second
    // FALSE, so FALSE alone does not signal an error.
    return --it->second.locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL block)
{
    auto it = Blocks().find(block);
    return it == Blocks().end() ? 0 : it->second.size;
}

// Returns null on success and the handle itself if it is unknown. The lock count is not consulted,
// so a locked block is freed too.
HGLOBAL GlobalFree(HGLOBAL block)
{
    auto it = Blocks().find(block);
    if (it == Blocks().end())
        return block;
    Blocks().erase(it);
    std::free(block);
    return nullptr;
}

// ---------------------------------------------------------------- streams

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

class MemoryStream final : public IStream {
public:
    MemoryStream(HGLOBAL block, bool deleteOnRelease) : m_block(block), m_deleteOnRelease(deleteOnRelease) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is copied because `delete this` ends the life of m_refs before the return.
        const ULONG left = --m_refs;
        if (left == 0) {
            if (m_deleteOnRelease)
                GlobalFree(m_block);
            delete this;
        }
        return left;
    }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (buffer == nullptr && count != 0)
            return STG_E_INVALIDPOINTER;
        const std::uint64_t size = Size();
        // The position may lie past the end, and testing that first keeps the unsigned subtraction
        // from wrapping. With size 10, position 8 and count 5, two bytes are read and the result
        // is S_FALSE.
        const std::uint64_t n = m_pos >= size ? 0 : std::min<std::uint64_t>(count, size - m_pos);
        if (n != 0)
            std::memcpy(buffer, static_cast<const std::uint8_t*>(m_block) + m_pos, n);
        m_pos += n;
        if (read != nullptr)
            *read = static_cast<ULONG>(n);
        return n == count ? S_OK : S_FALSE;
    }

    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (buffer == nullptr && count != 0)
            return STG_E_INVALIDPOINTER;
        const std::uint64_t size = Size();
        // The block never grows. In the same example two bytes are written and reported, and the
        // result is STG_E_MEDIUMFULL.
        const std::uint64_t n = m_pos >= size ? 0 : std::min<std::uint64_t>(count, size - m_pos);
        if (n != 0)
            std::memcpy(static_cast<std::uint8_t*>(m_block) + m_pos, buffer, n);
        m_pos += n;
        if (written != nullptr)
            *written = static_cast<ULONG>(n);
        return n == count ? S_OK : STG_E_MEDIUMFULL;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(m_pos); break;
        case STREAM_SEEK_END: base = static_cast<std::int64_t>(Size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        const std::int64_t target = base + move.QuadPart;
        // A target before the start is refused and the position stays; one past the end is
        // accepted.
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<std::uint64_t>(target);
        if (newPosition != nullptr)
            newPosition->QuadPart = m_pos;
        return S_OK;
    }

    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = Size();
        return S_OK;
    }

private:
    // Private, so the stream can only be destroyed through Release.
    ~MemoryStream() = default;
    std::uint64_t Size() const { return GlobalSize(m_block); }

    HGLOBAL m_block;
    bool m_deleteOnRelease;
    // Starts at 1 for the reference handed to the creator, who must release it without an AddRef
    // first.
    ULONG m_refs = 1;
    std::uint64_t m_pos = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream)
{
    if (stream == nullptr)
        return E_INVALIDARG;
    *stream = nullptr;
    if (block == nullptr) {
        block = GlobalAlloc(GMEM_MOVEABLE, 0);
        // Nobody else knows the new block, so the stream must own it whatever the caller passed.
        deleteOnRelease = TRUE;
        if (block == nullptr)
            return E_OUTOFMEMORY;
    } else if (Blocks().count(block) == 0) {
        return E_INVALIDARG;
    }
    *stream = new MemoryStream(block, deleteOnRelease != FALSE);
    return S_OK;
}
