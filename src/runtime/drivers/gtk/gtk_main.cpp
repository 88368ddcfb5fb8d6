// Entry point of the program: the gtk driver under the framework's start-up.
// The program's catalogue is bound first, so that every text it writes is in
// the player's language; --help and --version are answered before anything
// else, so they need no display and leave no file behind.
#include "runtime/drivers/gtk/gtk_driver.h"
#include "runtime/shell/program.h"
#include "runtime/shell/text.h"

#include <cstdio>
#include <string>
#include <vector>

#if __has_include("runtime/afx/afxwin.h")
#include "runtime/afx/afxwin.h"
#else
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
#endif

int main(int argc, char** argv)
{
    rt::text::BindCatalogue();
    if (const auto info = rt::shell::InfoForArguments(std::vector<std::string>(argv, argv + argc))) {
        std::fputs(info->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    rt::gtk::GtkDriver driver;
    rt::SetDriver(&driver);
    return AfxWinMain(nullptr, nullptr, nullptr, 0);
}
