// The engine's content processes, found among this process's children.
#include "runtime/drivers/gtk/gtk_internal.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rt::gtk {

namespace {

struct ProcStat {
    std::string name;
    int parent = 0;
    long long cpuTicks = -1;
};

// Reads /proc/<pid>/stat: the name stands in parentheses and may itself hold
// spaces or parentheses, so the fields after it are counted from the last ')'.
bool ReadStat(int pid, ProcStat* out)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!file || !std::getline(file, line))
        return false;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    out->name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long long fields[13] = {};
    rest >> state;
    for (long long& f : fields)
        rest >> f;
    if (!rest)
        return false;
    out->parent = static_cast<int>(fields[0]);      // field 4
    out->cpuTicks = fields[10] + fields[11];       // fields 14 and 15: user and system time
    return true;
}

}  // namespace

std::vector<int> WebProcessChildren()
{
    std::vector<int> out;
    const int self = static_cast<int>(getpid());
    DIR* dir = opendir("/proc");
    if (!dir)
        return out;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (!end || *end != '\0' || pid <= 0)
            continue;
        ProcStat stat;
        // The kernel keeps 15 characters of the name "WebKitWebProcess".
        if (ReadStat(static_cast<int>(pid), &stat) && stat.parent == self && stat.name.rfind("WebKitWebProces", 0) == 0)
            out.push_back(static_cast<int>(pid));
    }
    closedir(dir);
    return out;
}

long long ProcessCpuTicks(int pid)
{
    ProcStat stat;
    return ReadStat(pid, &stat) ? stat.cpuTicks : -1;
}

}  // namespace rt::gtk
