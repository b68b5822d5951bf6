#pragma once
// A window list served where today's releases serve it: a simulator in a
// fresh runtime directory, and this process's signature and XDG_RUNTIME_DIR
// pointed at it, for as long as the object lives.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>

#include "compositor-sim/simulator.hpp"
#include "support/plugin_host.hpp"

namespace tessaly::host::testing_support {

class TodaysPlace {
  public:
    explicit TodaysPlace(std::string clients)
        : simulator_(options(std::move(clients), runtime_.path())) {}

    // Starts the simulator and points the plugin at it.
    ::testing::AssertionResult serve() {
        auto started = simulator_.start();
        if (!started) {
            return ::testing::AssertionFailure() << started.error();
        }
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", simulator_.signature().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        return ::testing::AssertionSuccess();
    }

  private:
    static sim::SimulatorOptions options(std::string clients, const std::string& runtime_dir) {
        sim::SimulatorOptions made;
        made.behaviour.clients_json = std::move(clients);
        made.runtime_dir = runtime_dir;
        return made;
    }

    // Made before the simulator, which serves inside it.
    ConfigDir runtime_{"tessaly-runtime"};
    sim::Simulator simulator_;
};

}  // namespace tessaly::host::testing_support
