/*
 * Supplies the constant ids and coordinates with which the launcher dialog binds, draws and places
 * its widgets.
 */
#include "launcher/launcher_layout.h"

#include "res/resource.h"

// Home, pay, forum, service, close, minimise.
const int g_btnCtrlIds[kLauncherButtonCount] = {
    IDC_BTN_HOME, IDC_BTN_PAY, IDC_BTN_FORUM, IDC_BTN_SERVICE, IDC_BTN_CLOSE, IDC_BTN_MINIMIZE,
};
const int g_btnPngIds[kLauncherButtonCount] = {
    IDB_BTN_HOME, IDB_BTN_PAY, IDB_BTN_FORUM, IDB_BTN_SERVICE, IDB_BTN_CLOSE, IDB_BTN_MINIMIZE,
};
const POINT g_btnPositions[kLauncherButtonCount] = {
    {40, 46}, {160, 46}, {490, 46}, {610, 46}, {760, 30}, {760, 50},
};

// Played in this order, wrapping to the first.
const int g_animFramePngIds[kAnimFrameCount] = {
    IDB_ANIM_FRAME1, IDB_ANIM_FRAME2, IDB_ANIM_FRAME3, IDB_ANIM_FRAME4,
};
// Edges, not a size: the page becomes 673 wide (726 - 53) and 413 high.
const RECT g_loginPageRect = {53, 114, 726, 527};
const POINT g_animLabelPos = {300, 350};
