#include "fuzzy/scratch.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/spare_pool.hpp"

namespace tessaly::fuzzy {

namespace {

// Assigning {} would only empty a buffer: the list form keeps its storage.
template <class Buffer>
void free_storage(Buffer& buffer) {
    Buffer().swap(buffer);
}

}  // namespace

void ScratchBuffers::release() {
    free_storage(cell_buffer);
    free_storage(open_rows);
    free_storage(folded_pattern);
    free_storage(row_lists);
    free_storage(row_list_starts);
    free_storage(wide_keys);
    free_storage(row_lists_for);
    free_storage(choice_buffer);
    free_storage(pattern_buffer);
    free_storage(first_positions);
    free_storage(narrow_choice);
    free_storage(pattern_bytes);
    free_storage(pattern_kept);
}

namespace {

template <class T>
std::size_t capacity_bytes(const std::vector<T>& buffer) {
    return buffer.capacity() * sizeof(T);
}

// A short string's characters live inside it, not on the heap.
std::size_t string_bytes(const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() : 0;
}

}  // namespace

std::size_t ScratchBuffers::held_bytes() const noexcept {
    const ScratchBuffers& set = *this;
    return capacity_bytes(set.cell_buffer) + capacity_bytes(set.open_rows) +
           capacity_bytes(set.folded_pattern) + capacity_bytes(set.row_lists) +
           capacity_bytes(set.row_list_starts) + capacity_bytes(set.wide_keys) +
           string_bytes(set.row_lists_for) + capacity_bytes(set.choice_buffer) +
           capacity_bytes(set.pattern_buffer) + capacity_bytes(set.first_positions) +
           capacity_bytes(set.narrow_choice) + capacity_bytes(set.pattern_bytes) +
           capacity_bytes(set.pattern_kept);
}

namespace {

// Sets whose scorer or thread has gone, kept for the next scorer's threads:
// each keystroke searches on a new thread with a new scorer, and would
// otherwise grow every buffer again. Few sets, none large, so what stays
// allocated is bounded.
constexpr std::size_t MOST_SPARE_SETS = 4;
constexpr std::size_t MOST_BYTES_PER_SET = std::size_t{1} << 20;

// Never destroyed: threads that outlive the process's static objects (the
// plugin's superseded workers) may still hand a set back while it exits.
SparePool<ScratchBuffers>& spare_sets() {
    static auto* const spares = new SparePool<ScratchBuffers>(MOST_SPARE_SETS);
    return *spares;
}

void give_spare(std::unique_ptr<ScratchBuffers> set) {
    spare_sets().give(std::move(set), [](const ScratchBuffers& s, auto) {
        return s.held_bytes() <= MOST_BYTES_PER_SET;
    });
}

}  // namespace

namespace detail {

struct ScratchRegistry {
    std::mutex mutex;
    bool alive = true;
    std::vector<std::unique_ptr<ScratchBuffers>> sets;

    // Hands `set` back unless the pool has already let go of every set.
    void drop(ScratchBuffers* set) {
        std::unique_ptr<ScratchBuffers> owned;
        {
            const std::lock_guard lock(mutex);
            if (!alive) {
                return;
            }
            const auto it = std::find_if(sets.begin(), sets.end(),
                                         [set](const auto& entry) { return entry.get() == set; });
            if (it == sets.end()) {
                return;
            }
            owned = std::move(*it);
            sets.erase(it);
        }
        give_spare(std::move(owned));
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
    for (std::unique_ptr<ScratchBuffers>& set : doomed) {
        give_spare(std::move(set));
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

    std::unique_ptr<ScratchBuffers> owned = spare_sets().take();
    ScratchBuffers* set = owned.get();
    entries.reserve(entries.size() + 1);
    {
        const std::lock_guard lock(registry_->mutex);
        registry_->sets.push_back(std::move(owned));
    }
    entries.push_back(ThreadEntry{id_, set, registry_});
    return *set;
}

std::size_t ScratchPool::spare_sets_now() {
    return spare_sets().count();
}

std::size_t ScratchPool::live_sets() const {
    const std::lock_guard lock(registry_->mutex);
    return registry_->sets.size();
}

}  // namespace tessaly::fuzzy
