// Shell links on Windows: IShellLinkW saved through IPersistFile as a .lnk
// file, from the platform's own headers.
#pragma once

#include "runtime/shell/objbase.h"
#include <shlobj.h>
#include <shobjidl.h>

// The extension of a shell link file on this platform.
inline constexpr wchar_t kShellLinkExtension[] = L".lnk";
