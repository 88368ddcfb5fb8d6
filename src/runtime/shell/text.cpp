/*
 * Looks up and formats the program's texts through gettext: BindCatalogue ties the domain named by
 * kProgram.executable to a folder, Tr looks up in that same domain, and Format fills in the
 * result.
 */
#include "runtime/shell/text.h"

#include <glib.h>
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <filesystem>
#include <system_error>

#include "runtime/shell/program.h"

namespace rt::text {

namespace {

std::filesystem::path ExecutableDir()
{
    std::error_code error;
    // The link gives the running executable's own path, whatever the working directory; a failed
    // read yields an empty path instead of an exception.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace

void BindCatalogue()
{
    // Without this the process stays in the "C" locale, where gettext translates nothing.
    std::setlocale(LC_ALL, "");
    const std::filesystem::path dir = ExecutableDir();
    if (dir.empty())
        return;
    std::error_code error;
    std::filesystem::path catalogues = dir / "locale";
    // With no such folder, /usr/bin leads to /usr/share/locale.
    if (!std::filesystem::is_directory(catalogues, error))
        catalogues = dir.parent_path() / "share" / "locale";
    bindtextdomain(shell::kProgram.executable, catalogues.c_str());
    // Lookups return UTF-8 even when the locale uses another character set.
    bind_textdomain_codeset(shell::kProgram.executable, "UTF-8");
}

// The result belongs to gettext or is `english` itself, so callers must not free or change it.
const char* Tr(const char* english) { return dgettext(shell::kProgram.executable, english); }

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // GLib allocates a buffer of the needed length, so long texts are not cut; it is copied and
    // then freed with g_free.
    gchar* text = g_strdup_vprintf(format, args);
    va_end(args);
    std::string out = text;
    g_free(text);
    return out;
}

}  // namespace rt::text
