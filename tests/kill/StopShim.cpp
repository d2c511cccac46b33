// Preloaded (LD_PRELOAD) into a program under test: stops the process (SIGSTOP) just before or just
// after a chosen rename or link, so that the test kills it at exactly that moment. Chosen by
//   KORVANE_STOP_CALL  "rename" or "link"
//   KORVANE_STOP_PATH  a piece of either path of the call
//   KORVANE_STOP_WHEN  "before" or "after"
// The variables pass on to the programs it starts, so a worker's reader stops as well.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

bool chosen(const char* call, const char* from, const char* to) {
    const char* want = std::getenv("KORVANE_STOP_CALL");
    const char* piece = std::getenv("KORVANE_STOP_PATH");
    if (!want || std::strcmp(want, call) != 0 || !piece) return false;
    return (from && std::strstr(from, piece)) || (to && std::strstr(to, piece));
}

bool when(const char* moment) {
    const char* w = std::getenv("KORVANE_STOP_WHEN");
    return w && std::strcmp(w, moment) == 0;
}

template <typename Real> int around(const char* call, const char* from, const char* to, Real real) {
    const bool stop = chosen(call, from, to);
    if (stop && when("before")) std::raise(SIGSTOP);
    const int result = real(from, to);
    if (stop && when("after")) std::raise(SIGSTOP);
    return result;
}

} // namespace

extern "C" int rename(const char* from, const char* to) {
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    return around("rename", from, to, real);
}

extern "C" int link(const char* from, const char* to) {
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "link"));
    return around("link", from, to, real);
}
