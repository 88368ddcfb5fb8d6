// Browser host windows: the window class whose child window a web view
// follows, the engines attached to them, and the rules for what a page may
// ask beyond its view. The framework's browser classes build on these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/base/winapi.h"

namespace rt {
class IBrowserEngine;
class IBrowserEvents;
enum class PageRequest;  // driver.h
}  // namespace rt

namespace rt::browser {
// The window class of browser host windows: keys dispatched to such a window
// reach its page; its web view follows its rectangle and visibility.
extern const wchar_t kHostClassName[];
// Registers that window class (once; later calls do nothing).
void RegisterHostClass();
// Makes the engine for a host window; the host owns it until WM_NCDESTROY.
IBrowserEngine* AttachEngine(HWND host, IBrowserEvents* events);
IBrowserEngine* EngineOf(HWND host);
// Stops the engine of a host from calling its events object (the object is
// going away); the engine itself lives on until the host window is destroyed.
void DetachEvents(HWND host);
// Frees engines whose host went while they were reporting an event.
void CollectGarbage();
// `text` starts with `prefix` (given in lower case), in any ASCII case.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);
// True for an address with the http or https scheme (in any case).
bool IsWebAddress(const std::wstring& url);
// True for the address of a document a frame may hold without the web: an
// empty one (about:blank, about:srcdoc), one written in the address (data:)
// or one the page made itself (blob:). A view's top document, and a frame
// with any other address off the web, are never loaded.
bool IsFrameDocument(const std::wstring& url);
// True for an address whose scheme may go to the desktop's handler for it:
// a well-formed scheme that is not the web's and not one that shows local
// files, runs script or carries content of its own (file:, javascript:,
// data:, blob:, about:, ...).
bool MayHandToDesktop(const std::wstring& url);
// The rule for what a page may ask beyond its view: a new window or a
// download only for a web address, the top document sent off the web only to
// an address that may go to the desktop, each for the player's input
// (`gesture` not 0) on a view that is on screen, and once per input
// (`lastGesture` keeps the last one granted); printing never. True grants it.
bool DecidePageRequest(PageRequest kind, const std::wstring& url, std::uint64_t gesture, bool viewShown,
                       std::uint64_t* lastGesture);
// An address as the program shows or logs it: the scheme, host, port and
// path stay, and the names of the query; every query value, a query item
// without a name, the fragment and a user name and password before the host
// become "***", because they may carry a session's token. The real address
// is only ever loaded, never written out.
std::string ShownAddress(const std::string& url);
// A page title made fit for a caption and a window name: control characters,
// line and paragraph separators and bidirectional controls become spaces.
std::wstring CleanTitle(const std::wstring& title);
}  // namespace rt::browser
