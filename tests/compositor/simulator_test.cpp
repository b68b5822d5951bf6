// The simulator itself: what other tests, the demo and the benchmarks rely on.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <simdjson.h>

#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "compositor/compositor.hpp"
#include "support/compositor.hpp"

extern char** environ;

namespace tessaly::compositor {
namespace {

using namespace std::chrono_literals;

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A directory of its own under /tmp, removed with what is left in it.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/tessaly_simdir_XXXXXX";
        path_ = ::mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        ::rmdir((path_ + "/hypr").c_str());
        ::rmdir(path_.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A client that holds its connection open, unlike compositor_exchange.
class RawClient {
  public:
    RawClient(const std::string& path, std::string_view request) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), path.size());
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                         static_cast<ssize_t>(request.size());
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // Exactly `n` bytes, or fewer when the simulator closed first.
    std::string receive(std::size_t n) {
        std::string out(n, '\0');
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
            if (r <= 0) {
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        out.resize(got);
        return out;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

std::size_t thread_count() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) {
            n += e->d_name[0] != '.';
        }
        ::closedir(d);
    }
    return n;
}

void wait_for_requests(const sim::Simulator& s, std::size_t n) {
    while (s.requests().size() < n) {
        std::this_thread::sleep_for(1ms);
    }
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

// The address of window `i` as `json` lists it.
std::string address_of(const std::string& json, std::size_t i) {
    simdjson::dom::parser parser;
    std::string_view address;
    EXPECT_EQ(parser.parse(json).at(i)["address"].get(address), simdjson::SUCCESS);
    return std::string(address);
}

struct Asked {
    const char* name;
    std::string request;
    std::string reply;
};

void expect_replies(sim::Simulator& s, const std::vector<Asked>& table) {
    for (const Asked& a : table) {
        auto reply = compositor_exchange(s.socket_path(), {a.request, RequestFlag::Json});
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
    std::transform(upper.begin() + 2, upper.end(), upper.begin() + 2, ::toupper);
    const std::string refusal = "No such window found";
    const std::string shared_pid = std::to_string(sim::generated_pids(8, 6)[2]);
    expect_replies(s, {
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
    expect_replies(s, {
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
    for (const std::string& classic :
         {"focuswindow pid:" + pid, "focuswindow address:" + address, std::string("exec kitty")}) {
        auto reply = compositor_exchange(s.socket_path(), {"dispatch " + classic, RequestFlag::Json});
        ASSERT_TRUE(reply.ok()) << reply.error().debug();
        const std::string& text = reply.value();
        const std::size_t blank = text.find("\n\n");
        ASSERT_NE(blank, std::string::npos) << text;
        EXPECT_GT(blank, 0u) << text;
        EXPECT_EQ(text.find('\n'), blank) << "the error is one line: " << text;
        EXPECT_EQ(text.substr(blank + 2), note) << text;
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

TEST(Simulator, ServesUnderTheRuntimeDirectoryAndRemovesWhatItMade) {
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
        EXPECT_FALSE(exists("/tmp/hypr/" + signature));
        auto reply = compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json});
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
    EXPECT_TRUE(exists(runtime.path() + "/hypr"));
}

TEST(Simulator, ARuntimeDirectoryThatIsMissingIsRefused) {
    sim::Simulator s(sim::SimulatorOptions{{}, {}, {}, "/tmp/tessaly_no_such_dir/run"});
    auto started = s.start();
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().find("No such file or directory"), std::string::npos)
        << started.error();
}

TEST(Simulator, OneThreadServesEveryConnection) {
    sim::Behaviour hang;
    hang.fault = sim::Fault::NeverAnswer;
    sim::Simulator s(sim::SimulatorOptions{{}, {}, hang});
    const std::size_t before = thread_count();
    ASSERT_TRUE(s.start().ok());
    const std::size_t serving = thread_count();
    EXPECT_EQ(serving, before + 1);

    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<RawClient>(s.socket_path(), "j/clients"));
        ASSERT_TRUE(held.back()->connected());
    }
    wait_for_requests(s, held.size());
    EXPECT_EQ(thread_count(), serving);

    // The held connections do not hold up a new one.
    s.set_behaviour({});
    auto reply = compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json});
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
        {"NeverAnswered", [](sim::Behaviour& b) { b.fault = sim::Fault::NeverAnswer; }, "j/clients"},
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
        stuck.clients_json = "[ ]";
        c.fault(stuck);
        sim::Simulator s(sim::SimulatorOptions{{}, {}, stuck});
        ASSERT_TRUE(s.start().ok());
        RawClient waiting(s.socket_path(), c.request);
        ASSERT_TRUE(waiting.connected()) << c.name;
        if (!c.request.empty()) {
            wait_for_requests(s, 1);
        }

        sim::Behaviour quick;
        quick.clients_json = sim::generate_clients_json(40, 3);
        s.set_behaviour(quick);
        auto reply = compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json});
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
            wait_for_requests(s, 1);
            s.stop();
        }
        // A reply that ends is followed by the end of the connection.
        const std::size_t past_the_end = c.fault == sim::Fault::Flood ? 0 : 1;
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
            RawClient client(s.socket_path(), "j/dispatch focuswindow pid:1");
            EXPECT_EQ(client.receive(n), expected) << c.name;
        }
        // Serving goes on once the flooded client has gone.
        s.set_behaviour({});
        auto reply = compositor_exchange(s.socket_path(), {"clients", RequestFlag::Json});
        ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error().debug();
        EXPECT_EQ(reply.value(), "[]") << c.name;
    }
}

// The compositor-sim command, started as the demo starts it.
class SimCommand {
  public:
    explicit SimCommand(std::vector<std::string> args) {
        args.insert(args.begin(), COMPOSITOR_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = ::fdopen(out[0], "r");
    }
    ~SimCommand() {
        (void)stop();
        if (out_) {
            std::fclose(out_);
        }
    }
    SimCommand(const SimCommand&) = delete;
    SimCommand& operator=(const SimCommand&) = delete;

    // The next line it printed, without its newline; empty at the end.
    std::string line() {
        char buf[512];
        if (!out_ || !std::fgets(buf, sizeof buf, out_)) {
            return "";
        }
        std::string l = buf;
        if (!l.empty() && l.back() == '\n') {
            l.pop_back();
        }
        return l;
    }
    // SIGTERM, then its exit status (-1 when it was not running).
    int stop() {
        if (pid_ <= 0) {
            return -1;
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

TEST(CompositorSimCommand, ServesACurrentReleaseUnderTheRuntimeDirectory) {
    TempDir runtime;
    SimCommand command({"--runtime-dir", runtime.path(), "--schema", "current", "--generate", "6",
                        "--config-language", "lua"});
    const std::string signature_line = command.line();
    const std::string runtime_line = command.line();
    const std::string prefix = "HYPRLAND_INSTANCE_SIGNATURE=";
    ASSERT_EQ(signature_line.rfind(prefix, 0), 0u) << signature_line;
    EXPECT_EQ(runtime_line, "XDG_RUNTIME_DIR=" + runtime.path());
    const std::string dir = runtime.path() + "/hypr/" + signature_line.substr(prefix.size());

    auto reply = compositor_exchange(dir + "/.socket.sock", {"clients", RequestFlag::Json});
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    EXPECT_EQ(reply.value(), sim::generate_clients_json(6, 1, sim::Schema::Current));
    const std::string pid = std::to_string(sim::generated_pids(6, 1, sim::Schema::Current)[4]);
    auto focused = compositor_exchange(
        dir + "/.socket.sock",
        {"dispatch hl.dsp.focus({ window = \"pid:" + pid + "\" })", RequestFlag::Json});
    ASSERT_TRUE(focused.ok()) << focused.error().debug();
    EXPECT_EQ(focused.value(), "ok");

    EXPECT_EQ(command.stop(), 0);
    EXPECT_FALSE(exists(runtime.path() + "/hypr"));
}

TEST(CompositorSimCommand, RefusesAnUnknownSchemaOrLanguage) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--schema", "v0.56"}, {"--schema"},
          {"--config-language", "hyprlang"}, {"--runtime-dir", "/tmp/tessaly_no_such_dir"}}) {
        SimCommand command(args);
        EXPECT_EQ(command.line(), "") << args[0];
        EXPECT_EQ(command.stop(), 2) << args[0];
    }
}

}  // namespace
}  // namespace tessaly::compositor
