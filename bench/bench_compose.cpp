// Cost of composing the launcher's face, as the translucent dialog does on
// every change of a widget's look: a fresh 867 x 606 DIB section in a memory
// DC, cleared, the canvas and the seven widget pictures drawn over it with the
// imaging service. The floor is what no composition can beat: clearing the
// face's bytes and copying the canvas's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gdip.h"
#include "runtime/imaging/gdiplus.h"
#include "runtime/imaging/wingdi.h"
#include "toolkit/image_resources.h"

namespace {

struct Widget {
    CGdipImage* image;
    RectF rect;
};

// The launcher's artwork: the composed canvas and the pictures its widgets
// show at rest (six buttons' normal frames and the first animation frame), at
// their places on the face.
struct Launcher {
    Launcher()
    {
        GdiplusStartupInput input;
        GdiplusStartup(&token, &input, nullptr);
        g_overlayPngId = 149;
        canvas = ComposeLauncherArtwork();
        const struct {
            int png;
            float x, y;
        } buttons[] = {{133, 40, 96}, {130, 160, 96}, {136, 490, 96}, {134, 610, 96}, {132, 760, 80}, {135, 760, 100}};
        for (const auto& b : buttons) {
            CStateImageTable table = BuildButtonStateTable(b.png);
            CGdipImage* normal = table[TWS_NORMAL];
            table[TWS_NORMAL] = nullptr;
            ReleaseStateImages(table);
            widgets.push_back(Widget{normal, RectF{b.x, b.y, static_cast<REAL>(normal->GetWidth()),
                                                   static_cast<REAL>(normal->GetHeight())}});
        }
        CGdipImage* frame = LoadPngResource(151);
        widgets.push_back(Widget{frame, RectF{300, 350, static_cast<REAL>(frame->GetWidth()),
                                              static_cast<REAL>(frame->GetHeight())}});
        width = static_cast<int>(canvas->GetWidth());
        height = static_cast<int>(canvas->GetHeight());
    }
    ~Launcher()
    {
        for (Widget& w : widgets)
            delete w.image;
        delete canvas;
        GdiplusShutdown(token);
    }

    ULONG_PTR token = 0;
    CGdipImage* canvas = nullptr;
    std::vector<Widget> widgets;
    int width = 0, height = 0;
};

Launcher& Art()
{
    static Launcher launcher;
    return launcher;
}

// A 32-bit bottom-up DIB of the face's size, as the launcher draws into.
HBITMAP NewFaceBitmap(int w, int h, void** bits)
{
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB,
                                      static_cast<DWORD>(w * 4 * h), 0, 0, 0, 0};
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

void BM_ComposeLauncherFace(benchmark::State& state)
{
    Launcher& art = Art();
    if (art.width == 0) {
        state.SkipWithError("the launcher artwork is missing");
        return;
    }
    const int w = art.width, h = art.height;
    for (auto _ : state) {
        HDC memDC = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        HBITMAP dib = NewFaceBitmap(w, h, &bits);
        std::memset(bits, 0, static_cast<std::size_t>(w) * 4 * h);
        HGDIOBJ old = SelectObject(memDC, dib);
        CGdipGraphics* graphics = CGdipGraphics::FromHDC(memDC);
        graphics->SetSmoothingMode(SmoothingModeNone);
        graphics->DrawImage(art.canvas, 0, 0, w, h);
        for (Widget& widget : art.widgets)
            graphics->DrawImage(widget.image, widget.rect);
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
        SelectObject(memDC, old);
        DeleteObject(dib);
        delete graphics;
        DeleteDC(memDC);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w) * h * 4);
}
BENCHMARK(BM_ComposeLauncherFace)->Unit(benchmark::kMicrosecond);

// An animation tick as the launcher composes it now: the face's bitmap is
// kept, and only the animation frame's rectangle gets the canvas copied over
// it and the frame drawn again.
void BM_ComposeAnimationPart(benchmark::State& state)
{
    Launcher& art = Art();
    if (art.width == 0) {
        state.SkipWithError("the launcher artwork is missing");
        return;
    }
    const int w = art.width, h = art.height;
    HDC memDC = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = NewFaceBitmap(w, h, &bits);
    HGDIOBJ old = SelectObject(memDC, dib);
    CGdipGraphics* graphics = CGdipGraphics::FromHDC(memDC);
    graphics->SetSmoothingMode(SmoothingModeNone);
    graphics->DrawImage(art.canvas, 0, 0, w, h);
    const Widget& frame = art.widgets.back();
    const int x = static_cast<int>(frame.rect.X), y = static_cast<int>(frame.rect.Y);
    const int cx = static_cast<int>(frame.rect.Width), cy = static_cast<int>(frame.rect.Height);
    for (auto _ : state) {
        graphics->SetCompositingMode(CompositingModeSourceCopy);
        graphics->DrawImage(art.canvas, x, y, cx, cy, x, y, cx, cy);
        graphics->SetCompositingMode(CompositingModeSourceOver);
        graphics->DrawImage(frame.image, frame.rect);
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
    }
    SelectObject(memDC, old);
    DeleteObject(dib);
    delete graphics;
    DeleteDC(memDC);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(cx) * cy * 4);
}
BENCHMARK(BM_ComposeAnimationPart)->Unit(benchmark::kMicrosecond);

void BM_ClearAndCopyFace(benchmark::State& state)
{
    Launcher& art = Art();
    rt::PixelBuffer canvas;
    rt::imaging::CopyImagePixels(art.canvas->m_pImage, &canvas);
    if (canvas.Empty()) {
        state.SkipWithError("the launcher artwork is missing");
        return;
    }
    const std::size_t bytes = canvas.pixels.size() * 4;
    std::vector<std::uint32_t> face(canvas.pixels.size());
    for (auto _ : state) {
        std::memset(face.data(), 0, bytes);
        benchmark::ClobberMemory();
        std::memcpy(face.data(), canvas.pixels.data(), bytes);
        benchmark::DoNotOptimize(face.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ClearAndCopyFace)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
