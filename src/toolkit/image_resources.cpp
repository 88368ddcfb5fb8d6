/*
 * Decodes PNG resources into images and builds two things from them: a button's state table, cut
 * from a strip of three frames, and the launcher's canvas. Both builders load through
 * LoadPngResource, delete their source images once these are drawn, and hand the new images to the
 * caller.
 */
#include "toolkit/image_resources.h"

#include <cstring>

#include "runtime/imaging/resources.h"

int g_overlayPngId = 143;
POINT g_overlayPos = {280, 0};

CGdipImage* LoadPngResource(int id)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(static_cast<UINT>(id)), L"PNG");
    const DWORD size = SizeofResource(module, resource);
    const void* bytes = LockResource(LoadResource(module, resource));

    // The image may read from its stream for as long as it lives, so it gets a
    // copy of its own that the stream frees when its last reference goes.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
    void* copy = GlobalLock(block);
    if (copy != nullptr && bytes != nullptr && size != 0)
        std::memcpy(copy, bytes, size);

    IStream* stream = nullptr;
    if (block != nullptr && FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)))
        stream = nullptr;
    CGdipImage* image = CGdipImage::FromStream(stream);
    GlobalUnlock(block);
    // TRUE in CreateStreamOnHGlobal gives the block to the stream, so this drops only the local
    // reference; the block is freed by hand only when no stream was made.
    if (stream != nullptr)
        stream->Release();
    else if (block != nullptr)
        GlobalFree(block);
    return image;
}

std::vector<CGdipImage*> SplitStateStrip(CGdipImage* strip)
{
    const int width = static_cast<int>(strip->GetWidth());
    // Integer division drops leftover rows: a strip 92 high gives frames of 30, cut from rows 0,
    // 30 and 60, and rows 90 and 91 go unused.
    const int frameHeight = static_cast<int>(strip->GetHeight()) / 3;
    std::vector<CGdipImage*> frames;
    for (int k = 0; k < 3; ++k) {
        CGdipImage* frame = CGdipImage::Blank(width, frameHeight);
        CGdipGraphics* graphics = CGdipGraphics::FromImage(frame);
        graphics->DrawImage(strip, 0, 0, width, frameHeight, 0, k * frameHeight, width, frameHeight);
        delete graphics;
        frames.push_back(frame);
    }
    return frames;
}

CStateImageTable BuildButtonStateTable(int id)
{
    CGdipImage* strip = LoadPngResource(id);
    std::vector<CGdipImage*> frames = SplitStateStrip(strip);
    // The disabled and selected slots stay nullptr, for which CTranslucentButton shows the normal
    // image.
    CStateImageTable table = MakeEmptyStateTable();
    table[TWS_NORMAL] = frames[0];
    table[TWS_MOUSEOVER] = frames[1];
    table[TWS_PRESSED] = frames[2];
    delete strip;
    return table;
}

CGdipImage* ComposeLauncherArtwork()
{
    CGdipImage* overlay = LoadPngResource(g_overlayPngId);
    CGdipImage* background = LoadPngResource(kLauncherBackgroundPngId);
    int width = static_cast<int>(background->GetWidth());
    int height = static_cast<int>(background->GetHeight());
    if (width == 0 || height == 0) {
        width = kLauncherBackgroundWidth;
        height = kLauncherBackgroundHeight;
    }

    // With the fallback size the canvas is 867 by 606. The overlay's position counts from the
    // canvas top, not the background's, so at y 0 it starts in the band.
    CGdipImage* canvas = CGdipImage::Blank(width, height + kLauncherBandHeight);
    CGdipGraphics* graphics = CGdipGraphics::FromImage(canvas);
    graphics->DrawImage(background, 0, kLauncherBandHeight, width, height);
    graphics->DrawImage(overlay, g_overlayPos.x, g_overlayPos.y, static_cast<int>(overlay->GetWidth()),
                        static_cast<int>(overlay->GetHeight()));
    delete overlay;
    delete background;
    delete graphics;
    return canvas;
}
