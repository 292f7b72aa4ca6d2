// Prints the descriptors this process holds, one number a line in rising order (the listing's
// own descriptor left out): to standard output, or, when FD_LIST_TO names a file, to that file,
// which appears whole (written aside and renamed).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>

int main()
{
    std::vector<int> fds;
    DIR* dir = opendir ("/proc/self/fd");
    if (dir == nullptr)
        return 1;
    while (const dirent* e = readdir (dir))
        if (e->d_name[0] != '.' && std::atoi (e->d_name) != dirfd (dir))
            fds.push_back (std::atoi (e->d_name));
    closedir (dir);
    std::sort (fds.begin(), fds.end());

    const char* to = std::getenv ("FD_LIST_TO");
    const std::string part = to != nullptr ? std::string (to) + ".part" : std::string();
    FILE* out = to != nullptr ? std::fopen (part.c_str(), "w") : stdout;
    if (out == nullptr)
        return 1;
    for (const int fd : fds)
        std::fprintf (out, "%d\n", fd);
    if (std::fclose (out) != 0)
        return 1;
    return to != nullptr && std::rename (part.c_str(), to) != 0 ? 1 : 0;
}
