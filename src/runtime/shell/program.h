// Who the running program is: its names, application id and version. Each
// executable links one definition of kProgram, made by the build from the
// edition it was built for (as it links its own resources), so the runtime
// names its folders, windows, messages and shortcuts after the program
// without knowing the edition.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rt::shell {

struct ProgramIdentity {
    // The product's name as the player sees it ("Lumo Starfall"), UTF-8.
    const char* product;
    // The reverse-DNS application id: the windows' class, the icon's name in
    // the icon theme and the name of the installed menu entry.
    const char* appId;
    // The executable's file name as built. It names the profile folders and
    // starts every line the program writes on stderr.
    const char* executable;
    const char* version;
    // The environment variable that moves the edition's sites on this
    // machine to another port ("" when the edition has none).
    const char* sitePortVariable;
};

extern const ProgramIdentity kProgram;

// The program's answer to its command line: the text to print on stdout for
// --help (or -h) and --version, looking only at the first argument after the
// program's name; nullopt when the program should start. Any other argument
// is ignored.
std::optional<std::string> InfoForArguments(const std::vector<std::string>& args);

}  // namespace rt::shell
