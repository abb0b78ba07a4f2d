#include "app/resourcelimits.h"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Measured under Xvfb with the bench, a trace, a line record and a panel at work: 18
// descriptors open, and at most 460 MiB of address space on a two-core machine, of which much
// is malloc arenas reserved but unused; the windows ran down to 150 MiB, and at 120 MiB Qt could
// not start the thread that a paint waits for. Qt starts one such thread per processor, each
// with its stack, so the need grows with them.
constexpr rlim_t DescriptorsNeeded = 64;
constexpr rlim_t MiB = 1024 * 1024;
constexpr rlim_t AddressSpaceBase = 512 * MiB;
constexpr rlim_t AddressSpacePerProcessor = 8 * MiB;

rlim_t addressSpaceNeeded()
{
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    return AddressSpaceBase + AddressSpacePerProcessor * rlim_t(std::max(processors, 1L));
}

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
    if (const rlim_t needed = addressSpaceNeeded(); !raise(RLIMIT_AS, needed, hard))
        return "the limit on address space (RLIMIT_AS, ulimit -v) is " + std::to_string(hard / 1024)
               + " KiB; the windows need at least " + std::to_string(needed / 1024) + " KiB";
    return {};
}
