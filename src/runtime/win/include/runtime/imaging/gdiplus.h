// The GDI+ flat API on Windows: the platform's own header, with its types
// and flat functions brought into the global namespace, where the program
// calls them.
#pragma once

#include "runtime/base/objidl.h"
#include <gdiplus.h>

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
