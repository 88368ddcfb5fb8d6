// The program's PNG artwork turned into images: single resources, button
// state strips cut into frames, and the launcher's composed background.
#pragma once

#include <vector>

#include "platform/gdip.h"
#include "toolkit/state_images.h"

// Resource id of the overlay drawn over the launcher's background, and where
// it goes on the canvas. The application's artwork hook may change the id
// before the artwork is composed.
extern int g_overlayPngId;
extern POINT g_overlayPos;

// The launcher background's resource id, and the transparent band added above it.
constexpr int kLauncherBackgroundPngId = 150;
constexpr int kLauncherBandHeight = 50;
// The background artwork's own size, kept for a background that cannot be
// loaded: the launcher keeps its size and places, so what can be shown (the
// login page first of all) still shows where it belongs.
constexpr int kLauncherBackgroundWidth = 867;
constexpr int kLauncherBackgroundHeight = 556;

// A new image decoded from the PNG resource `id` (low 16 bits). A missing or
// broken resource gives an image without pixels (width and height 0).
CGdipImage* LoadPngResource(int id);

// Cuts a strip of three frames stacked top to bottom into three new images,
// each strip-height / 3 rows high (rows past three frames belong to none).
// The strip stays with the caller.
std::vector<CGdipImage*> SplitStateStrip(CGdipImage* strip);

// A five-slot state table holding the three frames of the strip `id` in the
// TWS_NORMAL, TWS_MOUSEOVER and TWS_PRESSED slots; the others are empty.
CStateImageTable BuildButtonStateTable(int id);

// The launcher's canvas: the background 50 rows down from the top, the
// overlay g_overlayPngId at g_overlayPos over it, transparent elsewhere.
CGdipImage* ComposeLauncherArtwork();
