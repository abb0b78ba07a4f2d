#include "resourcelimits.h"

#include <sys/resource.h>

namespace {

// Measured under Xvfb with the bench, a trace, a line record and every panel opened in turn:
// at most 26 descriptors open, and 610 MiB of address space on a two-core machine. Qt starts a
// thread per core for smooth image scaling, each with its stack and its own malloc arena.
constexpr rlim_t DescriptorsNeeded = 64;
constexpr rlim_t MiB = 1024 * 1024;
constexpr rlim_t AddressSpaceNeeded = 1024 * MiB;

// Raises the soft limit to the hard one; false if the hard one is below `needed`.
bool raise(int resource, rlim_t needed, rlim_t &hard)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0)
        return true;
    hard = limit.rlim_max;
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(resource, &limit);
    }
    return limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed;
}

} // namespace

std::string raiseLimitsForWindows()
{
    rlim_t hard = 0;
    if (!raise(RLIMIT_NOFILE, DescriptorsNeeded, hard))
        return "the limit on open files (RLIMIT_NOFILE, ulimit -n) is " + std::to_string(hard)
               + "; the windows need at least " + std::to_string(DescriptorsNeeded);
    if (!raise(RLIMIT_AS, AddressSpaceNeeded, hard))
        return "the limit on address space (RLIMIT_AS, ulimit -v) is " + std::to_string(hard / 1024)
               + " KiB; the windows need at least " + std::to_string(AddressSpaceNeeded / 1024) + " KiB";
    return {};
}
