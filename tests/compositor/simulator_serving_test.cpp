// How the simulator serves: one thread for every connection, none of which
// holds up another, and the faults that hang or flood a connection.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/compositor.hpp"
#include "support/compositor.hpp"
#include "sim_clients.hpp"
#include "compositor-sim/folders.hpp"

namespace tessaly::compositor {
namespace {

using namespace std::chrono_literals;
using testing::RawClient;
using testing::thread_count;
using testing::wait_for_requests;

// Connection tests start a simulator with a chosen behaviour, let raw clients keep their sockets
// open, and then check what a fresh exchange or the same socket receives. The behaviour goes in
// through the options and can be swapped later with set_behaviour, so a test first waits until the
// simulator has logged the requests meant for the old one. The folder tests at the end look at the
// file system instead: the mode of the folders made and what is left after the simulator is
// destroyed.
TEST(Simulator, OneThreadServesEveryConnection) {
    sim::Behaviour hang;
    hang.fault = sim::Fault::NeverAnswer;
    sim::Simulator s(sim::SimulatorOptions{{}, {}, hang});
    const std::size_t before = thread_count();
    ASSERT_TRUE(s.start().ok());
    const std::size_t serving = thread_count();
    // The count before was taken with the simulator already constructed, so the one extra thread
    // belongs to start().
    EXPECT_EQ(serving, before + 1);

    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 20; ++i) {
        // RawClient can be neither copied nor moved, so the vector owns pointers; its sockets stay
        // open until the test ends.
        held.push_back(std::make_unique<RawClient>(s.socket_path(), "j/clients"));
        ASSERT_TRUE(held.back()->connected());
    }
    // A client's send returns before the simulator has handled the request. Counting threads only
    // after all 20 are logged makes sure a thread per connection would show.
    wait_for_requests(s, held.size());
    EXPECT_EQ(thread_count(), serving);

    // The held connections do not hold up a new one.
    s.set_behaviour({});
    auto reply = compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json}, testing::list_options());
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    EXPECT_EQ(reply.value(), "[]");
}

TEST(Simulator, AConnectionThatWaitsOrFloodsDoesNotHoldUpOthers) {
    struct Case {
        const char* name;
        std::function<void(sim::Behaviour&)> fault;
        // The request it sends; empty: it sends nothing.
        std::string request;
    };
    const std::vector<Case> table = {
        {"SendsNothing", [](sim::Behaviour&) {}, ""},
        {"NeverAnswered", [](sim::Behaviour& b) { b.fault = sim::Fault::NeverAnswer; },
         "j/clients"},
        {"InALongLatency", [](sim::Behaviour& b) { b.latency = 60s; }, "j/clients"},
        {"InALongPause",
         [](sim::Behaviour& b) {
             b.chunk_bytes = 1;
             b.chunk_pause = 60s;
         },
         "j/clients"},
        {"FloodedButNotReading", [](sim::Behaviour& b) { b.fault = sim::Fault::Flood; },
         "j/clients"},
    };
    for (const Case& c : table) {
        sim::Behaviour stuck;
        // Three bytes, so at one byte per chunk the 60 s pause falls inside the reply.
        stuck.clients_json = "[ ]";
        c.fault(stuck);
        sim::Simulator s(sim::SimulatorOptions{{}, {}, stuck});
        ASSERT_TRUE(s.start().ok());
        // For an empty request, send returns 0, which equals the request's size, so connected() is
        // still true.
        RawClient waiting(s.socket_path(), c.request);
        ASSERT_TRUE(waiting.connected()) << c.name;
        // A client that sends nothing never adds to the log, so waiting for it would loop forever.
        // For the others the wait keeps the stuck request from being served with the quick
        // behaviour set next.
        if (!c.request.empty()) {
            wait_for_requests(s, 1);
        }

        sim::Behaviour quick;
        quick.clients_json = sim::generate_clients_json(40, 3);
        s.set_behaviour(quick);
        auto reply = compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json}, testing::list_options());
        ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error().debug();
        EXPECT_EQ(reply.value(), quick.clients_json) << c.name;
    }
}

TEST(Simulator, AFaultCanBeKeptToTheRequestsThatBeginWithAText) {
    struct Case {
        const char* name;
        sim::ConfigLanguage language;
        sim::Fault fault;
        std::string only_for;
        std::string request;
        // Empty: the connection is held without a reply.
        std::string reply;
    };
    using sim::ConfigLanguage;
    // The list and the pids are generated from the same arguments, so the pid taken here belongs
    // to a window in the list.
    const std::string list = sim::generate_clients_json(4, 8);
    const std::string pid = std::to_string(sim::generated_pids(4, 8)[1]);
    const std::vector<Case> table = {
        {"ListAnsweredWhileDispatchesHang", ConfigLanguage::Classic, sim::Fault::NeverAnswer,
         "j/dispatch ", "j/clients", list},
        {"DispatchHangs", ConfigLanguage::Classic, sim::Fault::NeverAnswer, "j/dispatch ",
         "j/dispatch focuswindow pid:" + pid, ""},
        {"DispatchAnsweredWhileTheListFloods", ConfigLanguage::Classic, sim::Fault::Flood,
         "j/clients", "j/dispatch focuswindow pid:" + pid, "ok"},
        {"ListFloods", ConfigLanguage::Classic, sim::Fault::Flood, "j/clients", "j/clients",
         list + list + list},
        {"LuaCallHangs", ConfigLanguage::Lua, sim::Fault::NeverAnswer, "j/dispatch hl.dsp.",
         "j/dispatch hl.dsp.focus({ window = \"pid:" + pid + "\" })", ""},
    };
    for (const Case& c : table) {
        sim::Behaviour b;
        b.clients_json = list;
        b.fault = c.fault;
        b.fault_only_for = c.only_for;
        b.config_language = c.language;
        sim::Simulator s(sim::SimulatorOptions{{}, {}, b});
        ASSERT_TRUE(s.start().ok());
        RawClient client(s.socket_path(), c.request);
        if (c.reply.empty()) {
            // Nothing will arrive on a held connection, so receive() would block. Stopping the
            // simulator ends the connection and lets it return an empty string; the wait before it
            // proves the request had been read.
            wait_for_requests(s, 1);
            s.stop();
        }
        // A reply that ends is followed by the end of the connection.
        const std::size_t past_the_end = c.fault == sim::Fault::Flood ? 0 : 1;
        // For a reply such as "ok" without a flood, three bytes are asked for and two come back,
        // which shows that the connection ended. A flood has no end, so only the expected length
        // is read.
        EXPECT_EQ(client.receive(c.reply.size() + past_the_end), c.reply) << c.name;
    }
}

TEST(Simulator, AFloodRepeatsTheReplyUntilTheClientCloses) {
    struct Case {
        const char* name;
        std::size_t chunk_bytes;
        std::chrono::milliseconds pause;
    };
    const std::string_view refusal = "No such window found";
    // The text is 20 bytes long: the fast case reads 157,286 whole copies and 13 bytes more, while
    // the paused one reads 500 bytes, about 72 pieces of 7 with a millisecond between them.
    for (const Case& c : {Case{"AsFastAsTheClientReads", 0, 0ms}, Case{"InPausedPieces", 7, 1ms}}) {
        sim::Behaviour flood;
        flood.fault = sim::Fault::Flood;
        flood.chunk_bytes = c.chunk_bytes;
        flood.chunk_pause = c.pause;
        sim::Simulator s(sim::SimulatorOptions{{}, {}, flood});
        ASSERT_TRUE(s.start().ok());
        // Far more than any reply, and not a whole number of them.
        const std::size_t n = c.chunk_bytes ? 500 : (3u << 20) + 5;
        std::string expected;
        while (expected.size() < n) {
            expected += refusal;
        }
        expected.resize(n);
        {
            // No window has this pid, so the flood repeats the refusal. The inner scope closes the
            // socket before the next exchange.
            RawClient client(s.socket_path(), "j/dispatch focuswindow pid:1");
            EXPECT_EQ(client.receive(n), expected) << c.name;
        }
        // Serving goes on once the flooded client has gone.
        s.set_behaviour({});
        auto reply = compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json}, testing::list_options());
        ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error().debug();
        EXPECT_EQ(reply.value(), "[]") << c.name;
    }
}

// /tmp/hypr is shared as /tmp is: a folder made private by whoever made it
// first would shut every other user's compositor out of it.
TEST(SimulatorFolders, TheSharedFolderIsOpenToEveryUserWhateverTheUmask) {
    char made[] = "/tmp/tessaly_folders_XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string hypr = std::string(made) + "/hypr";
    // With this umask a plain mkdir of 01777 would end up as 01700. The umask belongs to the whole
    // process, so it is put back before anything else is checked.
    const mode_t saved = ::umask(077);
    EXPECT_EQ(sim::detail::make_folder(hypr, 01777), 1);
    // 1 means the folder was made and 0 that it was there already; the second call must leave the
    // first mode as it is.
    EXPECT_EQ(sim::detail::make_folder(hypr, 0700), 0);
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(hypr.c_str(), &st), 0);
    // The mask drops the file type bits but keeps the sticky bit.
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    std::filesystem::remove_all(made);
}

// A runtime directory's "hypr" folder the simulator made goes with it.
TEST(SimulatorFolders, WhatTheSimulatorMadeIsRemovedAtStop) {
    char made[] = "/tmp/tessaly_folders_XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    {
        sim::Simulator s(sim::SimulatorOptions{{}, {}, {}, made});
        ASSERT_TRUE(s.start().ok());
        struct stat st {};
        ASSERT_EQ(::stat((std::string(made) + "/hypr").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // The simulator is never stopped by hand here: leaving the scope destroys it, and that must
    // remove the folder.
    EXPECT_FALSE(std::filesystem::exists(std::string(made) + "/hypr"));
    std::filesystem::remove_all(made);
}

}  // namespace
}  // namespace tessaly::compositor
