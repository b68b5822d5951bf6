#include "fuzzy/scratch.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace tessaly::fuzzy {

void ScratchBuffers::release() {
    cell_buffer = {};
    choice_buffer = {};
    pattern_buffer = {};
    first_positions = {};
    last_positions = {};
    match_columns = {};
    narrow_choice = {};
}

namespace detail {

struct ScratchRegistry {
    std::mutex mutex;
    bool alive = true;
    std::vector<std::unique_ptr<ScratchBuffers>> sets;

    // Frees `set` unless the pool has already freed every set.
    void drop(ScratchBuffers* set) {
        const std::lock_guard lock(mutex);
        if (!alive) {
            return;
        }
        const auto it = std::find_if(sets.begin(), sets.end(),
                                     [set](const auto& owned) { return owned.get() == set; });
        if (it != sets.end()) {
            sets.erase(it);
        }
    }

    bool is_alive() {
        const std::lock_guard lock(mutex);
        return alive;
    }
};

}  // namespace detail

namespace {

std::atomic<std::uint64_t> next_pool_id{1};

struct ThreadEntry {
    std::uint64_t pool_id;
    ScratchBuffers* set;
    std::shared_ptr<detail::ScratchRegistry> registry;
};

// The calling thread's sets, one per pool it has used. On thread exit each set
// still owned by a live pool is handed back and freed.
struct ThreadEntries {
    std::vector<ThreadEntry> entries;

    ~ThreadEntries() {
        for (const ThreadEntry& entry : entries) {
            entry.registry->drop(entry.set);
        }
    }
};

thread_local ThreadEntries thread_entries;

}  // namespace

ScratchPool::ScratchPool()
    : id_(next_pool_id.fetch_add(1, std::memory_order_relaxed)),
      registry_(std::make_shared<detail::ScratchRegistry>()) {}

ScratchPool::~ScratchPool() {
    std::vector<std::unique_ptr<ScratchBuffers>> doomed;
    {
        const std::lock_guard lock(registry_->mutex);
        registry_->alive = false;
        doomed.swap(registry_->sets);
    }
}

ScratchBuffers& ScratchPool::local() const {
    for (const ThreadEntry& entry : thread_entries.entries) {
        if (entry.pool_id == id_) {
            return *entry.set;
        }
    }
    return first_use();
}

ScratchBuffers& ScratchPool::first_use() const {
    auto& entries = thread_entries.entries;
    // Forget pools that were destroyed since this thread last came here, so a
    // long-lived thread that goes through many scorers keeps no trail of them.
    std::erase_if(entries, [](const ThreadEntry& entry) { return !entry.registry->is_alive(); });

    auto owned = std::make_unique<ScratchBuffers>();
    ScratchBuffers* set = owned.get();
    entries.reserve(entries.size() + 1);
    {
        const std::lock_guard lock(registry_->mutex);
        registry_->sets.push_back(std::move(owned));
    }
    entries.push_back(ThreadEntry{id_, set, registry_});
    return *set;
}

std::size_t ScratchPool::live_sets() const {
    const std::lock_guard lock(registry_->mutex);
    return registry_->sets.size();
}

}  // namespace tessaly::fuzzy
