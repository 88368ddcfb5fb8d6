// Entry point of the program: the gtk driver under the framework's start-up.
#include "runtime/drivers/gtk/gtk_driver.h"

#if __has_include("runtime/afx/afxwin.h")
#include "runtime/afx/afxwin.h"
#else
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
#endif

int main()
{
    rt::gtk::GtkDriver driver;
    rt::SetDriver(&driver);
    return AfxWinMain(nullptr, nullptr, nullptr, 0);
}
