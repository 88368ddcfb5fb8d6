// The contender of the cache-clear race (bench/cache_clear.sh): empties the
// folder named on the command line with the cache cleaner's folder walk,
// both options off, the way the game window clears its cache. The folder
// itself stays. Like rm, it refuses the root folder. Exit status 0 when the
// folder could be listed, 1 when not, 2 on a wrong command line.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "game/zarvo_client_dlg.h"
#include "runtime/shell/fileapi.h"

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: clear-tree FOLDER\n");
        return 2;
    }
    char szResolved[PATH_MAX];
    if (::realpath(argv[1], szResolved) != nullptr && szResolved[0] == '/' && szResolved[1] == '\0') {
        std::fprintf(stderr, "clear-tree: refusing to empty the root folder\n");
        return 2;
    }
    // The native name is taken byte for byte: the escapes of the file API
    // carry names that are not UTF-8 through to the same folder.
    const CString strFolder(rt::files::WideName(argv[1]));
    return CZarvoClientDlg::DeleteFolderContents(strFolder, FALSE, FALSE) ? 0 : 1;
}
