/*
 * Takes a single read of a statm file and scales one of its first two page counts to bytes, with
 * every failure ending as 0.
 */
#include "decoder/ProcessMemory.h"

#ifndef _WIN32
 #include <cstdio>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace grivo::decoder
{
std::uint64_t processMemory (const std::string& statmPath, int field)
{
#ifndef _WIN32
    if (field < 0 || field > 1)
        return 0;
    const int fd = open (statmPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    // One byte stays free for the terminator that sscanf needs.
    const auto n = read (fd, text, sizeof (text) - 1);
    close (fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    unsigned long long pages[2] = { 0, 0 };
    if (std::sscanf (text, "%llu %llu", &pages[0], &pages[1]) != 2)
        return 0;
    // The counts are in pages: 300 pages of 4096 bytes give 1228800.
    return pages[field] * (std::uint64_t) sysconf (_SC_PAGESIZE);
#else
    (void) statmPath;
    (void) field;
    return 0;
#endif
}
} // namespace grivo::decoder
