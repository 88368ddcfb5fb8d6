// Executable resources of the runtime (global memory and streams: objidl.h).
// The program's PNG resources are embedded into the executable at build time
// (res/png/<id>.png) and found by integer id and the type name "PNG".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/base/objidl.h"
#include "runtime/base/winapi.h"

namespace rt::res {

// One embedded resource. The table generated at build time ends with an entry
// whose id is 0.
struct EmbeddedResource { unsigned id; const char* type; const std::uint8_t* data; std::size_t size; };
extern const EmbeddedResource kEmbeddedResources[];
// The same pictures drawn twice as fine, by id, for scaled desktops.
extern const EmbeddedResource kEmbeddedFineResources[];

// The picture twice as fine of the embedded PNG resource whose bytes these
// are, or nullptr (other bytes, such as a test's override, or no fine one).
const EmbeddedResource* FineVersionOf(const std::uint8_t* data, std::size_t size);

// The handle GetModuleHandleW(nullptr) returns: the program's own executable.
HMODULE ProgramModule();

// Test hooks. An override takes the place of the embedded resource with the
// same id and type "PNG" (or adds one) until the overrides are cleared.
void OverrideResource(unsigned id, std::vector<std::uint8_t> bytes);
void RemoveResource(unsigned id);  // makes the id look missing, even if embedded
void ClearResourceOverrides();

}  // namespace rt::res

namespace rt::imaging {
// Starts decoding the embedded PNG pictures on a thread of their own, for the
// program's first use of each (the real program calls it as it starts).
void DecodeEmbeddedPicturesAhead();
}  // namespace rt::imaging

// ---------------------------------------------------------------- resources
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// Finds a resource of the program by integer id (MAKEINTRESOURCEW) and type
// name (L"PNG"). Returns nullptr when there is none.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The resource's bytes stay valid for the life of the program.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);
