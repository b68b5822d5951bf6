// The simulator itself: what other tests, the demo and the benchmarks rely on.

#include <simdjson.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "compositor/compositor.hpp"
#include "sim_clients.hpp"
#include "support/compositor.hpp"

namespace tessaly::compositor {
namespace {

using namespace std::chrono_literals;
using testing::exists;
using testing::TempDir;

// The tests drive a simulator through its public calls and compare exact reply bytes, the request
// log and the files it leaves. Most exchanges go through compositor_exchange, which sends one
// request and returns the whole reply. Window lists come from generate_clients_json, and
// generated_pids called with the same two arguments gives the pids in that list, so a test can ask
// for a window it knows is listed. Inner scopes matter: they destroy the simulator before its log
// or directories are inspected.
TEST(Simulator, StopReleasesAHangingConnectionAndRemovesTheDirectory) {
    sim::Behaviour b;
    b.fault = sim::Fault::NeverAnswer;
    // Held by pointer so that the test can destroy it at a chosen moment, while the client is
    // still waiting.
    auto s = std::make_unique<sim::Simulator>(sim::SimulatorOptions{{}, {}, b});
    ASSERT_TRUE(s->start().ok());
    const std::string dir = s->directory();
    EXPECT_TRUE(exists(s->socket_path()));

    // The client waits with the default bound of 5 s; stopping must not.
    std::atomic<bool> answered{false};
    // The path is copied into the thread because the simulator is destroyed while the thread may
    // still be running.
    std::thread client([&, path = s->socket_path()] {
        auto reply = compositor_exchange(path, {"clients", RequestFlag::Json}, testing::list_options());
        answered = true;
        // A connection closed without any bytes counts as a successful, empty reply.
        EXPECT_TRUE(reply.ok() && reply.value().empty());
    });
    // Destroying the simulator earlier could meet a client that has not yet connected, and nothing
    // would be hanging.
    while (s->requests().empty()) {
        std::this_thread::sleep_for(1ms);
    }
    const auto began = std::chrono::steady_clock::now();
    s.reset();
    client.join();
    EXPECT_TRUE(answered);
    // The limit is below the client's own bound of 5 s, so a client that merely timed out would
    // fail here. The clock is read after join, which makes the client's return part of the time
    // measured.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 4s);
    EXPECT_FALSE(exists(dir));
}

TEST(Simulator, SignaturesAreFreshAndASignatureInUseIsRefused) {
    sim::Simulator a;
    sim::Simulator b;
    // Signatures exist from construction; neither simulator has been started yet.
    EXPECT_NE(a.signature(), b.signature());
    ASSERT_TRUE(a.start().ok());
    // The twin is given the running simulator's signature, so both would serve at the same path.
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
        (void)compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json}, testing::list_options()).ok();
        (void)compositor_exchange(s.socket_path(), {"two\nlines\\", RequestFlag::Plain}, testing::list_options()).ok();
        // The kept requests are the raw bytes as sent: the Json flag puts "j/" in front and the
        // Plain flag only "/".
        EXPECT_EQ(s.requests(), (std::vector<std::string>{"j/clients", "/two\nlines\\"}));
    }
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In the log a newline inside a request becomes a backslash and an n, and a backslash is
    // doubled. The second request holds one of each and still takes one line, and a literal
    // backslash before an n cannot be mistaken for a newline.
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
    // A pid must match to the last character: the same listed pid with a blank after it is
    // refused.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"clients", b.clients_json},
        {"dispatch focuswindow pid:" + listed, "ok"},
        {"dispatch focuswindow pid:" + listed + " ", "No such window found"},
        {"dispatch focuswindow pid:1", "No such window found"},
        {"dispatch focuswindow address:0x1", "No such window found"},
        {"monitors", "unknown request"},
    };
    for (const auto& [text, answer] : table) {
        auto reply = compositor_exchange(s.socket_path(), {text, RequestFlag::Json}, testing::list_options());
        ASSERT_TRUE(reply.ok()) << reply.error().debug();
        EXPECT_EQ(reply.value(), answer) << text;
    }
}

// The address of window `i` as `json` lists it.
std::string address_of(const std::string& json, std::size_t i) {
    simdjson::dom::parser parser;
    std::string_view address;
    // simdjson passes an error along the chain, so a parse failure, an index past the end or a
    // missing key all show up in this one check.
    EXPECT_EQ(parser.parse(json).at(i)["address"].get(address), simdjson::SUCCESS);
    // The view points into the parser's own buffer, which goes away on return, so the text is
    // copied.
    return std::string(address);
}

struct Asked {
    const char* name;
    std::string request;
    std::string reply;
};

void expect_replies(sim::Simulator& s, const std::vector<Asked>& table) {
    for (const Asked& a : table) {
        auto reply = compositor_exchange(s.socket_path(), {a.request, RequestFlag::Json}, testing::list_options());
        // ASSERT leaves only this helper: the remaining rows are skipped, but the calling test
        // goes on.
        ASSERT_TRUE(reply.ok()) << a.name << ": " << reply.error().debug();
        EXPECT_EQ(reply.value(), a.reply) << a.name << ": j/" << a.request;
    }
}

TEST(Simulator, ClassicDispatchesFocusAListedWindowByAddressOrPid) {
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(8, 6);
    sim::Simulator s(sim::SimulatorOptions{{}, {}, b});
    ASSERT_TRUE(s.start().ok());
    const std::string listed = address_of(b.clients_json, 6);
    std::string upper = listed;
    // The first two characters are passed over so that the "0x" prefix stays in lower case; only
    // the digits are changed.
    std::transform(upper.begin() + 2, upper.end(), upper.begin() + 2, ::toupper);
    const std::string refusal = "No such window found";
    const std::string shared_pid = std::to_string(sim::generated_pids(8, 6)[2]);
    // Addresses are compared by value and not as text, so extra zeros and capital digits still
    // find the window, but the "0x" prefix and at least one digit are required. A Lua call is no
    // known request under the classic configuration.
    expect_replies(
        s, {
               {"Listed", "dispatch focuswindow address:" + listed, "ok"},
               {"LeadingZeros", "dispatch focuswindow address:0x000" + listed.substr(2), "ok"},
               {"CapitalHexDigits", "dispatch focuswindow address:" + upper, "ok"},
               {"NotListed", "dispatch focuswindow address:0x1", refusal},
               {"NoDigits", "dispatch focuswindow address:0x", refusal},
               {"NoPrefix", "dispatch focuswindow address:" + listed.substr(2), refusal},
               {"NotHex", "dispatch focuswindow address:0xzz", refusal},
               {"TrailingBlank", "dispatch focuswindow address:" + listed + " ", refusal},
               {"SharedPid", "dispatch focuswindow pid:" + shared_pid, "ok"},
               {"LuaCall", "dispatch hl.dsp.focus({ window = \"pid:" + shared_pid + "\" })",
                "unknown request"},
           });
}

TEST(Simulator, AnswersDispatchesAsALuaConfigurationDoes) {
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(8, 7);
    b.config_language = sim::ConfigLanguage::Lua;
    sim::Simulator s(sim::SimulatorOptions{{}, {}, b});
    ASSERT_TRUE(s.start().ok());
    const std::string pid = std::to_string(sim::generated_pids(8, 7)[5]);
    const std::string address = address_of(b.clients_json, 5);
    const std::string not_found = "hl.focus: window not found";
    auto focus = [](const std::string& selector) {
        return "dispatch hl.dsp.focus({ window = \"" + selector + "\" })";
    };
    // Unlike the classic refusal, a missing window is reported in the words of hl.focus, and so is
    // a selector that is neither pid nor address. Only dispatches change with the language; the
    // window list and unknown requests are answered as before.
    expect_replies(
        s, {
               {"ListedPid", focus("pid:" + pid), "ok"},
               {"ListedAddress", focus("address:" + address), "ok"},
               {"UnlistedPid", focus("pid:1"), not_found},
               {"UnlistedAddress", focus("address:0x1"), not_found},
               {"OtherSelector", focus("title:Steam"), not_found},
               {"LuaSpacingAndQuotes", "dispatch hl.dsp.focus({window='pid:" + pid + "'})", "ok"},
               {"WindowListUnaffected", "clients", b.clients_json},
               {"NotADispatch", "monitors", "unknown request"},
           });

    // A classic dispatch text is a Lua syntax error: one error line, a blank
    // line, then the compositor's note.
    const std::string note =
        " → Note: dispatch in lua is a shorthand for hl.dispatch(...), your syntax might need "
        "to be updated.";
    // The braced list needs a single element type, so the last text is made a std::string
    // explicitly.
    for (const std::string& classic :
         {"focuswindow pid:" + pid, "focuswindow address:" + address, std::string("exec kitty")}) {
        auto reply =
            compositor_exchange(s.socket_path(), {"dispatch " + classic, RequestFlag::Json}, testing::list_options());
        ASSERT_TRUE(reply.ok()) << reply.error().debug();
        const std::string& text = reply.value();
        const std::size_t blank = text.find("\n\n");
        ASSERT_NE(blank, std::string::npos) << text;
        EXPECT_GT(blank, 0u) << text;
        // If the first newline is also the start of the blank line, no newline comes earlier and
        // the error takes exactly one line.
        EXPECT_EQ(text.find('\n'), blank) << "the error is one line: " << text;
        EXPECT_EQ(text.substr(blank + 2), note) << text;
    }
}

TEST(Simulator, GeneratedListsLookLikeTheCompositorsOwn) {
    const std::string json = sim::generate_clients_json(300, 11);
    // The same arguments must give the same bytes.
    EXPECT_EQ(json, sim::generate_clients_json(300, 11));
    // rfind limited to position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(json.rfind("[{\n    \"address\": \"0x", 0), 0u);
    EXPECT_NE(json.find("\n    \"workspace\": {\n        \"id\": "), std::string::npos);
    EXPECT_NE(json.find("\n},{\n"), std::string::npos);
    EXPECT_NE(json.find("Mozilla Firefox"), std::string::npos);
    // Bytes from 0x80 up occur only outside ASCII. The cast is needed because char may be signed,
    // and then no char would reach 0x80.
    EXPECT_TRUE(std::any_of(json.begin(), json.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    EXPECT_EQ(sim::generate_clients_json(0, 1), "[]");
}

TEST(Simulator, PaddedRepliesFillWholeReceiveBlocks) {
    for (std::size_t blocks : {1u, 2u, 5u}) {
        auto padded = sim::pad_to_blocks(sim::generate_clients_json(3, 1), blocks);
        ASSERT_TRUE(padded.has_value());
        // A reply that ends exactly on a block border is the case where a reader cannot tell from
        // a short read that it has everything.
        EXPECT_EQ(padded->size(), blocks * RECEIVE_BYTES);
        EXPECT_TRUE(parse_window_list(*padded).ok());
    }
    // Text longer than the blocks asked for gives no value; it is not cut.
    EXPECT_FALSE(sim::pad_to_blocks(std::string(8193, ' '), 1).has_value());
}

TEST(Simulator, ServesUnderTheRuntimeDirectoryAndRemovesWhatItMade) {
    // Declared outside the inner scopes so that it outlives both simulators. Its destructor uses
    // rmdir, which removes only empty folders.
    TempDir runtime;
    ASSERT_FALSE(runtime.path().empty());
    std::string signature;
    {
        sim::Simulator s(sim::SimulatorOptions{{}, {}, {}, runtime.path()});
        signature = s.signature();
        EXPECT_EQ(s.directory(), runtime.path() + "/hypr/" + signature);
        EXPECT_EQ(s.socket_path(), runtime.path() + "/hypr/" + signature + "/.socket.sock");
        ASSERT_TRUE(s.start().ok());
        EXPECT_TRUE(exists(s.socket_path()));
        // With a runtime directory given, nothing may appear in the shared folder.
        EXPECT_FALSE(exists("/tmp/hypr/" + signature));
        auto reply = compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json}, testing::list_options());
        ASSERT_TRUE(reply.ok()) << reply.error().debug();
        EXPECT_EQ(reply.value(), "[]");
    }
    EXPECT_FALSE(exists(runtime.path() + "/hypr"));
    EXPECT_TRUE(exists(runtime.path()));

    // A "hypr" folder that was there before stays.
    ASSERT_EQ(::mkdir((runtime.path() + "/hypr").c_str(), 0700), 0);
    {
        sim::Simulator s(sim::SimulatorOptions{{}, {}, {}, runtime.path()});
        ASSERT_TRUE(s.start().ok());
    }
    // The simulator removes a "hypr" folder only when it made it: this one came from the mkdir
    // above, the earlier one from the simulator's start.
    EXPECT_TRUE(exists(runtime.path() + "/hypr"));
}

TEST(Simulator, ARuntimeDirectoryThatIsMissingIsRefused) {
    // The parent is missing as well, and start() must report that instead of creating the path.
    sim::Simulator s(sim::SimulatorOptions{{}, {}, {}, "/tmp/tessaly_no_such_dir/run"});
    auto started = s.start();
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().find("No such file or directory"), std::string::npos)
        << started.error();
}

}  // namespace
}  // namespace tessaly::compositor
