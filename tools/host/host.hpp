#pragma once
// The reference launcher host: loads a plugin library, verifies it, and drives
// its five entry points the way a launcher does.
//
//   auto host = tessaly::host::Host::load("build/lib/libtessaly.so");
//   if (!host) { report(host.error()); }
//   host.value().init(config_dir);
//   auto rows = host.value().query("firefox", std::chrono::seconds(5));
//
// Loading verifies the library before anything in it runs (see verify.hpp),
// then calls init_globals and load_root_module and stores the root module in
// the header's module_slot under the slot lock. A library is never unloaded:
// its threads and the records it hands out may outlive any Host, and a second
// load of the same library reuses the root module already in its slot.
//
// Ownership follows the boundary's rules. Every string the host hands over is
// made by the host's own table (strings.hpp) and freed by the plugin through
// it; every record the plugin returns is copied into plain C++ values and then
// destroyed through the plugin's own tables, except the rows of poll_kept,
// which are read in place until their holder lets them go. The calls
// get_matches and poll (either form) must not overlap one another (the plugin's calling rule); init, info and
// select may run on any thread at any time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/records.hpp"
#include "core/result.hpp"
#include "kept_rows.hpp"
#include "row.hpp"
#include "strings.hpp"
#include "verify.hpp"

namespace tessaly::host {

struct Info {
    std::string name;
    std::string icon;
};

enum class PollState { Ready, Pending, Cancelled };

struct Poll {
    PollState state = PollState::Pending;
    std::vector<Row> rows;  // Ready only
    // The rows vector as it arrived, before the host destroyed it.
    uint64_t length = 0;
    uint64_t capacity = 0;
    uintptr_t buffer = 0;
};

// A poll whose Ready rows stay where the plugin put them (kept_rows.hpp).
struct KeptPoll {
    PollState state = PollState::Pending;
    KeptRows rows;  // Ready only
};

enum class Outcome { Close, Refresh, Copy, Stdout };

struct Selected {
    Outcome outcome = Outcome::Close;
    bool refresh = false;  // Refresh's payload
    std::string bytes;     // Copy's and Stdout's payload
};

const char* outcome_name(Outcome outcome);

class Host {
  public:
    // dlopen (RTLD_NOW | RTLD_LOCAL), verify, init_globals, load_root_module.
    static Result<Host, std::string> load(const std::string& path);

    // init with a host string holding `config_dir`; returns at once.
    void init(std::string_view config_dir) const;
    Info info() const;
    uint64_t get_matches(std::string_view text) const;
    Poll poll(uint64_t id) const;
    // poll without copying a Ready answer's rows.
    KeptPoll poll_kept(uint64_t id) const;
    // get_matches, then poll until Ready; an error for Cancelled or when
    // `timeout` passes first (the job then stays in the plugin's slot).
    Result<std::vector<Row>, std::string> query(std::string_view text,
                                                std::chrono::milliseconds timeout) const;
    // handle_selection of a Match built from host strings holding `row`.
    Result<Selected, std::string> select(const Row& row) const;

    // The raw blocks, for benchmarks and boundary tests that call the plugin
    // directly. Records obtained this way are the caller's to destroy.
    const boundary::Plugin& plugin() const { return *plugin_; }
    boundary::LibraryHeader& header() const { return *header_; }
    const HeaderSummary& summary() const { return summary_; }
    // Records from the plugin that could not be destroyed because their table
    // was missing; always 0 for a sound plugin.
    uint64_t plugin_faults() const;

  private:
    Host() = default;

    boundary::LibraryHeader* header_ = nullptr;
    const boundary::Plugin* plugin_ = nullptr;
    HeaderSummary summary_;
};

// Copies a plugin string's text; destroys it through its own table.
std::string take_string(boundary::AbiString& s);
// Copies the rows of a vector of Match, then destroys it through its own table.
std::vector<Row> take_rows(boundary::AbiVec<boundary::Match>& rows);

namespace detail {
// Counts a record from the plugin that could not be destroyed (plugin_faults).
void count_plugin_fault() noexcept;
}  // namespace detail

// The address of the host's globals handed to init_globals.
const void* host_globals();

}  // namespace tessaly::host
