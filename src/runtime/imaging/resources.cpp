/*
 * Serves the program's PNG resources through the Win32 lookup calls. FindResourceW turns an id
 * into the address of a table entry, and SizeofResource and LoadResource accept that handle only
 * after finding the same address among the overrides or in the embedded table. The bytes are
 * handed out in place, without a copy. Overrides and removed ids live in two function-local
 * containers that nothing here locks; a removed id wins over an override, which wins over the
 * embedded entry.
 */
#include "runtime/imaging/resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <set>

namespace rt::res {
namespace {

// Resources replaced or added by tests, and ids made to look missing. The map
// keeps its nodes in place, so pointers to entries stay valid while they live.
struct Override {
    // entry.data points into this vector, so the two must change together, as in OverrideResource.
    std::vector<std::uint8_t> bytes;
    EmbeddedResource entry{};
};
std::map<unsigned, Override>& Overrides()
{
    static std::map<unsigned, Override> overrides;
    return overrides;
}
std::set<unsigned>& Removed()
{
    static std::set<unsigned> removed;
    return removed;
}

// Its address serves as the module handle; the value is not read.
int g_moduleTag;

// Ignores case, so L"png" matches too. A shorter name stops at its terminator, which differs from
// the expected letter; a longer one fails the last test.
bool TypeIsPng(LPCWSTR type)
{
    if (type == nullptr || IS_INTRESOURCE(type))
        return false;
    const wchar_t* expected = L"PNG";
    for (; *expected != 0; ++expected, ++type)
        if (std::towupper(static_cast<wint_t>(*type)) != static_cast<wint_t>(*expected))
            return false;
    return *type == 0;
}

const EmbeddedResource* FindEntry(unsigned id)
{
    if (Removed().count(id) != 0)
        return nullptr;
    auto it = Overrides().find(id);
    if (it != Overrides().end())
        return &it->second.entry;
    for (const EmbeddedResource* e = kEmbeddedResources; e->id != 0; ++e)
        if (e->id == id && e->type != nullptr && std::strcmp(e->type, "PNG") == 0)
            return e;
    return nullptr;
}

// A resource handle is the address of its table entry; anything else is refused.
const EmbeddedResource* EntryFromHandle(HRSRC handle)
{
    auto* wanted = reinterpret_cast<const EmbeddedResource*>(handle);
    if (wanted == nullptr)
        return nullptr;
    // Only addresses are compared, so a foreign pointer is refused without being read.
    for (auto& [id, o] : Overrides())
        if (&o.entry == wanted)
            return wanted;
    for (const EmbeddedResource* e = kEmbeddedResources; e->id != 0; ++e)
        if (e == wanted)
            return e;
    return nullptr;
}

bool ModuleIsProgram(HMODULE module) { return module == nullptr || module == ProgramModule(); }

}  // namespace

HMODULE ProgramModule() { return reinterpret_cast<HMODULE>(&g_moduleTag); }

const EmbeddedResource* FineVersionOf(const std::uint8_t* data, std::size_t size)
{
    for (const EmbeddedResource* e = kEmbeddedResources; e->id != 0; ++e) {
        // The match is by content, and equal sizes are required first so that memcmp stays within
        // both buffers.
        if (e->size != size || std::memcmp(e->data, data, size) != 0)
            continue;
        for (const EmbeddedResource* f = kEmbeddedFineResources; f->id != 0; ++f)
            if (f->id == e->id)
                return f;
        return nullptr;
    }
    return nullptr;
}

void OverrideResource(unsigned id, std::vector<std::uint8_t> bytes)
{
    Removed().erase(id);
    Override& o = Overrides()[id];
    o.bytes = std::move(bytes);
    // Built after the move, so that data() is the address of the stored bytes. A second override
    // of an id reuses its node: an earlier handle then shows the new bytes.
    o.entry = EmbeddedResource{id, "PNG", o.bytes.data(), o.bytes.size()};
}

void RemoveResource(unsigned id)
{
    Overrides().erase(id);
    Removed().insert(id);
}

void ClearResourceOverrides()
{
    Overrides().clear();
    Removed().clear();
}

}  // namespace rt::res

using namespace rt::res;

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    return moduleName == nullptr ? ProgramModule() : nullptr;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    // An id of 0 arrives as a null name and is refused; 0 also ends the tables.
    if (!ModuleIsProgram(module) || name == nullptr || !IS_INTRESOURCE(name) || !TypeIsPng(type))
        return nullptr;
    const unsigned id = static_cast<unsigned>(reinterpret_cast<UINT_PTR>(name));
    const EmbeddedResource* entry = FindEntry(id);
    return reinterpret_cast<HRSRC>(const_cast<EmbeddedResource*>(entry));
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const EmbeddedResource* entry = ModuleIsProgram(module) ? EntryFromHandle(resource) : nullptr;
    return entry ? static_cast<DWORD>(entry->size) : 0;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const EmbeddedResource* entry = ModuleIsProgram(module) ? EntryFromHandle(resource) : nullptr;
    return entry ? const_cast<std::uint8_t*>(entry->data) : nullptr;
}

// LoadResource already gave the address of the bytes, so it passes through.
LPVOID LockResource(HGLOBAL resourceData) { return resourceData; }
