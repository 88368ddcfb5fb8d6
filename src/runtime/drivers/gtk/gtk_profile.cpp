// The browser profile: one web context for the process, with one persistent
// website data manager whose folders are this copy's profile and cache
// folders, or one that keeps everything in memory when the disk is too full
// to open the saved storage without loss.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/drivers/gtk/gtk_web_engine.h"
#include "runtime/shell/profile_storage.h"
#include "runtime/shell/text.h"

namespace rt::gtk {

WebProfile::~WebProfile()
{
    if (context)
        g_object_unref(context);
    if (data)
        g_object_unref(data);
}

namespace {
// Makes the folder (mode 0700) and says on stderr when the program cannot
// write into it. The two messages are the folder's own, each a whole sentence
// in the catalogue.
struct FolderMessages {
    const char* cannotMake;
    const char* notWritable;
};

bool WritableFolder(const std::string& path, FolderMessages messages)
{
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
        Report(messages.cannotMake, path.c_str(), g_strerror(errno));
        return false;
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        Report(messages.notWritable, path.c_str(), g_strerror(errno));
        return false;
    }
    return true;
}
}  // namespace

WebProfile& Profile()
{
    WebState& st = WebModuleState();
    if (!st.profile) {
        auto profile = std::make_unique<WebProfile>();
        // This copy's folders (a second copy has its own), or nothing on disk
        // when the disk is too full to open the saved storage without loss.
        const shell::ProfileStorage& storage = shell::ChooseProfileStorage();
        const std::string dataDir = storage.data.string();
        const std::string cacheDir = storage.cache.string();
        const bool dataWritable =
            !storage.temporary && WritableFolder(dataDir, {text::Tr("the profile folder %s cannot be made: %s"),
                                                           text::Tr("the profile folder %s is not writable: %s")});
        if (!storage.temporary)
            WritableFolder(cacheDir, {text::Tr("the cache folder %s cannot be made: %s"),
                                      text::Tr("the cache folder %s is not writable: %s")});
        profile->data = storage.temporary
                            ? webkit_website_data_manager_new_ephemeral()
                            : webkit_website_data_manager_new("base-data-directory", dataDir.c_str(),
                                                              "base-cache-directory", cacheDir.c_str(), nullptr);
        profile->context = webkit_web_context_new_with_website_data_manager(profile->data);
        // Whatever starts a download (a link with a download attribute, a
        // menu item, the engine itself), no file is written: it is cancelled
        // before a destination is chosen.
        g_signal_connect(profile->context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d) {
                             g_signal_connect(d, "decide-destination",
                                              G_CALLBACK(+[](WebKitDownload* dl, gchar*) -> gboolean {
                                                  webkit_download_cancel(dl);
                                                  return TRUE;
                                              }),
                                              nullptr);
                             DownloadStarted(d);
                         }),
                         nullptr);
        const std::string cookieFile = dataDir + "/cookies.sqlite";
        if (dataWritable) {
            const int fd = ::open(cookieFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                Report(text::Tr("cookies are not kept after the program ends: cannot write %s: %s"), cookieFile.c_str(),
                       g_strerror(errno));
            else
                ::close(fd);
        } else if (!storage.temporary) {
            Report(text::Tr("cookies are not kept after the program ends: the profile folder %s is not writable"),
                   dataDir.c_str());
        }
        if (!storage.temporary)
            webkit_cookie_manager_set_persistent_storage(
                webkit_website_data_manager_get_cookie_manager(profile->data), cookieFile.c_str(),
                WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        st.profile = std::move(profile);
    }
    return *st.profile;
}

}  // namespace rt::gtk
