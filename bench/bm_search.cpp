// The whole window search against the in-process compositor simulator, over
// the same generated reply as BM_Exchange (bm_compositor.cpp) so their ratio
// reads off one run; the heap one search needs at its peak; and one keystroke
// through the loaded plugin, from get_matches to the poll that answers Ready.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "boundary/values.hpp"
#include "compositor-sim/simulator.hpp"
#include "host.hpp"
#include "replies.hpp"
#include "search/search.hpp"

// ---- heap accounting ----
//
// The process's allocation functions, wrapped so that a thread can count what
// it holds while it runs one search: every byte the search takes from the
// heap passes through here, whether it comes from operator new, malloc (the
// boundary's strings) or an aligned allocation (the JSON reader). Only the
// thread that asked is counted, so the simulator's own threads stay out.
// Sanitizers bring their own allocator, so there the wrappers are left out and
// the peak is not reported.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSALY_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TESSALY_COUNT_HEAP 0
#endif
#endif
#ifndef TESSALY_COUNT_HEAP
#define TESSALY_COUNT_HEAP 1
#endif

#if TESSALY_COUNT_HEAP
namespace {

struct HeapCount {
    bool on = false;
    std::int64_t live = 0;
    std::int64_t peak = 0;
};
thread_local HeapCount heap_count;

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
}
#endif

namespace {

using tessaly::host::Host;
using tessaly::host::PollState;

using tessaly::bench::clients_reply;
using tessaly::bench::Served;

std::uint64_t one_search(std::string_view typed) {
    auto rows = tessaly::search::get_matches(tessaly::boundary::make_string(typed));
    const std::uint64_t found = rows.length;
    tessaly::boundary::destroy(rows);
    return found;
}

void BM_Search(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    std::uint64_t rows = 0;
    for (auto _ : state) {
        rows = one_search("fire");
        benchmark::DoNotOptimize(rows);
    }
    if (rows == 0) {
        state.SkipWithError("the search found no rows: is the compositor reachable?");
        return;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * clients_reply(n).size()));
}
BENCHMARK(BM_Search)->Arg(30)->Arg(1000)->Arg(10000)->UseRealTime();

// The most heap the searching thread holds at once during one search, against
// the size of the reply it reads. Reported as counters; the time is incidental.
void BM_SearchPeakHeap(benchmark::State& state) {
#if TESSALY_COUNT_HEAP
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    // One search first, so lazily made process-wide state is not counted.
    (void)one_search("fire");
    std::int64_t peak = 0;
    for (auto _ : state) {
        heap_count = HeapCount{true, 0, 0};
        benchmark::DoNotOptimize(one_search("fire"));
        heap_count.on = false;
        peak = heap_count.peak;
    }
    const double reply = static_cast<double>(clients_reply(n).size());
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["reply_bytes"] = reply;
    state.counters["peak_per_reply"] = static_cast<double>(peak) / reply;
#else
    state.SkipWithError("heap accounting is off under sanitizers");
#endif
}
BENCHMARK(BM_SearchPeakHeap)->Arg(1000)->Arg(10000)->Iterations(3)->UseRealTime();

const Host* plugin() {
    static const Host* host = []() -> const Host* {
        char exe[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) {
            return nullptr;
        }
        std::string path(exe, static_cast<std::size_t>(n));
        path = path.substr(0, path.rfind('/')) + "/../lib/libtessaly.so";
        auto loaded = Host::load(path);
        return loaded ? new Host(std::move(loaded.value())) : nullptr;
    }();
    return host;
}

// What a launcher waits for after a keystroke: the job starts, the search runs
// on its worker, and polls spin until the rows are handed over (and copied
// into the host's own values).
void BM_KeystrokeToReady(benchmark::State& state) {
    const Host* host = plugin();
    if (host == nullptr) {
        state.SkipWithError("cannot load ../lib/libtessaly.so");
        return;
    }
    Served served(static_cast<std::size_t>(state.range(0)));
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::uint64_t id = host->get_matches("fire");
        tessaly::host::Poll p = host->poll(id);
        while (p.state == PollState::Pending) {
            p = host->poll(id);
        }
        if (p.state != PollState::Ready) {
            state.SkipWithError("the job was cancelled");
            return;
        }
        rows = p.rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_KeystrokeToReady)->Arg(30)->Arg(1000)->Arg(10000)->UseRealTime();

}  // namespace
