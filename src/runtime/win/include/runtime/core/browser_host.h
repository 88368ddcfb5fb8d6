// The rules for addresses and titles that the browser hosts apply, on
// Windows. The browser itself is the platform's WebBrowser control (afxhtml.h).
#pragma once

#include <string>
#include <string_view>

namespace rt::browser {
// `text` starts with `prefix` (given in lower case), in any ASCII case.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);
// True for an address with the http or https scheme (in any case).
bool IsWebAddress(const std::wstring& url);
// An address of a document a frame may hold without the web, and one whose
// scheme may go to the desktop's handler for it (see the Linux runtime's
// browser_host.h).
bool IsFrameDocument(const std::wstring& url);
bool MayHandToDesktop(const std::wstring& url);
// A page title made fit for a caption and a window name: control characters,
// line and paragraph separators and bidirectional controls become spaces.
std::wstring CleanTitle(const std::wstring& title);
// An address as the program shows or logs it: query values, the fragment
// and a user name and password become "***".
std::string ShownAddress(const std::string& url);
// The control's objects are freed by their reference counts as soon as the
// last one goes; there is nothing left to collect at idle time.
inline void CollectGarbage() {}
}  // namespace rt::browser
