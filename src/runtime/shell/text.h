// The program's own words in the player's language: every text the program
// writes itself (its error page, its messages on stderr and in message boxes,
// --help) goes through Tr, which looks it up in the program's message
// catalogue (gettext, the text domain named after the executable). The texts
// are written in English in the code; a catalogue gives them in the player's
// language, and without one they stay English.
#pragma once

#include <string>

namespace rt::text {

// Sets the C library's locale from the environment and tells gettext where
// the program's catalogues are: the "locale" folder beside the executable
// when there is one (a build tree), else <prefix>/share/locale for an
// executable installed in <prefix>/bin. Called once at start, before any text
// is looked up.
void BindCatalogue();

// The text for `english` in the player's language (UTF-8); `english` itself
// when the catalogue has none.
const char* Tr(const char* english) __attribute__((format_arg(1)));

// printf-style formatting of a looked-up text.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace rt::text
