// The URL cache on Windows: WinINet, the platform's own header.
#pragma once

#include "runtime/base/winapi.h"
#include <wininet.h>
