// Files on Windows: the platform's own headers.
#pragma once

#include "runtime/base/winapi.h"
