#pragma once
// tessaly-sim (beside the benchmark binary) run as a process of its own,
// serving clients_reply(n): a compositor whose memory and threads are not
// the benchmark's.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "replies.hpp"

namespace tessaly::bench {

// tessaly-sim serving clients_reply(n) from a file, stopped with this.
struct SimulatorProcess {
    explicit SimulatorProcess(std::size_t n) {
        const std::string binary =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tessaly-sim";
        const std::string signature =
            "bench-sim-process-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        clients = "/tmp/" + signature + ".json";
        std::ofstream(clients, std::ios::binary) << clients_reply(n);
        int out[2];
        if (::pipe(out) != 0) {
            failure = "cannot make a pipe";
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(binary.c_str(), binary.c_str(), "--signature", signature.c_str(), "--clients",
                    clients.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // It serves once it has said its signature.
        FILE* said = ::fdopen(out[0], "r");
        char line[256] = {};
        if (pid < 0 || said == nullptr || std::fgets(line, sizeof line, said) == nullptr) {
            failure = "the simulator " + binary + " did not start";
        }
        if (said != nullptr) {
            std::fclose(said);
        }
        path = "/tmp/hypr/" + signature + "/.socket.sock";
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", signature.c_str(), 1);
    }
    ~SimulatorProcess() {
        ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove(clients, ignored);
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    pid_t pid = -1;
    std::string clients;
    std::string path;
    std::string failure;
};

// The simulator process for the benchmark's first argument, or null with the
// benchmark failed.
inline std::unique_ptr<SimulatorProcess> simulator_for(benchmark::State& state) {
    auto sim = std::make_unique<SimulatorProcess>(static_cast<std::size_t>(state.range(0)));
    if (!sim->failure.empty()) {
        state.SkipWithError(sim->failure.c_str());
        return nullptr;
    }
    return sim;
}

}  // namespace tessaly::bench
