// Files on Windows: the platform's own headers.
#pragma once

#include "runtime/core/winapi.h"
