// The component object model's basics on Windows: the platform's own headers.
#pragma once

#include "runtime/base/winapi.h"
#include <objbase.h>
#include <objidl.h>
