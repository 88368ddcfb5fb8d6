// The font of every widget that draws text.
#pragma once

#include "platform/gdip.h"

// A new font of the family "Arial" (or the generic sans-serif family when
// Arial is not installed), regular style, em size `points` in points. Owned by
// the caller; its m_pFont is nullptr when no family at all is available.
CGdipFont* CreateGdipFont(float points);
