// The shortcut to the program on the current user's desktop, written on every
// start, named after the executable with the shell's link extension: a .lnk
// file on Windows, a desktop entry (".desktop") on the Linux desktop.
#pragma once

#include "runtime/afx/afxwin.h"

struct IShellLinkW;

// The extension of a shortcut file.
extern const wchar_t* const kShortcutExtension;

// Writes the shortcut to the running executable on the desktop and tells the
// shell about it. Every failure is silent.
void CreateDesktopShortcut();
// The same for the executable at lpszModulePath.
void CreateDesktopShortcutFor(LPCWSTR lpszModulePath);

// Sets the link's target and an empty description, then saves it at
// lpszLinkPath. Takes over pLink and releases it whatever happens; returns the
// result of the step that ended it.
HRESULT CreateShortcut(IShellLinkW* pLink, LPCWSTR lpszTarget, LPCWSTR lpszLinkPath);

// The text after the last backslash; without one, after the last forward
// slash; without either, the whole path.
CString GetPathFileName(const CString& strPath);
// The text before the last backslash; without one, before the last forward
// slash; without either, the empty string.
CString GetPathFolder(const CString& strPath);

// The shortcut's name: the executable's file name without its last extension.
CString GetShortcutName(const CString& strModulePath);

// Tells the shell that the link file was created and its folder changed.
void NotifyShellOfShortcut(LPCWSTR lpszLinkPath);
