// Executable resources on Windows: the platform's resource functions and
// streams on global memory.
#pragma once

#include "runtime/base/winapi.h"
#include <objbase.h>
