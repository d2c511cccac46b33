#include "core/StarterWatch.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace core {

std::string starterEntry() { return std::string(kStarterVariable) + "=" + std::to_string(::getpid()); }

bool followStarter() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const char* named = std::getenv(kStarterVariable);
    if (!named || !*named) return true;
    pid_t starter = 0;
    const char* end = named + std::strlen(named);
    auto [stop, ec] = std::from_chars(named, end, starter);
    if (ec != std::errc() || stop != end || starter <= 0) return true; // not a starter's entry: no one to follow
    // Asked only now: a starter that died before the request above made this process someone else's
    // child already, and no signal will come for it.
    return ::getppid() == starter;
}

} // namespace core
