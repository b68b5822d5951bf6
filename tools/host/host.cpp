/*
 * Drives a plugin library through its raw entry points and turns each answer into host-side
 * values. Host::load has to succeed first, since it fills in the header and module pointers that
 * the other methods go through. From then on text goes out through make_host_string, and answers
 * are copied and then destroyed through the table each record carries. Both poll forms share
 * state_of, which decides whether the rows may be touched at all, and query is built from
 * get_matches and poll.
 */
#include "host.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace tessaly::host {
namespace {

using boundary::AbiOption;
using boundary::AbiString;
using boundary::AbiVec;
using boundary::Match;

// Shared by every Host in the process, so plugin_faults() gives a total and not a figure per
// library. Relaxed order is enough because no other data is published through the counter.
std::atomic<uint64_t> g_plugin_faults{0};

struct HostGlobals {
    char name[16];
};
const HostGlobals HOST_GLOBALS{"tessaly-host"};

std::string read_text(const AbiString& s) {
    if (s.inner.length == 0 || s.inner.buffer == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(s.inner.buffer), s.inner.length);
}

// A vector without a destructor in its table is counted and left allocated: the host has no other
// means of freeing memory that came from the plugin's side.
template <class T>
void destroy_vec(AbiVec<T>& v) {
    if (v.vtable == nullptr || v.vtable->destructor == nullptr) {
        g_plugin_faults.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    v.vtable->destructor(&v);
}

AbiOption<AbiString> host_option(const std::optional<std::string>& text) {
    AbiOption<AbiString> o;
    // Zeroing first gives an absent option an all-zero payload instead of indeterminate bytes. A
    // text that is set but empty still becomes a present option, so it stays distinct from nullopt
    // across the boundary.
    std::memset(&o, 0, sizeof o);
    o.tag = boundary::OPTION_ABSENT;
    if (text) {
        o.tag = boundary::OPTION_PRESENT;
        o.payload = make_host_string(*text);
    }
    return o;
}

// Only a Ready answer carries rows to take. Cancelled, or a tag outside the
// contract: nothing to take either way.
PollState state_of(const boundary::PollResult& raw) {
    switch (raw.tag) {
        case boundary::POLL_READY:
            return PollState::Ready;
        case boundary::POLL_PENDING:
            return PollState::Pending;
        case boundary::POLL_CANCELLED:
            return PollState::Cancelled;
        default:
            g_plugin_faults.fetch_add(1, std::memory_order_relaxed);
            return PollState::Cancelled;
    }
}

}  // namespace

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::Close:
            return "Close";
        case Outcome::Refresh:
            return "Refresh";
        case Outcome::Copy:
            return "Copy";
        case Outcome::Stdout:
            return "Stdout";
    }
    return "?";
}

const void* host_globals() {
    return &HOST_GLOBALS;
}

std::string take_string(AbiString& s) {
    std::string text = read_text(s);
    destroy_vec(s.inner);
    return text;
}

std::vector<Row> take_rows(AbiVec<Match>& rows) {
    // Takes the vector over and leaves `rows` empty. Its destructor runs the plugin's table on
    // return, after the copies in `out` are complete, so no copy reads freed memory.
    const KeptRows kept(rows);
    std::vector<Row> out;
    out.reserve(kept.size());
    for (const RowView& row : kept.rows()) {
        out.push_back(row.copy());
    }
    return out;
}

namespace detail {
void count_plugin_fault() noexcept {
    g_plugin_faults.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

Result<Host, std::string> Host::load(const std::string& path) {
    // The handle is never closed: see host.hpp.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror's text begins with the file it was given; the path is said once.
        const char* said = ::dlerror();
        std::string_view why = said != nullptr ? said : "unknown error";
        if (why.starts_with(path + ": ")) {
            // The extra 2 drops the colon and the space: for the path "a.so", the text "a.so: not
            // found" becomes "not found".
            why.remove_prefix(path.size() + 2);
        }
        return Err{"cannot load " + path + ": " + std::string(why)};
    }
    auto* header = static_cast<boundary::LibraryHeader*>(::dlsym(handle, boundary::HEADER_SYMBOL));
    if (header == nullptr) {
        return Err{path + " does not export " + boundary::HEADER_SYMBOL};
    }
    auto summary = verify_header(*header);
    if (!summary) {
        return Err{path + " refused: " + summary.error()};
    }

    header->init_globals(host_globals());

    boundary::ModuleSlot& slot = header->module_slot;
    const boundary::SlotLockTable* locks = slot.lock_table;
    // Held across load_root_module, so that two loads of one library going through this lock
    // cannot both find the slot empty and run it twice. The error path below has to unlock by hand
    // before it returns.
    locks->lock(&slot.lock);
    const auto* module = static_cast<const boundary::Plugin*>(slot.module);
    if (module == nullptr) {
        boundary::ModuleLoadResult loaded = header->load_root_module();
        if (loaded.tag != boundary::LOAD_SUCCESS) {
            locks->unlock(&slot.lock);
            if (loaded.tag == boundary::LOAD_FAILURE) {
                return Err{path + ": load_root_module failed with error kind " +
                           std::to_string(loaded.payload.error.kind)};
            }
            return Err{path + ": load_root_module answered tag " + std::to_string(loaded.tag)};
        }
        module = loaded.payload.root;
        // A null root is not stored, so the slot stays empty and a later load calls
        // load_root_module again.
        if (module != nullptr) {
            slot.module = module;
        }
    }
    locks->unlock(&slot.lock);

    if (module == nullptr) {
        return Err{path + ": load_root_module returned a null PluginRef"};
    }
    // 31 masks the five lowest bits, and all of them must be set: 15 gives 15 and is refused,
    // while 63 gives 31 and passes, so higher bits do not matter. The mask is tested before the
    // entry pointers are read.
    if ((module->head.accessible_fields & 31) != 31 || module->init == nullptr ||
        module->info == nullptr || module->get_matches == nullptr ||
        module->poll_matches == nullptr || module->handle_selection == nullptr) {
        return Err{path + ": root module `Plugin` lacks one of its five entry points"};
    }
    // The block must name the description the verifier checked.
    const void* layout = module->head.layout;
    if (layout != summary.value().plugin_layout && layout != header->layout_check.description) {
        return Err{path +
                   ": root module `Plugin` names a layout description other than the "
                   "one checked through layout_check"};
    }

    Host host;
    host.header_ = header;
    host.plugin_ = module;
    host.summary_ = std::move(summary.value());
    return host;
}

void Host::init(std::string_view config_dir) const {
    plugin_->init(make_host_string(config_dir));
}

Info Host::info() const {
    boundary::PluginInfo raw = plugin_->info();
    Info info;
    info.name = take_string(raw.name);
    info.icon = take_string(raw.icon);
    return info;
}

uint64_t Host::get_matches(std::string_view text) const {
    return plugin_->get_matches(make_host_string(text));
}

Poll Host::poll(uint64_t id) const {
    boundary::PollResult raw = plugin_->poll_matches(id);
    Poll poll;
    poll.state = state_of(raw);
    if (poll.state == PollState::Ready) {
        // The raw figures must be noted before take_rows, which resets raw.rows to an empty
        // vector.
        poll.length = raw.rows.length;
        poll.capacity = raw.rows.capacity;
        poll.buffer = reinterpret_cast<uintptr_t>(raw.rows.buffer);
        poll.rows = take_rows(raw.rows);
    }
    return poll;
}

KeptPoll Host::poll_kept(uint64_t id) const {
    boundary::PollResult raw = plugin_->poll_matches(id);
    KeptPoll poll;
    poll.state = state_of(raw);
    if (poll.state == PollState::Ready) {
        poll.rows = KeptRows(raw.rows);
    }
    return poll;
}

Result<std::vector<Row>, std::string> Host::query(std::string_view text,
                                                  std::chrono::milliseconds timeout) const {
    // Taken before the search starts, so time spent inside get_matches counts against the timeout.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    uint64_t id = get_matches(text);
    // Poll the way a launcher's frame loop does: often at first, then
    // backing off to a millisecond so a slow search costs no core.
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        Poll p = poll(id);
        if (p.state == PollState::Ready) {
            return std::move(p.rows);
        }
        if (p.state == PollState::Cancelled) {
            return Err{"job " + std::to_string(id) + " was cancelled"};
        }
        // Tested after the poll, so even a zero timeout gets one chance at a ready answer.
        if (std::chrono::steady_clock::now() >= deadline) {
            return Err{"no rows within " + std::to_string(timeout.count()) + " ms"};
        }
        std::this_thread::sleep_for(pause);
        // Doubles from 20 through 40, 80, 160, 320 and 640 microseconds; the next value, 1280, is
        // capped at 1000.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(1));
    }
}

Result<Selected, std::string> Host::select(const Row& row) const {
    Match m;
    std::memset(&m, 0, sizeof m);
    m.title = make_host_string(row.title);
    m.description = host_option(row.description);
    m.use_pango = row.use_pango;
    m.icon = host_option(row.icon);
    // The tag alone tells an id of 0 from no id, as both leave 0 in the payload.
    m.id.tag = row.id ? boundary::OPTION_PRESENT : boundary::OPTION_ABSENT;
    m.id.payload = row.id.value_or(0);

    boundary::HandleResult raw = plugin_->handle_selection(m);
    Selected s;
    switch (raw.tag) {
        case boundary::HANDLE_CLOSE:
            s.outcome = Outcome::Close;
            break;
        case boundary::HANDLE_REFRESH:
            s.outcome = Outcome::Refresh;
            s.refresh = raw.payload.refresh;
            break;
        case boundary::HANDLE_COPY:
        case boundary::HANDLE_STDOUT: {
            s.outcome = raw.tag == boundary::HANDLE_COPY ? Outcome::Copy : Outcome::Stdout;
            AbiVec<uint8_t>& bytes = raw.payload.bytes;
            // A null buffer or a length above the capacity leaves s.bytes empty, yet the vector
            // still goes to its own destructor afterwards.
            if (bytes.buffer != nullptr && bytes.length <= bytes.capacity) {
                s.bytes.assign(reinterpret_cast<const char*>(bytes.buffer), bytes.length);
            }
            destroy_vec(bytes);
            break;
        }
        default:
            // With an unknown tag there is no telling which payload member is in use, so none is
            // read or destroyed.
            return Err{"handle_selection answered tag " + std::to_string(raw.tag)};
    }
    return s;
}

uint64_t Host::plugin_faults() const {
    return g_plugin_faults.load(std::memory_order_relaxed);
}

}  // namespace tessaly::host
