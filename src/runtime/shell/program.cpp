/*
 * Answers the command-line options that only print text, building the help from the program's
 * constants and the folders in use on this machine.
 */
#include "runtime/shell/program.h"

#include "runtime/shell/shellapi.h"
#include "runtime/shell/text.h"

namespace rt::shell {

// Only args[1] is looked at, args[0] being the program's own name. The text is returned for the
// caller to print; nullopt means that no information was asked for, so "--foo --help" gives
// nullopt.
std::optional<std::string> InfoForArguments(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return std::nullopt;
    const std::string& first = args[1];
    const std::string name = kProgram.executable;
    if (first == "--version")
        return std::string(kProgram.product) + " (" + name + ") " + kProgram.version + "\n";
    if (first != "--help" && first != "-h")
        return std::nullopt;
    using text::Format;
    using text::Tr;
    std::string text = Format(Tr("Usage: %s [--help | --version]\n\n"), name.c_str());
    text += Format(Tr("Starts %s: the launcher with the login page, then the game window.\n"
                      "Every start writes a shortcut to the program on the desktop.\n\n"),
                   kProgram.product);
    text += Tr("Options:\n"
               "  -h, --help   print this help and exit\n"
               "  --version    print the version and exit\n"
               "Any other argument is ignored.\n\n");
    text += Tr("Environment:\n"
               "  LUMO_DEBUG=1  write the navigation trace on stderr\n"
               "  LUMO_GL=0|1   draw pages without GL compositing (0) or with the engine's defaults (1)\n");
    // An empty variable name means there is no such setting to describe, so the line is left out.
    if (kProgram.sitePortVariable[0] != '\0')
        text += Format(Tr("  %s=PORT  serve the demo sites on 127.0.0.1 from this port\n"), kProgram.sitePortVariable);
    text += Tr("\nFiles:\n");
    // These paths follow the current slot, so they name slot 0's folders unless storage has been
    // chosen before this call.
    text += Format(Tr("  %s  cookies and the pages' storage\n"), ProfileDataDir().c_str());
    text += Format(Tr("  %s  the browser cache (F6 empties it)\n"), ProfileCacheDir().c_str());
    text += Tr("  (a copy started while another runs keeps its own: the same folders with .2, .3, ... added)\n");
    // Without a known desktop folder the joined path would be a bare file name, so the entry is
    // dropped.
    if (const std::filesystem::path desktop = DesktopDir(); !desktop.empty())
        text += Format(Tr("  %s  the desktop shortcut, written on every start\n"),
                       (desktop / (name + ".desktop")).c_str());
    return text;
}

}  // namespace rt::shell
