/*
 * Builds a text font from Arial, falling back to one shared generic sans-serif family both when
 * Arial cannot be opened and when no font can be made from it.
 */
#include "toolkit/gdip_font.h"

namespace {

// The generic sans-serif family, fetched on first use and kept for the process.
GpFontFamily* GenericSansSerif()
{
    static GpFontFamily* family = [] {
        GpFontFamily* f = nullptr;
        return GdipGetGenericFontFamilySansSerif(&f) == Ok ? f : nullptr;
    }();
    return family;
}

}  // namespace

CGdipFont* CreateGdipFont(float points)
{
    auto* font = new CGdipFont;
    GpFontFamily* arial = nullptr;
    GpFontFamily* family = nullptr;
    font->m_lastResult = GdipCreateFontFamilyFromName(L"Arial", nullptr, &arial);
    if (font->m_lastResult == Ok && arial != nullptr) {
        family = arial;
    } else {
        family = GenericSansSerif();
        if (family == nullptr)
            return font;
    }
    font->m_lastResult = GdipCreateFont(family, points, FontStyleRegular, UnitPoint, &font->m_pFont);
    if (font->m_lastResult != Ok && GenericSansSerif() != nullptr)
        font->m_lastResult = GdipCreateFont(GenericSansSerif(), points, FontStyleRegular, UnitPoint, &font->m_pFont);
    // Only the Arial family is released; the generic one lives in the static inside
    // GenericSansSerif, and deleting it would leave later calls with a dangling pointer.
    if (arial != nullptr)
        GdipDeleteFontFamily(arial);
    return font;
}
