#include "runtime/shell/program.h"

#include "runtime/shell/shellapi.h"

namespace rt::shell {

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
    std::string text = "Usage: " + name + " [--help | --version]\n\n";
    text += "Starts " + std::string(kProgram.product) +
            ": the launcher with the login page, then the game window.\n"
            "Every start writes a shortcut to the program on the desktop.\n\n"
            "Options:\n"
            "  -h, --help   print this help and exit\n"
            "  --version    print the version and exit\n"
            "Any other argument is ignored.\n\n"
            "Environment:\n"
            "  LUMO_DEBUG=1  write the navigation trace on stderr\n"
            "  LUMO_GL=0|1   draw pages without GL compositing (0) or with the engine's defaults (1)\n\n"
            "Files:\n";
    text += "  " + ProfileDataDir().string() + "  cookies and the pages' storage\n";
    text += "  " + ProfileCacheDir().string() + "  the browser cache (F6 empties it)\n";
    text += "A copy started while another runs keeps its own in the same folders with .2 (.3, ...) added.\n";
    return text;
}

}  // namespace rt::shell
