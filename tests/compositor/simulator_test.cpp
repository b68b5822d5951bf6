// The simulator itself: what other tests, the demo and the benchmarks rely on.

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "compositor/compositor.hpp"
#include "support/compositor.hpp"

namespace tessaly::compositor {
namespace {

using namespace std::chrono_literals;

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

TEST(Simulator, StopReleasesAHangingConnectionAndRemovesTheDirectory) {
    sim::Behaviour b;
    b.fault = sim::Fault::NeverAnswer;
    auto s = std::make_unique<sim::Simulator>(sim::SimulatorOptions{{}, {}, b});
    ASSERT_TRUE(s->start().ok());
    const std::string dir = s->directory();
    EXPECT_TRUE(exists(s->socket_path()));

    // The client waits with the default bound of 5 s; stopping must not.
    std::atomic<bool> answered{false};
    std::thread client([&, path = s->socket_path()] {
        auto reply = compositor_exchange(path, {"clients", RequestFlag::Json});
        answered = true;
        EXPECT_TRUE(reply.ok() && reply.value().empty());
    });
    while (s->requests().empty()) {
        std::this_thread::sleep_for(1ms);
    }
    const auto began = std::chrono::steady_clock::now();
    s.reset();
    client.join();
    EXPECT_TRUE(answered);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 4s);
    EXPECT_FALSE(exists(dir));
}

TEST(Simulator, SignaturesAreFreshAndASignatureInUseIsRefused) {
    sim::Simulator a;
    sim::Simulator b;
    EXPECT_NE(a.signature(), b.signature());
    ASSERT_TRUE(a.start().ok());
    sim::Simulator twin(sim::SimulatorOptions{a.signature(), {}, {}});
    EXPECT_FALSE(twin.start().ok());
    // The refused twin must leave the running one alone.
    twin.stop();
    EXPECT_TRUE(exists(a.socket_path()));
}

TEST(Simulator, LogsEveryRequestAsOneLine) {
    char dir[] = "/tmp/tessaly_simlog_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/requests.log";
    {
        sim::Simulator s(sim::SimulatorOptions{{}, log, {}});
        ASSERT_TRUE(s.start().ok());
        (void)compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json}).ok();
        (void)compositor_exchange(s.socket_path(), {"two\nlines\\", RequestFlag::Plain}).ok();
        EXPECT_EQ(s.requests(), (std::vector<std::string>{"j/clients", "/two\nlines\\"}));
    }
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "j/clients\n/two\\nlines\\\\\n");
    ::unlink(log.c_str());
    ::rmdir(dir);
}

TEST(Simulator, AnswersByRequest) {
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(5, 4);
    sim::Simulator s(sim::SimulatorOptions{{}, {}, b});
    ASSERT_TRUE(s.start().ok());
    const std::string listed = std::to_string(sim::generated_pids(5, 4)[2]);
    const std::vector<std::pair<std::string, std::string>> table = {
        {"clients", b.clients_json},
        {"dispatch focuswindow pid:" + listed, "ok"},
        {"dispatch focuswindow pid:" + listed + " ", "No such window found"},
        {"dispatch focuswindow pid:1", "No such window found"},
        {"dispatch focuswindow address:0x1", "No such window found"},
        {"monitors", "unknown request"},
    };
    for (const auto& [text, answer] : table) {
        auto reply = compositor_exchange(s.socket_path(), {text, RequestFlag::Json});
        ASSERT_TRUE(reply.ok()) << reply.error().debug();
        EXPECT_EQ(reply.value(), answer) << text;
    }
}

TEST(Simulator, GeneratedListsLookLikeTheCompositorsOwn) {
    const std::string json = sim::generate_clients_json(300, 11);
    EXPECT_EQ(json, sim::generate_clients_json(300, 11));
    EXPECT_EQ(json.rfind("[{\n    \"address\": \"0x", 0), 0u);
    EXPECT_NE(json.find("\n    \"workspace\": {\n        \"id\": "), std::string::npos);
    EXPECT_NE(json.find("\n},{\n"), std::string::npos);
    EXPECT_NE(json.find("Mozilla Firefox"), std::string::npos);
    EXPECT_TRUE(std::any_of(json.begin(), json.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    auto pids = sim::generated_pids(300, 11);
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(std::adjacent_find(pids.begin(), pids.end()), pids.end());
    EXPECT_EQ(sim::generate_clients_json(0, 1), "[]");
}

TEST(Simulator, PaddedRepliesFillWholeReceiveBlocks) {
    for (std::size_t blocks : {1u, 2u, 5u}) {
        auto padded = sim::pad_to_blocks(sim::generate_clients_json(3, 1), blocks);
        ASSERT_TRUE(padded.has_value());
        EXPECT_EQ(padded->size(), blocks * RECEIVE_BYTES);
        EXPECT_TRUE(parse_window_list(*padded).ok());
    }
    EXPECT_FALSE(sim::pad_to_blocks(std::string(8193, ' '), 1).has_value());
}

}  // namespace
}  // namespace tessaly::compositor
