// The process's allocation functions, wrapped: every byte a thread takes from
// the heap passes through here, whether it comes from operator new, malloc
// (the boundary's strings) or an aligned allocation (the JSON reader), also
// from inside the loaded plugin. Memory mapped for a block of its own (the
// reply buffers) counts as heap too, by the size mapped: it is the same
// memory taken by another road. Only threads that asked are counted, so the
// simulator's own threads stay out. Thread starts are wrapped too, so that a
// thread the plugin starts for a search can be counted from its first step.

#include "heap_count.hpp"

#if TESSALY_COUNT_HEAP

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/types.h>

#include <cstdarg>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct HeapCount {
    bool on = false;
    std::int64_t live = 0;
    std::int64_t peak = 0;
};
thread_local HeapCount heap_count;

std::atomic<bool> g_count_new_threads{false};
std::atomic<std::size_t> g_ended{0};
std::atomic<std::int64_t> g_peak{0};

inline void counted(void* p) noexcept {
    if (p != nullptr && heap_count.on) {
        heap_count.live += static_cast<std::int64_t>(malloc_usable_size(p));
        if (heap_count.live > heap_count.peak) {
            heap_count.peak = heap_count.live;
        }
    }
}

inline void uncounted(void* p) noexcept {
    if (p != nullptr && heap_count.on) {
        heap_count.live -= static_cast<std::int64_t>(malloc_usable_size(p));
    }
}

inline void counted_bytes(std::int64_t bytes) noexcept {
    if (heap_count.on) {
        heap_count.live += bytes;
        if (heap_count.live > heap_count.peak) {
            heap_count.peak = heap_count.live;
        }
    }
}

struct Start {
    void* (*body)(void*);
    void* arg;
};

void* counted_thread(void* p) {
    const Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    heap_count = HeapCount{true, 0, 0};
    void* result = start.body(start.arg);
    const std::int64_t peak = heap_count.peak;
    heap_count.on = false;
    std::int64_t seen = g_peak.load();
    while (peak > seen && !g_peak.compare_exchange_weak(seen, peak)) {
    }
    g_ended.fetch_add(1);
    return result;
}

}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
    void* p = __libc_malloc(size);
    counted(p);
    return p;
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    void* p = __libc_calloc(count, size);
    counted(p);
    return p;
}
void* realloc(void* old, std::size_t size) noexcept {
    uncounted(old);
    void* p = __libc_realloc(old, size);
    if (p == nullptr && size != 0) {
        counted(old);  // refused: the old block is still held
    }
    counted(p);
    return p;
}
void free(void* p) noexcept {
    uncounted(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    void* p = __libc_memalign(alignment, size);
    counted(p);
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return 22;  // EINVAL
    }
    void* p = memalign(alignment, size);
    if (p == nullptr) {
        return 12;  // ENOMEM
    }
    *out = p;
    return 0;
}

// Only anonymous mappings are blocks of memory; the C library's own mappings
// (its arenas, thread stacks) do not come through here.
[[gnu::visibility("default")]] void* mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset) noexcept {
    using Map = void* (*)(void*, std::size_t, int, int, int, off_t);
    static const auto real = reinterpret_cast<Map>(::dlsym(RTLD_NEXT, "mmap"));
    void* p = real(addr, length, prot, flags, fd, offset);
    if (p != MAP_FAILED && (flags & MAP_ANONYMOUS) != 0) {
        counted_bytes(static_cast<std::int64_t>(length));
    }
    return p;
}
[[gnu::visibility("default")]] int munmap(void* addr, std::size_t length) noexcept {
    using Unmap = int (*)(void*, std::size_t);
    static const auto real = reinterpret_cast<Unmap>(::dlsym(RTLD_NEXT, "munmap"));
    const int rc = real(addr, length);
    if (rc == 0) {
        counted_bytes(-static_cast<std::int64_t>(length));
    }
    return rc;
}
[[gnu::visibility("default")]] void* mremap(void* old, std::size_t old_length, std::size_t new_length, int flags, ...) noexcept {
    using Remap = void* (*)(void*, std::size_t, std::size_t, int, ...);
    static const auto real = reinterpret_cast<Remap>(::dlsym(RTLD_NEXT, "mremap"));
    void* where = nullptr;
    if ((flags & MREMAP_FIXED) != 0) {
        va_list rest;
        va_start(rest, flags);
        where = va_arg(rest, void*);
        va_end(rest);
    }
    void* p = real(old, old_length, new_length, flags, where);
    if (p != MAP_FAILED) {
        counted_bytes(static_cast<std::int64_t>(new_length) - static_cast<std::int64_t>(old_length));
    }
    return p;
}

// Seen by the loaded plugin's threads only when exported, whatever the
// build's default visibility.
[[gnu::visibility("default")]] int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*),
                   void* arg) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (!g_count_new_threads.load()) {
        return real(thread, attr, body, arg);
    }
    auto* start = new Start{body, arg};
    const int rc = real(thread, attr, counted_thread, start);
    if (rc != 0) {
        delete start;
    }
    return rc;
}
}

namespace tessaly::bench {

void start_counting() noexcept {
    heap_count = HeapCount{true, 0, 0};
}

std::int64_t stop_counting() noexcept {
    heap_count.on = false;
    return heap_count.peak;
}

void count_new_threads(bool on) noexcept {
    g_count_new_threads.store(on);
}

std::int64_t new_threads_peak(std::size_t threads) noexcept {
    auto pause = std::chrono::microseconds(20);
    while (g_ended.load() < threads) {
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(1));
    }
    g_ended.fetch_sub(threads);
    return g_peak.exchange(0);
}

}  // namespace tessaly::bench

#else

namespace tessaly::bench {

void start_counting() noexcept {}
std::int64_t stop_counting() noexcept {
    return 0;
}
void count_new_threads(bool) noexcept {}
std::int64_t new_threads_peak(std::size_t) noexcept {
    return 0;
}

}  // namespace tessaly::bench

#endif
