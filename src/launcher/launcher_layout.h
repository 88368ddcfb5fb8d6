// The launcher's layout table: the resource ids and pixel positions of its
// buttons, animation and login page. Button positions and the login page
// rectangle are given relative to the background artwork; the launcher adds
// the height of the band above the artwork to their y. The animation label's
// position is in window coordinates already.
#pragma once

#include "runtime/base/winapi.h"
#include "toolkit/image_resources.h"  // g_overlayPngId, g_overlayPos, kLauncherBandHeight

constexpr int kLauncherButtonCount = 6;
constexpr int kAnimFrameCount = 4;

// Index i is the same button in every button table and in the launcher.
extern const int g_btnCtrlIds[kLauncherButtonCount];
extern const int g_btnPngIds[kLauncherButtonCount];
extern const POINT g_btnPositions[kLauncherButtonCount];

extern const int g_animFramePngIds[kAnimFrameCount];
extern const RECT g_loginPageRect;
extern const POINT g_animLabelPos;
