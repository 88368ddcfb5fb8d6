// The browser cache cleaner's stand-alone operations. Clearing the whole
// cache and emptying a folder are operations of the game window
// (CZarvoClientDlg::ClearBrowserCache and DeleteFolderContents), defined with
// these in cache_cleaner.cpp.
#pragma once

#include "runtime/afx/afxwin.h"

// Deletes every URL cache entry that is not a cookie. FALSE when the
// enumeration cannot start (an empty cache among other causes), TRUE otherwise.
BOOL ClearUrlCache();

// Overwrites the file strFolder\strName with zeros past its first 64 bytes;
// the file keeps its size. A file of 64 bytes or less, or one whose size cannot
// be read, is left as it is. FALSE when the file cannot be opened.
BOOL WipeIndexFile(const CString& strFolder, const CString& strName);
