// The rules for addresses and titles that the browser hosts apply, on
// Windows. The browser itself is the platform's WebBrowser control (afxhtml.h).
#pragma once

#include <string>

namespace rt::browser {
// True for an address with the http or https scheme (in any case).
bool IsWebAddress(const std::wstring& url);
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
