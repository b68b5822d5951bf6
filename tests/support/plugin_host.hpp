#pragma once
// Shared helpers of the tests that load real plugin libraries through the
// reference host. Library paths come from the build as compile definitions.

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "host.hpp"
#include "strings.hpp"

namespace tessaly::host::testing_support {

// A fresh, empty configuration directory under /tmp, removed with everything
// in it when the test is done.
class ConfigDir {
  public:
    explicit ConfigDir(const std::string& name) : path_("/tmp/" + name + "-XXXXXX") {
        if (::mkdtemp(path_.data()) == nullptr) {
            ADD_FAILURE() << "cannot create " << path_;
        }
    }
    ~ConfigDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ConfigDir(const ConfigDir&) = delete;
    ConfigDir& operator=(const ConfigDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Loads a library once per process; a refused load fails the calling test.
// The path is a plain C string: a std::string made for the call would be a
// temporary, and GCC 14 and later take the reference returned beside it for
// one into that temporary (-Wdangling-reference).
inline const Host& loaded(const char* path) {
    static std::map<std::string, Host>* hosts = new std::map<std::string, Host>;
    auto it = hosts->find(path);
    if (it == hosts->end()) {
        auto host = Host::load(path);
        if (!host) {
            ADD_FAILURE() << host.error();
            std::abort();
        }
        it = hosts->emplace(path, std::move(host.value())).first;
    }
    return it->second;
}

// Strings handed to a running job come back when the job ends, so the ledger
// is read until it settles or the deadline passes.
inline StringAccount settled_account(
    uint64_t live_wanted, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    StringAccount a = host_string_account();
    while (a.live() != live_wanted && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        a = host_string_account();
    }
    return a;
}

// Polls `id` until it leaves Pending or the deadline passes.
inline Poll poll_until_settled(const Host& host, uint64_t id,
                               std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    Poll p = host.poll(id);
    while (p.state == PollState::Pending && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        p = host.poll(id);
    }
    return p;
}

// Threads of this process now, as /proc lists them.
inline size_t thread_count() {
    size_t n = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(tasks)) {
            n += entry->d_name[0] != '.';
        }
        ::closedir(tasks);
    }
    return n;
}

inline const char* state_name(PollState s) {
    switch (s) {
        case PollState::Ready:
            return "Ready";
        case PollState::Pending:
            return "Pending";
        case PollState::Cancelled:
            return "Cancelled";
    }
    return "?";
}

// The row the test bodies make for index i of "rows:N".
inline Row body_row(uint64_t i) {
    return Row{"row " + std::to_string(i), "desc " + std::to_string(i), false, "icon", i};
}

}  // namespace tessaly::host::testing_support
