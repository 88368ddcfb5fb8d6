// Icons are PNG resources decoded once and shared: LoadIconW returns the same
// handle for the same id for the life of the program, as shared icons do.
#include <map>
#include <memory>
#include <unordered_set>

#include "runtime/imaging/internal.h"
#include "runtime/imaging/resources.h"
#include "runtime/imaging/wingdi.h"

namespace {

struct Icon {
    rt::PixelBuffer pixels;
};

std::map<unsigned, std::unique_ptr<Icon>>& IconsById()
{
    static std::map<unsigned, std::unique_ptr<Icon>> icons;
    return icons;
}
std::unordered_set<const void*>& LiveIcons()
{
    static std::unordered_set<const void*> icons;
    return icons;
}

}  // namespace

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    if ((instance != nullptr && instance != rt::res::ProgramModule()) || name == nullptr || !IS_INTRESOURCE(name))
        return nullptr;
    const auto id = static_cast<unsigned>(reinterpret_cast<UINT_PTR>(name));
    auto found = IconsById().find(id);
    if (found != IconsById().end())
        return reinterpret_cast<HICON>(found->second.get());
    HRSRC res = FindResourceW(instance, name, L"PNG");
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, res)));
    cairo_surface_t* surface = rt::imaging::DecodePng(bytes, SizeofResource(instance, res));
    if (surface == nullptr)
        return nullptr;
    auto owned = std::make_unique<Icon>();
    Icon* icon = owned.get();
    rt::imaging::CopySurface(surface, &icon->pixels);
    cairo_surface_destroy(surface);
    IconsById()[id] = std::move(owned);
    LiveIcons().insert(icon);
    return reinterpret_cast<HICON>(icon);
}

BOOL DestroyIcon(HICON icon)
{
    // Shared icons stay; destroying one is allowed and does nothing.
    return icon != nullptr && LiveIcons().count(icon) != 0 ? TRUE : FALSE;
}

namespace rt::gdi {

const PixelBuffer* IconPixels(HICON icon)
{
    if (icon == nullptr || LiveIcons().count(icon) == 0)
        return nullptr;
    return &reinterpret_cast<const Icon*>(icon)->pixels;
}

}  // namespace rt::gdi
