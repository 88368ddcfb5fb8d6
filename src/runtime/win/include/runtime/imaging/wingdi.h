// GDI on Windows: the platform's own header.
#pragma once

#include "runtime/base/winapi.h"
