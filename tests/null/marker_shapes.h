// The shapes of the game-address marker a login page may navigate to, in one
// table for both levels that check them: the login page view alone and the
// whole launcher. Each shape says what becomes of the navigation.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace markers {

// What becomes of a page's navigation: it goes on, it hands the address to
// the launcher (which opens the game window), or it is cancelled and goes
// nowhere (a marker address that is not a web address).
enum class Outcome { GoesOn, HandsOff, Dropped };

inline std::wstring Mebibyte(wchar_t fill) { return std::wstring(std::size_t{1} << 20, fill); }

// An address is its head, then (when fill is set) 1 MiB of that character,
// then its tail; the big ones are built only when a case runs.
struct MarkerShape {
    const char* id;  // fit for a test name
    std::wstring head;
    wchar_t fill;
    std::wstring tail;
    Outcome outcome;

    std::wstring Url() const { return fill ? head + Mebibyte(fill) + tail : head + tail; }
};

// Every shape, with web addresses on `site` (scheme and host, no slash).
std::vector<MarkerShape> MarkerShapes(const std::wstring& site);

// A shape, and whether a frame navigates rather than the top page: every
// shape is tried both ways.
struct MarkerCase {
    MarkerShape shape;
    bool inFrame;
};
std::vector<MarkerCase> MarkerCases(const std::wstring& site);
std::string CaseName(const MarkerCase& c);
// Names the case in test output instead of dumping its bytes.
void PrintTo(const MarkerCase& c, std::ostream* os);

}  // namespace markers
