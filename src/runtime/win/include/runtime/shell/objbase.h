// COM start-up and object creation on Windows: the platform's own headers.
#pragma once

#include "runtime/base/objidl.h"
#include <ole2.h>
