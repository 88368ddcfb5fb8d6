// The shell on Windows: folders, notifications and opening addresses, from
// the platform's own headers.
#pragma once

#include "runtime/base/winapi.h"
#include <shellapi.h>
#include <shlobj.h>
