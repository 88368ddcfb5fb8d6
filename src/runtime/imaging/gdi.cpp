// Device contexts and drawing objects. Handles are addresses of the objects
// below; every handle is looked up in a registry before use, so a stale or
// foreign handle is refused instead of being followed.
//
// Drawing with GDI calls paints opaque pixels (alpha 255), so that what it
// draws shows in per-pixel-alpha faces too.
#include "runtime/imaging/wingdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "runtime/imaging/device_scale.h"
#include "runtime/imaging/internal.h"

using rt::PixelBuffer;
using namespace rt::imaging;

namespace {

// The tag that Find compares before it casts a GdiObject down to its concrete type, so a handle of
// the wrong sort is refused.
enum class Kind { Brush, Pen, Font, Bitmap };

// Common base of everything SelectObject and DeleteObject handle. The destructor is virtual
// because DeleteObject deletes through this base.
struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    Kind kind;
    // Stock objects are shared and live until the program ends: DeleteObject reports success for
    // them but leaves them alone.
    bool stock = false;
    int selections = 0;  // DCs it is selected into
};

struct Brush final : GdiObject {
    Brush(bool isNull, COLORREF c) : GdiObject(Kind::Brush), null(isNull), color(c) {}
    // A null brush can be selected and looked up like any other, but the drawing calls paint
    // nothing with it and ignore its colour.
    bool null;
    COLORREF color;
};

struct Pen final : GdiObject {
    Pen(bool isNull, int w, COLORREF c) : GdiObject(Kind::Pen), null(isNull), width(w), color(c) {}
    bool null;
    int width;
    COLORREF color;
};

struct Font final : GdiObject {
    explicit Font(TextFont s) : GdiObject(Kind::Font), look(std::move(s)) {}
    TextFont look;
};

struct Bitmap final : GdiObject {
    Bitmap() : GdiObject(Kind::Bitmap) {}
    PixelBuffer pixels;
    // True when the last picture row is stored first. In a picture 10 rows high, picture row 0 is
    // then stored row 9.
    bool bottomUp = false;
};

// The state behind an HDC. The flag memory decides which fields count: a surface DC uses target,
// origin and clip, a memory DC uses bitmap alone. Brush, pen and font are set from creation on, so
// drawing code uses them without a null check.
struct DeviceContext {
    bool memory = false;
    // A surface DC draws into target; a memory DC into its selected bitmap.
    PixelBuffer* target = nullptr;
    // Added to logical coordinates to get picture coordinates. The clip below is already in
    // picture coordinates and is not moved by the origin.
    POINT origin{};
    RECT clip{};
    Bitmap* bitmap = nullptr;
    Brush* brush = nullptr;
    Pen* pen = nullptr;
    Font* font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    // The current position in logical coordinates: MoveToEx sets it, LineTo starts from it and
    // leaves it at its end point.
    POINT pos{};
};

// Addresses of the live drawing objects. A handle is compared with these addresses before anything
// is read through it, so a freed object's memory is not touched by the check.
std::unordered_set<const void*>& Objects()
{
    static std::unordered_set<const void*> objects;
    return objects;
}
std::unordered_set<const void*>& Contexts()
{
    static std::unordered_set<const void*> contexts;
    return contexts;
}
// How many of the coming CreateDIBSection calls still have to fail; each failing call takes one
// off.
int g_failDibSections = 0;

template <class T>
T* Register(T* object)
{
    // The address goes in as a GdiObject pointer because FindObject casts the handle back to
    // exactly that type.
    Objects().insert(static_cast<GdiObject*>(object));
    return object;
}

GdiObject* FindObject(const void* handle)
{
    if (handle == nullptr || Objects().count(handle) == 0)
        return nullptr;
    return static_cast<GdiObject*>(const_cast<void*>(handle));
}

template <class T>
T* Find(const void* handle, Kind kind)
{
    // The kind check is what makes the downcast valid: a pen's handle passed where a brush is
    // wanted gives nullptr.
    GdiObject* o = FindObject(handle);
    return o != nullptr && o->kind == kind ? static_cast<T*>(o) : nullptr;
}

DeviceContext* FindDC(HDC dc)
{
    if (dc == nullptr || Contexts().count(dc) == 0)
        return nullptr;
    return reinterpret_cast<DeviceContext*>(dc);
}

template <class T>
T* Stock(T* object)
{
    object->stock = true;
    return Register(object);
}

// The table follows the numbering of the stock brushes from WHITE_BRUSH (0) to NULL_BRUSH (5), so
// its order must not change. There is no range check here; GetStockObject makes it.
Brush* StockBrush(int which)
{
    static Brush* brushes[] = {
        Stock(new Brush(false, RGB(255, 255, 255))), Stock(new Brush(false, RGB(192, 192, 192))),
        Stock(new Brush(false, RGB(128, 128, 128))), Stock(new Brush(false, RGB(64, 64, 64))),
        Stock(new Brush(false, RGB(0, 0, 0))),       Stock(new Brush(true, 0)),
    };
    return brushes[which];
}

Pen* StockPen(int which)
{
    static Pen* pens[] = {Stock(new Pen(false, 1, RGB(255, 255, 255))), Stock(new Pen(false, 1, RGB(0, 0, 0))),
                          Stock(new Pen(true, 0, 0))};
    // The stock pens are numbered on from WHITE_PEN, so BLACK_PEN becomes index 1 and NULL_PEN
    // index 2.
    return pens[which - WHITE_PEN];
}

TextFont MakeTextFont(const std::string& face, double pixels, int weight, bool italic, bool underline,
                      bool strikeout)
{
    TextFont font;
    // The family falls back in steps: the requested face, then the generic sans font, then the
    // bare name "sans-serif". An empty face skips the first step.
    if (face.empty() || !ResolveFamily(face, &font.family))
        if (!ResolveGenericSans(&font.family))
            font.family = "sans-serif";
    font.pixelSize = pixels;
    // Weights collapse to two: 500 is drawn regular, 600 and 700 bold.
    font.bold = weight >= 600;
    font.italic = italic;
    font.underline = underline;
    font.strikeout = strikeout;
    return font;
}

Font* StockGuiFont()
{
    static Font* font = Stock(new Font(MakeTextFont("Arial", 12.0, FW_NORMAL, false, false, false)));
    return font;
}

// The one-pixel bitmap that a new memory DC starts with, so that its bitmap is not null before the
// caller selects one. Being stock, it may sit in many DCs at once.
Bitmap* StockBitmap()
{
    static Bitmap* bitmap = [] {
        auto* b = new Bitmap;
        b->pixels.Resize(1, 1);
        return Stock(b);
    }();
    return bitmap;
}

// The pixels a DC draws into, with its origin and clip in picture coordinates.
PixelBuffer* Target(DeviceContext* dc, POINT* origin, RECT* clip, bool* bottomUp)
{
    // A memory DC covers its whole bitmap. For a surface DC the clip is cut to the buffer: a clip
    // from -5 to 50 on a target 40 wide becomes 0 to 40. A clip wholly outside comes out empty or
    // inverted, which Canvas and PixelAt both treat as nothing to draw on.
    if (dc->memory) {
        Bitmap* b = dc->bitmap;
        *origin = POINT{0, 0};
        *clip = RECT{0, 0, b->pixels.width, b->pixels.height};
        *bottomUp = b->bottomUp;
        return &b->pixels;
    }
    *origin = dc->origin;
    *clip = RECT{std::max<LONG>(dc->clip.left, 0), std::max<LONG>(dc->clip.top, 0),
                 std::min<LONG>(dc->clip.right, dc->target->width), std::min<LONG>(dc->clip.bottom, dc->target->height)};
    *bottomUp = false;
    return dc->target;
}

// A cairo context on a DC: user space is the DC's logical space, clipped.
// On a scaled desktop a second one draws the same into the target's fine
// copy (see FineSurfaceOver); Each runs a drawing on both.
class Canvas {
public:
    explicit Canvas(DeviceContext* dc)
    {
        // With an empty picture or clip both contexts stay null and Each does nothing, so callers
        // can draw without testing for it.
        PixelBuffer* pixels = Target(dc, &origin_, &clip_, &bottomUp_);
        if (pixels->Empty() || clip_.right <= clip_.left || clip_.bottom <= clip_.top)
            return;
        cr_ = Open(SurfaceOver(pixels, bottomUp_));
        // When there is no fine copy this gives null, and drawings go to the plain picture alone.
        if (cairo_surface_t* fine = FineSurfaceOver(pixels, bottomUp_))
            fineCr_ = Open(fine);
    }
    ~Canvas()
    {
        if (cr_ != nullptr)
            cairo_destroy(cr_);
        if (fineCr_ != nullptr)
            cairo_destroy(fineCr_);
    }
    // A copy would destroy the same cairo contexts a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_t* fineCr() const { return fineCr_; }
    // The drawing may run twice, plain picture first, so it must not change anything that its
    // second run reads, such as the DC's position.
    template <class Draw>
    void Each(Draw&& draw)
    {
        if (cr_ != nullptr)
            draw(cr_);
        if (fineCr_ != nullptr)
            draw(fineCr_);
    }
    void FillRect(int left, int top, int right, int bottom, COLORREF color)
    {
        // Right and bottom are exclusive. Empty and inverted rectangles paint nothing, which
        // Rectangle relies on when its pen is wider than the box.
        if (right <= left || bottom <= top)
            return;
        Each([&](cairo_t* cr) {
            SetSourceColorRef(cr, color);
            cairo_rectangle(cr, left, top, right - left, bottom - top);
            cairo_fill(cr);
        });
    }

private:
    cairo_t* Open(cairo_surface_t* surface)
    {
        cairo_t* cr = cairo_create(surface);
        // The cairo context holds its own reference to the surface, so dropping ours here lets
        // cairo_destroy release both.
        cairo_surface_destroy(surface);
        // The clip is set before the translation because it is in picture coordinates. After it,
        // with an origin of (10, 20), a drawing at logical (5, 5) lands on picture pixel (15, 25).
        cairo_rectangle(cr, clip_.left, clip_.top, clip_.right - clip_.left, clip_.bottom - clip_.top);
        cairo_clip(cr);
        cairo_translate(cr, origin_.x, origin_.y);
        // Shapes get hard edges, as GDI draws them. The text functions switch smoothing on again
        // for themselves.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        return cr;
    }

    cairo_t* cr_ = nullptr;
    cairo_t* fineCr_ = nullptr;
    POINT origin_{};
    RECT clip_{};
    bool bottomUp_ = false;
};

// Brushes given as a system colour index plus one, as window classes do.
bool BrushColorOf(HBRUSH handle, COLORREF* color, bool* isNull)
{
    // Small values are colour indexes, not addresses, so they are tested before the registry:
    // COLOR_WINDOW, which is 5, arrives as 6. A null handle is 0, falls through to the lookup and
    // is refused.
    const auto value = reinterpret_cast<UINT_PTR>(handle);
    if (value >= 1 && value <= COLOR_3DLIGHT + 1) {
        *color = GetSysColor(static_cast<int>(value) - 1);
        *isNull = false;
        return true;
    }
    Brush* b = Find<Brush>(handle, Kind::Brush);
    if (b == nullptr)
        return false;
    *color = b->color;
    *isNull = b->null;
    return true;
}

// Removes '&' prefixes; returns the index of the underlined character or -1.
std::wstring StripPrefixes(const std::wstring& text, int* underline)
{
    std::wstring out;
    *underline = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "&Open && &Exit" becomes "Open & Exit" with the underline at index 7, the E: a doubled
        // '&' leaves one, and the last prefix wins. A single '&' at the very end has nothing to
        // mark and stays in the text.
        if (text[i] == L'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != L'&')
                *underline = static_cast<int>(out.size());
        }
        out += text[i];
    }
    return out;
}

// Pango counts attribute ranges in UTF-8 bytes, not characters. In "Über" character 1 starts at
// byte 2, because the first letter takes two bytes.
int Utf8Offset(const std::wstring& text, int index)
{
    return static_cast<int>(ToUtf8(text.c_str(), index).size());
}

}  // namespace

// ---------------------------------------------------------------- device contexts

namespace rt::gdi {

// The DC borrows the target and does not free it, so the target must outlive the DC. It starts
// with a white brush, a black pen and the GUI font.
HDC CreateSurfaceDC(PixelBuffer* target, POINT origin, RECT clip)
{
    if (target == nullptr)
        return nullptr;
    auto* dc = new DeviceContext;
    dc->target = target;
    dc->origin = origin;
    dc->clip = clip;
    dc->brush = StockBrush(WHITE_BRUSH);
    dc->pen = StockPen(BLACK_PEN);
    dc->font = StockGuiFont();
    // The defaults are counted like objects selected later, so that the decrements in SelectObject
    // and DeleteDC balance.
    dc->brush->selections++;
    dc->pen->selections++;
    dc->font->selections++;
    Contexts().insert(dc);
    return reinterpret_cast<HDC>(dc);
}

// The pointer belongs to the bitmap and ends with it. Rows come in stored order, so a reader has
// to ask BitmapIsBottomUp as well.
const PixelBuffer* BitmapPixels(HBITMAP bitmap)
{
    Bitmap* b = Find<Bitmap>(bitmap, Kind::Bitmap);
    return b ? &b->pixels : nullptr;
}

bool BitmapIsBottomUp(HBITMAP bitmap)
{
    Bitmap* b = Find<Bitmap>(bitmap, Kind::Bitmap);
    return b != nullptr && b->bottomUp;
}

HBITMAP SelectedBitmap(HDC dc)
{
    DeviceContext* d = FindDC(dc);
    return d != nullptr && d->memory ? static_cast<HBITMAP>(static_cast<GdiObject*>(d->bitmap)) : nullptr;
}

PixelBuffer* DCTarget(HDC dc, POINT* origin, RECT* clip, bool* bottomUp)
{
    DeviceContext* d = FindDC(dc);
    if (d == nullptr)
        return nullptr;
    // Target fills in all three results, while callers here may pass null for those they don't
    // need; hence the locals.
    POINT o;
    RECT c;
    bool b;
    PixelBuffer* pixels = Target(d, &o, &c, &b);
    if (origin != nullptr)
        *origin = o;
    if (clip != nullptr)
        *clip = c;
    if (bottomUp != nullptr)
        *bottomUp = b;
    return pixels;
}

bool BrushColor(HBRUSH brush, COLORREF* color)
{
    COLORREF c = 0;
    bool isNull = false;
    // A null brush has no colour to report, so it gives false just like an unknown handle, and the
    // caller's variable stays as it was.
    if (!BrushColorOf(brush, &c, &isNull) || isNull)
        return false;
    if (color != nullptr)
        *color = c;
    return true;
}

// Sets the count instead of adding to it, so a call with 0 cancels failures that are still to
// come.
void FailNextDibSections(int n) { g_failDibSections = n > 0 ? n : 0; }

}  // namespace rt::gdi

HDC CreateCompatibleDC(HDC)
{
    // Reuses the surface DC's set-up for the default objects and then turns the result into a
    // memory DC. The stock bitmap's pixels stand in as target for that one call, since a null
    // target would be refused.
    HDC dc = rt::gdi::CreateSurfaceDC(&StockBitmap()->pixels, POINT{0, 0}, RECT{0, 0, 1, 1});
    DeviceContext* d = FindDC(dc);
    d->memory = true;
    d->target = nullptr;
    d->bitmap = StockBitmap();
    d->bitmap->selections++;
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    DeviceContext* d = FindDC(dc);
    if (d == nullptr)
        return FALSE;
    // Gives back the counts taken by selection; otherwise DeleteObject would go on refusing these
    // objects after the DC is gone. A surface DC has no bitmap, hence the null check.
    for (GdiObject* o : {static_cast<GdiObject*>(d->bitmap), static_cast<GdiObject*>(d->brush),
                         static_cast<GdiObject*>(d->pen), static_cast<GdiObject*>(d->font)})
        if (o != nullptr)
            o->selections--;
    Contexts().erase(d);
    delete d;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared before any check, so that each failing path leaves the caller with a null pointer.
    if (bits != nullptr)
        *bits = nullptr;
    // Comes before the arguments are checked, so a call with bad arguments uses up one of the
    // ordered failures too.
    if (g_failDibSections > 0) {
        --g_failDibSections;
        return nullptr;
    }
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Accepts 32-bit pixels in one plane. The width must be positive, but a negative height is
    // valid and means rows stored top first.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biPlanes != 1 ||
        (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) || h.biWidth <= 0 || h.biHeight == 0)
        return nullptr;
    // Widened before the sign is dropped, because the smallest 32-bit height has no positive
    // counterpart in 32 bits.
    const long long height = std::llabs(static_cast<long long>(h.biHeight));
    // 32767 is also the largest width and height that cairo's image surfaces take.
    if (h.biWidth > 32767 || height > 32767)
        return nullptr;
    auto* b = new Bitmap;
    b->pixels.Resize(h.biWidth, static_cast<int>(height));
    // A biHeight of 10 gives ten rows stored bottom first, -10 gives ten rows stored top first.
    b->bottomUp = h.biHeight > 0;
    // The caller writes straight into the bitmap's own storage, so that storage must not be
    // resized while the bitmap lives.
    if (bits != nullptr)
        *bits = b->pixels.pixels.data();
    return Register(b);
}

// The object's own kind chooses the slot it goes into. The previous object is returned so that the
// caller can put it back; on failure the DC is unchanged.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj)
{
    DeviceContext* d = FindDC(dc);
    GdiObject* o = FindObject(obj);
    if (d == nullptr || o == nullptr)
        return nullptr;
    GdiObject* previous = nullptr;
    switch (o->kind) {
    case Kind::Brush:
        previous = std::exchange(d->brush, static_cast<Brush*>(o));
        break;
    case Kind::Pen:
        previous = std::exchange(d->pen, static_cast<Pen*>(o));
        break;
    case Kind::Font:
        previous = std::exchange(d->font, static_cast<Font*>(o));
        break;
    case Kind::Bitmap:
        // A bitmap goes into one memory DC at a time.
        if (!d->memory || (o != d->bitmap && o->selections > 0 && !o->stock))
            return nullptr;
        previous = std::exchange(d->bitmap, static_cast<Bitmap*>(o));
        break;
    }
    // Selecting the object that is already there goes up and down by one and so changes nothing.
    // The previous object is not null here: each DC has a brush, pen and font, and each memory DC
    // a bitmap.
    o->selections++;
    previous->selections--;
    return previous;
}

BOOL DeleteObject(HGDIOBJ obj)
{
    GdiObject* o = FindObject(obj);
    // An object still selected into a DC is refused with FALSE, since freeing it would leave that
    // DC with a dangling pointer. The caller selects another object first, then deletes.
    if (o == nullptr || o->selections > 0)
        return o != nullptr && o->stock ? TRUE : FALSE;
    if (o->stock)
        return TRUE;
    // Taken out of the registry before it is freed, so that later uses of the handle are refused.
    Objects().erase(o);
    delete o;
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) { return Register(new Brush(false, color & 0xFFFFFF)); }

HGDIOBJ GetStockObject(int which)
{
    // These ranges guard the tables in StockBrush and StockPen, which index without a check. Other
    // stock numbers, apart from the GUI font, give nullptr.
    if (which >= WHITE_BRUSH && which <= NULL_BRUSH)
        return StockBrush(which);
    if (which >= WHITE_PEN && which <= NULL_PEN)
        return StockPen(which);
    if (which == DEFAULT_GUI_FONT)
        return StockGuiFont();
    return nullptr;
}

// The system colours of the runtime's own painting (frames, controls, menus).
DWORD GetSysColor(int index)
{
    // A fixed palette, not the desktop's theme. Indexes without a case of their own get the light
    // grey of button faces.
    switch (index) {
    case COLOR_ACTIVECAPTION:
    case COLOR_INACTIVECAPTION:
    case COLOR_WINDOW:
    case COLOR_MENU:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_CAPTIONTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT:
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT:
    case COLOR_GRAYTEXT:
        return RGB(153, 153, 153);
    case COLOR_ACTIVEBORDER:
        return RGB(0, 120, 215);
    case COLOR_INACTIVEBORDER:
    case COLOR_WINDOWFRAME:
        return RGB(170, 170, 170);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
    case COLOR_3DLIGHT:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    default:
        return RGB(240, 240, 240);
    }
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index > COLOR_3DLIGHT)
        return nullptr;
    // One brush for each index, made when first asked for. They are stock, so a caller that
    // deletes one does not pull it from under the next caller.
    static Brush* brushes[COLOR_3DLIGHT + 1] = {};
    if (brushes[index] == nullptr)
        brushes[index] = Stock(new Brush(false, GetSysColor(index) & 0xFFFFFF));
    return brushes[index];
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    constexpr int kNullStyle = 5;
    // Solid and null pens are supported; other styles are refused instead of being drawn solid. A
    // width of 0 or less becomes 1.
    if (style != PS_SOLID && style != kNullStyle)
        return nullptr;
    return Register(new Pen(style == kNullStyle, std::max(width, 1), color & 0xFFFFFF));
}

// ---------------------------------------------------------------- shapes and pixels

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    DeviceContext* d = FindDC(dc);
    COLORREF color = 0;
    bool isNull = false;
    if (d == nullptr || rect == nullptr || !BrushColorOf(brush, &color, &isNull))
        return 0;
    // A null brush counts as success with nothing painted.
    if (!isNull)
        Canvas(d).FillRect(rect->left, rect->top, rect->right, rect->bottom, color);
    return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    DeviceContext* d = FindDC(dc);
    if (d == nullptr)
        return FALSE;
    // Corners may come in any order; the code below relies on left <= right and top <= bottom.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    Canvas canvas(d);
    if (d->pen->null) {
        // Without a pen the filled area is one pixel smaller on the right and bottom.
        if (!d->brush->null)
            canvas.FillRect(left, top, right - 1, bottom - 1, d->brush->color);
        return TRUE;
    }
    // For the box (0, 0, 10, 8) and a pen of width 1, the inside fills x 1 to 8 and y 1 to 6, and
    // the frame takes rows 0 and 7 and columns 0 and 9. The side strips leave out the rows of the
    // top and bottom strips. The min and max calls keep a pen wider than the box from painting
    // outside it.
    const int w = d->pen->width;
    if (!d->brush->null)
        canvas.FillRect(left + w, top + w, right - w, bottom - w, d->brush->color);
    const COLORREF c = d->pen->color;
    canvas.FillRect(left, top, right, std::min(top + w, bottom), c);
    canvas.FillRect(left, std::max(bottom - w, top), right, bottom, c);
    canvas.FillRect(left, top + w, std::min(left + w, right), bottom - w, c);
    canvas.FillRect(std::max(right - w, left), top + w, right, bottom - w, c);
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous)
{
    DeviceContext* d = FindDC(dc);
    if (d == nullptr)
        return FALSE;
    if (previous != nullptr)
        *previous = d->pos;
    d->pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
    DeviceContext* d = FindDC(dc);
    if (d == nullptr)
        return FALSE;
    const POINT from = d->pos;
    // The position moves on even when a null pen draws nothing, so a chain of LineTo calls stays
    // connected.
    d->pos = POINT{x, y};
    if (d->pen->null)
        return TRUE;
    Canvas canvas(d);
    const int w = d->pen->width;
    canvas.Each([&](cairo_t* cr) {
        SetSourceColorRef(cr, d->pen->color);
        if (w > 1) {
            cairo_set_line_width(cr, w);
            // The half pixel puts the middle of the stroke on the centres of the end pixels
            // instead of on their corners.
            cairo_move_to(cr, from.x + 0.5, from.y + 0.5);
            cairo_line_to(cr, x + 0.5, y + 0.5);
            cairo_stroke(cr);
            return;
        }
        // One pixel wide: the pixels of the line from its start up to, not
        // including, its end point.
        const int dx = std::abs(x - from.x), dy = -std::abs(y - from.y);
        const int sx = from.x < x ? 1 : -1, sy = from.y < y ? 1 : -1;
        // Bresenham's error term, which decides at each pixel whether to step across, down or
        // both. From (0, 0) to (4, 2) it starts at 2 and yields (0, 0), (1, 1), (2, 1) and (3, 2).
        // A line of no length paints nothing.
        int err = dx + dy;
        int px = from.x, py = from.y;
        while (px != x || py != y) {
            cairo_rectangle(cr, px, py, 1, 1);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                px += sx;
            }
            if (e2 <= dx) {
                err += dx;
                py += sy;
            }
        }
        // The squares were collected in one path and are painted together here.
        cairo_fill(cr);
    });
    return TRUE;
}

namespace {
// The stored pixel under a DC point, or nullptr outside the clip.
std::uint32_t* PixelAt(DeviceContext* d, int x, int y)
{
    POINT origin;
    RECT clip;
    bool bottomUp;
    PixelBuffer* pixels = Target(d, &origin, &clip, &bottomUp);
    // From logical to picture coordinates, in which the clip is given too. The flip to stored rows
    // comes last, so the tests need not know about bottom-up bitmaps.
    const int bx = origin.x + x, by = origin.y + y;
    if (bx < clip.left || bx >= clip.right || by < clip.top || by >= clip.bottom)
        return nullptr;
    if (bx < 0 || by < 0 || bx >= pixels->width || by >= pixels->height)
        return nullptr;
    return pixels->Row(bottomUp ? pixels->height - 1 - by : by) + bx;
}
}  // namespace

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    DeviceContext* d = FindDC(dc);
    // The plain picture is written directly, without cairo. A COLORREF keeps red in its lowest
    // byte, a stored pixel in bits 16 to 23: RGB(255, 0, 0) is 0x0000FF and is stored as
    // 0xFFFF0000.
    std::uint32_t* p = d ? PixelAt(d, x, y) : nullptr;
    if (p == nullptr)
        return CLR_INVALID;
    *p = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(color)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
    if (DeviceScale() <= 1)
        return color & 0xFFFFFF;
    // The plain pixel is already set, so just the fine copy is drawn here. At scale 2 the one-unit
    // square covers a block of 2 by 2 fine pixels.
    Canvas canvas(d);
    if (cairo_t* cr = canvas.fineCr()) {
        SetSourceColorRef(cr, color);
        cairo_rectangle(cr, x, y, 1, 1);
        cairo_fill(cr);
    }
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    DeviceContext* d = FindDC(dc);
    std::uint32_t* p = d ? PixelAt(d, x, y) : nullptr;
    if (p == nullptr)
        return CLR_INVALID;
    // Read from the plain picture whatever the scale is; the alpha value is dropped.
    return RGB(rt::Red(*p), rt::Green(*p), rt::Blue(*p));
}

// ---------------------------------------------------------------- text

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    DeviceContext* d = FindDC(dc);
    if (d == nullptr)
        return CLR_INVALID;
    // Returns the colour it replaces, so that a caller can restore it afterwards.
    return std::exchange(d->textColor, color & 0xFFFFFF);
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    DeviceContext* d = FindDC(dc);
    if (d == nullptr)
        return CLR_INVALID;
    return std::exchange(d->bkColor, color & 0xFFFFFF);
}

int SetBkMode(HDC dc, int mode)
{
    DeviceContext* d = FindDC(dc);
    // 0 can signal failure because neither valid mode has that value.
    if (d == nullptr || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(d->bkMode, mode);
}

namespace {

// Draws a laid-out text with its top-left corner at (x, y), with the
// background box when the DC's mode is OPAQUE.
void ShowLayout(DeviceContext* d, cairo_t* cr, PangoLayout* layout, int x, int y)
{
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    // The box covers the text's logical extents, not the rectangle given to DrawTextW.
    if (d->bkMode == OPAQUE) {
        SetSourceColorRef(cr, d->bkColor);
        cairo_rectangle(cr, x + logical.x, y + logical.y, logical.width, logical.height);
        cairo_fill(cr);
    }
    SetSourceColorRef(cr, d->textColor);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

}  // namespace

// Lays the text out once to measure it, works out its place in the rectangle, then draws it at
// that place on each of the canvas's pictures. With DT_CALCRECT it stops after measuring.
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    DeviceContext* d = FindDC(dc);
    if (d == nullptr || text == nullptr || rect == nullptr)
        return 0;
    // A negative count means that the text ends at its null character; otherwise exactly count
    // characters are read.
    std::wstring s = count < 0 ? std::wstring(text) : std::wstring(text, static_cast<std::size_t>(count));
    int underline = -1;
    if ((format & DT_NOPREFIX) == 0)
        s = StripPrefixes(s, &underline);
    const bool single = (format & DT_SINGLELINE) != 0;
    // Pango would start a new line at these characters even where a single line is wanted. Each
    // one becomes a space, so "a\r\nb" is drawn with two.
    if (single)
        std::replace_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');

    // Text is measured on a scratch surface, so DT_CALCRECT draws nothing.
    Canvas canvas(d);
    cairo_surface_t* scratch = nullptr;
    cairo_t* cr = canvas.cr();
    // The scratch surface also serves when the DC has no visible area, so the caller still gets
    // the text's height.
    if (cr == nullptr || (format & DT_CALCRECT) != 0) {
        scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr = cairo_create(scratch);
    }
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    auto layoutOn = [&](cairo_t* on) {
        // Canvas turns smoothing off for shapes; text needs it back on before the layout is made.
        cairo_set_antialias(on, CAIRO_ANTIALIAS_DEFAULT);
        PangoLayout* layout = CreateLayout(on, d->font->look, ToUtf8(s.c_str(), static_cast<int>(s.size())));
        if (underline >= 0) {
            PangoAttrList* attrs = pango_layout_get_attributes(layout);
            // The list belongs to the layout and may already carry attributes of the font, so the
            // underline is added to a copy. Inserting hands the attribute over to the list, and
            // the layout keeps its own reference to the list, so ours is released.
            attrs = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
            PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            a->start_index = static_cast<guint>(Utf8Offset(s, underline));
            a->end_index = static_cast<guint>(Utf8Offset(s, underline + 1));
            pango_attr_list_insert(attrs, a);
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
        }
        // Pango shortens a text against a set width, given in its own units. Without this flag no
        // width is set, so long lines do not wrap.
        if ((format & DT_END_ELLIPSIS) != 0 && width > 0) {
            pango_layout_set_width(layout, width * PANGO_SCALE);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
        return layout;
    };
    PangoLayout* layout = layoutOn(cr);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);

    int result = logical.height;
    if ((format & DT_CALCRECT) != 0) {
        rect->right = rect->left + logical.width;
        rect->bottom = rect->top + logical.height;
    } else {
        // In a rectangle from 10 to 110 a centred text 40 wide starts at 10 + (100 - 40) / 2 = 40.
        // Vertical placement applies to single lines; other text starts at the top.
        int x = rect->left, y = rect->top;
        if (format & DT_CENTER)
            x += (width - logical.width) / 2;
        else if (format & DT_RIGHT)
            x += width - logical.width;
        if (single && (format & DT_VCENTER))
            y += (height - logical.height) / 2;
        else if (single && (format & DT_BOTTOM))
            y += height - logical.height;
        if (single && (format & (DT_VCENTER | DT_BOTTOM)))
            result = y - rect->top + logical.height;
        // The fine copy gets the same text at the place the plain one measured.
        canvas.Each([&](cairo_t* on) {
            // A layout is made for one cairo context, so the fine copy needs its own, while the
            // plain picture reuses the measured one.
            PangoLayout* shown = on == cr ? layout : layoutOn(on);
            cairo_save(on);
            cairo_rectangle(on, rect->left, rect->top, width, height);
            cairo_clip(on);
            // ShowLayout puts the background box at x plus logical.x; taking logical.x off first
            // makes the box start exactly at x.
            ShowLayout(d, on, shown, x - logical.x, y);
            cairo_restore(on);
            if (shown != layout)
                g_object_unref(shown);
        });
    }
    g_object_unref(layout);
    // cr is ours to destroy just when it was made on the scratch surface; otherwise it belongs to
    // the canvas.
    if (scratch != nullptr) {
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
    }
    return result;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
    DeviceContext* d = FindDC(dc);
    // Unlike DrawTextW, a negative count is refused, and '&' is drawn as it stands.
    if (d == nullptr || text == nullptr || count < 0)
        return FALSE;
    Canvas canvas(d);
    canvas.Each([&](cairo_t* cr) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        PangoLayout* layout = CreateLayout(cr, d->font->look, ToUtf8(text, count));
        ShowLayout(d, cr, layout, x, y);
        g_object_unref(layout);
    });
    return TRUE;
}

// Uses the height, weight, three style flags and face name; the other arguments are ignored. A
// height of -16 gives 16 pixels, 23 gives 23 / 1.15 = 20, and 0 gives 12.
HFONT CreateFontW(int height, int, int, int, int weight, DWORD italic, DWORD underline, DWORD strikeOut, DWORD,
                  DWORD, DWORD, DWORD, DWORD, LPCWSTR faceName)
{
    // A negative height is the em size; a positive one the cell height, which
    // for the usual UI fonts is about 1.15 em.
    double pixels = height < 0 ? -height : height > 0 ? height / 1.15 : 12.0;
    // Without a face name the string is empty, and MakeTextFont goes straight to the generic sans
    // font.
    const std::string face = faceName ? ToUtf8(faceName, -1) : std::string();
    return Register(new Font(MakeTextFont(face, pixels, weight, italic != 0, underline != 0, strikeOut != 0)));
}

// ---------------------------------------------------------------- icons

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT)
{
    DeviceContext* d = FindDC(dc);
    const PixelBuffer* pixels = rt::gdi::IconPixels(icon);
    if (d == nullptr || pixels == nullptr)
        return FALSE;
    // An icon without pixels succeeds with nothing drawn. Leaving here also keeps its zero width
    // and height out of the divisions below.
    if (pixels->Empty())
        return TRUE;
    // A size of zero or less means the icon's own size, separately for width and height.
    if (cx <= 0)
        cx = pixels->width;
    if (cy <= 0)
        cy = pixels->height;
    Canvas canvas(d);
    cairo_surface_t* source = SurfaceOver(const_cast<PixelBuffer*>(pixels), false);
    const bool unscaled = cx == pixels->width && cy == pixels->height;
    canvas.Each([&](cairo_t* cr) {
        // The rectangle is added to the path before the coordinates change, so it stays at (x, y)
        // with the size cx by cy. The scale then affects the picture alone: an icon 32 wide drawn
        // 16 wide gets the factor 0.5.
        cairo_rectangle(cr, x, y, cx, cy);
        cairo_translate(cr, x, y);
        cairo_scale(cr, static_cast<double>(cx) / pixels->width, static_cast<double>(cy) / pixels->height);
        cairo_set_source_surface(cr, source, 0, 0);
        // On the fine copy an unscaled icon is enlarged smoothly, not in blocks.
        cairo_pattern_set_filter(cairo_get_source(cr),
                                 unscaled && cr == canvas.cr() ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        // The smooth filter reads a little beyond the icon's edge. Repeating the edge pixels there
        // keeps the border from fading into transparency.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_fill(cr);
    });
    cairo_surface_destroy(source);
    return TRUE;
}
