// The replay's heap counter, for builds without AddressSanitizer (whose allocator tells the judge
// itself). The executable defines glibc's allocation functions, which every library it loads then
// calls, gumbo's parse and Qt's containers alike; each hands the request to glibc's own allocator
// and tells the judge the block's usable size as it is given out and taken back. Every block is
// still glibc's, so a block freed here that was allocated before counting began only makes the
// figure smaller, never wrong in the other direction.
#include "FuzzTarget.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_REPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_REPLAY_ASAN 1
#endif
#endif

#ifndef KORVANE_REPLAY_ASAN

#include <cerrno>
#include <cstddef>
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* p);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

void* given(void* p) {
    if (p) fuzzing::heap::grew(malloc_usable_size(p));
    return p;
}

void takenBack(void* p) {
    if (p) fuzzing::heap::shrank(malloc_usable_size(p));
}

// glibc gives the top of its heap back to the system whenever a free leaves enough there, and
// maps large blocks one by one; a replay that frees and allocates the same sizes again would then
// pay for page faults tenfold in one order of inputs and not in another. Kept, its cost is the
// parse's own, the same at every measurement.
const bool g_counting = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    fuzzing::heap::counting();
    return true;
}();

} // namespace

extern "C" {

void* malloc(size_t size) noexcept { return given(__libc_malloc(size)); }

void free(void* p) noexcept {
    takenBack(p);
    __libc_free(p);
}

void* calloc(size_t count, size_t size) noexcept { return given(__libc_calloc(count, size)); }

void* realloc(void* p, size_t size) noexcept {
    // The old block's size is read before glibc may give it away; a failed realloc keeps it.
    const size_t before = p ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, size);
    if (q || size == 0) {
        fuzzing::heap::shrank(before);
        given(q);
    }
    return q;
}

void* reallocarray(void* p, size_t count, size_t size) noexcept {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, total);
}

void* memalign(size_t alignment, size_t size) noexcept { return given(__libc_memalign(alignment, size)); }

void* aligned_alloc(size_t alignment, size_t size) noexcept { return given(__libc_memalign(alignment, size)); }

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = given(p);
    return 0;
}

void* valloc(size_t size) noexcept { return given(__libc_valloc(size)); }

void* pvalloc(size_t size) noexcept { return given(__libc_pvalloc(size)); }

} // extern "C"

#endif
