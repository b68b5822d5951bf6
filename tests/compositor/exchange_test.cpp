/*
 * Runs compositor_exchange against a simulated compositor on a Unix socket and checks the path
 * rules, the bytes sent, the reply handed back and the error for several kinds of failure. Most
 * cases choose the simulator's behaviour with behave, send one request, often through the clients
 * helper, and compare the result with what the simulator was told to send or what it recorded. Two
 * cases bring their own listener, because the length of the path or a full queue is the point. A
 * case that changes the exchange timeout sets 5000ms again before its first check on the reply,
 * since a failed ASSERT leaves the test at once.
 */
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "compositor/exchange/discovery.hpp"
#include "compositor/exchange/socket.hpp"
#include "support/compositor.hpp"

namespace tessaly::compositor {
namespace {

using namespace std::chrono_literals;

class Exchange : public testing::SimulatorTest {
  protected:
    Result<std::string, CompositorError> clients() {
        return compositor_exchange(sim_->socket_path(), {"clients", RequestFlag::Json}, testing::list_options());
    }
};

// The environment is changed between calls, so a path remembered from the first call would fail
// here. An empty signature still counts as set: it yields a path with a double slash, not an
// error.
TEST_F(Exchange, SocketPathFollowsTheSignatureAtEveryCall) {
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "abc", 1);
    EXPECT_EQ(compositor_socket_path().value(), "/tmp/hypr/abc/.socket.sock");
    EXPECT_EQ(compositor_event_socket_path().value(), "/tmp/hypr/abc/.socket2.sock");
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "", 1);
    EXPECT_EQ(compositor_socket_path().value(), "/tmp/hypr//.socket.sock");
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", sim_->signature().c_str(), 1);
    EXPECT_EQ(compositor_socket_path().value(), sim_->socket_path());
}

TEST_F(Exchange, EmptySignatureStillTriesItsPathAndFailsAsSocketIo) {
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "", 1);
    auto path = compositor_socket_path();
    ASSERT_TRUE(path.ok());
    auto reply = compositor_exchange(path.value(), {"clients", RequestFlag::Json}, testing::list_options());
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind, CompositorErrorKind::SocketIo);
    // EINVAL is the code for a path refused before connecting, so any other code shows that the
    // odd path was really tried.
    EXPECT_NE(reply.error().os_error, EINVAL) << reply.error().debug();
}

// The limit is that of sun_path, 108 bytes on Linux with the closing NUL. A signature of 84 bytes
// gives 84 + 23 = 107 and fits; one of 85 gives 108 and leaves no room for the NUL.
TEST(ExchangePath, PathOf107BytesIsServedAnd108IsRefusedBeforeConnecting) {
    // "/tmp/hypr/" + signature + "/.socket.sock" is 23 bytes besides the signature.
    sim::Simulator longest(sim::SimulatorOptions{testing::signature_of_length(107 - 23), {}, {}});
    ASSERT_TRUE(longest.start().ok());
    ASSERT_EQ(longest.socket_path().size(), 107u);
    auto reply = compositor_exchange(longest.socket_path(), {"clients", RequestFlag::Json}, testing::list_options());
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    EXPECT_EQ(reply.value(), "[]");

    const std::string too_long =
        "/tmp/hypr/" + testing::signature_of_length(108 - 23) + "/.socket.sock";
    ASSERT_EQ(too_long.size(), 108u);
    auto refused = compositor_exchange(too_long, {"clients", RequestFlag::Json}, testing::list_options());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, CompositorErrorKind::SocketIo);
    EXPECT_EQ(refused.error().os_error, EINVAL);
    EXPECT_NE(refused.error().detail.find("invalid input"), std::string::npos);
}

TEST_F(Exchange, PathHoldingNulIsRefusedWithoutContactingTheCompositor) {
    // Cut at the NUL, the path would name the live simulator.
    std::string path = sim_->socket_path();
    path += '\0';
    path += "rest";
    auto reply = compositor_exchange(path, {"clients", RequestFlag::Json}, testing::list_options());
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind, CompositorErrorKind::SocketIo);
    EXPECT_EQ(reply.error().os_error, EINVAL);
    // The path up to the NUL belongs to a running simulator, so a shortened path would have raised
    // this count to 1.
    EXPECT_EQ(sim_->connection_count(), 0u);
}

// RequestFlag::Json puts "j" before the slash and RequestFlag::Plain puts nothing there. The
// comparison is with the whole request, so an added newline, NUL or length field would fail it.
TEST_F(Exchange, WireFormIsPrefixAndTextWithoutFraming) {
    ASSERT_TRUE(clients().ok());
    ASSERT_TRUE(compositor_exchange(sim_->socket_path(), {"version", RequestFlag::Plain}, testing::list_options()).ok());
    const auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "j/clients");
    EXPECT_EQ(requests[1], "/version");
}

TEST_F(Exchange, ReplyIsReadWholeWhateverItsSizeAndPieces) {
    struct Shape {
        std::size_t size;
        std::vector<std::size_t> first_chunks;
        std::size_t chunk_bytes;
        bool random;
    };
    // The sizes sit just below, on and just above 8192, and on three times that, because a reply
    // ending exactly on a block boundary is where a read loop can stop too early or wait for more.
    const std::vector<Shape> shapes = {
        {0, {}, 0, false},
        {1, {}, 0, false},
        {8191, {}, 0, false},
        {8192, {}, 0, false},
        {8193, {}, 0, false},
        {3 * 8192, {}, 0, false},
        {8193, {8192, 1}, 0, false},
        // The piece that used to end the reply: a short receive is not the end.
        {20000, {100}, 0, false},
        {70000, {}, 7000, false},
        {50000, {}, 3000, true},
    };
    for (const Shape& s : shapes) {
        std::string bytes;
        for (std::size_t i = 0; i < s.size; ++i) {
            // 8192 leaves a remainder of 2 when divided by 26, so blocks of that size that were
            // swapped or repeated would not line up with the expected letters.
            bytes += static_cast<char>('a' + i % 26);
        }
        sim::Behaviour b = raw(bytes);
        b.first_chunks = s.first_chunks;
        b.chunk_bytes = s.chunk_bytes;
        b.random_chunks = s.random;
        // Without a pause, pieces could merge in the socket buffer and arrive as one receive, and
        // the split shapes would test nothing.
        b.chunk_pause = s.first_chunks.empty() && !s.chunk_bytes ? 0ms : 15ms;
        if (s.random) {
            b.chunk_pause = 1ms;
        }
        behave(b);
        auto reply = clients();
        ASSERT_TRUE(reply.ok()) << s.size << ": " << reply.error().debug();
        EXPECT_EQ(reply.value().size(), s.size);
        // EXPECT_TRUE on the comparison keeps a mismatch from printing both texts, which can be
        // 70000 bytes each.
        EXPECT_TRUE(reply.value() == bytes) << s.size;
    }
}

TEST_F(Exchange, ReplyIsHandedOverUnchanged) {
    for (std::string bytes :
         std::vector<std::string>{"ok\n", " [] \r\n", "\n", std::string("a\0b", 3), "日本語\n"}) {
        behave(raw(bytes));
        auto reply = clients();
        ASSERT_TRUE(reply.ok()) << reply.error().debug();
        EXPECT_EQ(reply.value(), bytes);
    }
}

// The offset is the index of the byte where the first bad sequence starts, counted over the whole
// reply: in ["ab\xff"] the bytes before it are [, ", a and b, so it is 4. The 9000 case shows that
// the count does not restart after 8192 bytes. The error carries the full reply, not only its
// valid beginning.
TEST_F(Exchange, InvalidUtf8KeepsTheBytesAndTheOffset) {
    const std::vector<std::pair<std::string, std::size_t>> table = {
        {"[\"ab\xff\"]", 4},
        {"\x80", 0},
        {"ok\xc3", 2},            // cut in the middle of a sequence
        {"x\xc0\xaf", 1},         // overlong
        {"\xed\xa0\x80", 0},      // surrogate
        {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
        {std::string(9000, 'a') + "\xfe", 9000},
    };
    for (const auto& [bytes, offset] : table) {
        behave(raw(bytes));
        auto reply = clients();
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().kind, CompositorErrorKind::InvalidUtf8);
        EXPECT_EQ(reply.error().offset, offset);
        EXPECT_EQ(reply.error().bytes, bytes);
    }
}

// The end of the stream is what ends a reply, so closing at once is a complete reply of zero
// bytes. The caller has to judge the empty text, as focus_window does by refusing it.
TEST_F(Exchange, CompositorClosingWithoutReplyGivesTheEmptyText) {
    behave(with_fault(sim::Fault::CloseWithoutReply));
    auto reply = clients();
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    EXPECT_EQ(reply.value(), "");
}

TEST_F(Exchange, NoCompositorListeningIsSocketIo) {
    // Copied before stop, so that the exchange is tried at the path the simulator has just left.
    const std::string path = sim_->socket_path();
    sim_->stop();
    auto reply = compositor_exchange(path, {"clients", RequestFlag::Json}, testing::list_options());
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind, CompositorErrorKind::SocketIo);
    EXPECT_EQ(reply.error().os_error, ENOENT);
    EXPECT_EQ(reply.error().debug().rfind("SocketIo(", 0), 0u);
}

TEST_F(Exchange, CompositorThatNeverAnswersTimesOut) {
    behave(with_fault(sim::Fault::NeverAnswer));
    set_exchange_timeout(200ms);
    const auto began = std::chrono::steady_clock::now();
    auto reply = clients();
    const auto took = std::chrono::steady_clock::now() - began;
    set_exchange_timeout(5000ms);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind, CompositorErrorKind::SocketIo);
    EXPECT_EQ(reply.error().os_error, ETIMEDOUT);
    // The lower bound shows that the call did not give up early, the upper one that the 200ms set
    // here was used and not the usual 5000ms.
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 5000ms);
}

// The bound has to cover connect as well as reading, and it reports the same ETIMEDOUT as a
// compositor that accepts and stays silent.
TEST(ExchangeBound, ConnectToAFullListenerTimesOut) {
    testing::FullListener full;
    ASSERT_TRUE(full.ready());
    set_exchange_timeout(150ms);
    auto reply = compositor_exchange(full.path(), {"clients", RequestFlag::Json}, testing::list_options());
    set_exchange_timeout(5000ms);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().os_error, ETIMEDOUT) << reply.error().debug();
}

TEST_F(Exchange, WriteToAClosedConnectionIsSocketIoNotSigpipe) {
    // SIGPIPE keeps its default action here: raising it would end this test process.
    ASSERT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    behave(with_fault(sim::Fault::CloseOnAccept));
    // Far more than the socket buffer holds, so the write is still going when
    // the compositor closes.
    auto reply =
        compositor_exchange(sim_->socket_path(), {std::string(8 << 20, 'x'), RequestFlag::Json}, testing::list_options());
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind, CompositorErrorKind::SocketIo);
    // Which of the two codes comes back depends on how the close falls against the write, so both
    // are accepted.
    EXPECT_TRUE(reply.error().os_error == EPIPE || reply.error().os_error == ECONNRESET)
        << reply.error().debug();
}

std::atomic<int> g_interruptions{0};
// Runs as a signal handler, so it does nothing but one atomic increment.
void count_interruption(int) {
    g_interruptions.fetch_add(1);
}

TEST_F(Exchange, SignalsDuringTheExchangeAreResumedWithinTheBound) {
    // Without SA_RESTART, and with a socket timeout armed, every signal
    // interrupts the blocked call with EINTR.
    struct sigaction action {};
    action.sa_handler = count_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    // The latency and the pauses between pieces keep the client blocked while a signal arrives
    // about every 2ms; 150ms alone leaves room for far more than the 10 interruptions asked for
    // below.
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(40, 2);
    b.latency = 150ms;
    b.chunk_bytes = 4096;
    b.chunk_pause = 5ms;
    behave(b);

    std::atomic<bool> done{false};
    // Published by the client thread itself, because the signal must hit the thread that is
    // blocked in the exchange. The loop below waits for a nonzero value before the first
    // pthread_kill.
    std::atomic<pthread_t> client{};
    Result<std::string, CompositorError> reply{std::string()};
    std::thread t([&] {
        client = ::pthread_self();
        reply = clients();
        done = true;
    });
    while (client.load() == pthread_t{}) {
        std::this_thread::yield();
    }
    // The thread may finish between this check and the kill. Its id stays valid until join, which
    // is why join comes after the loop; join also makes reading reply from here on free of a race.
    while (!done) {
        ::pthread_kill(client.load(), SIGUSR1);
        std::this_thread::sleep_for(2ms);
    }
    t.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    EXPECT_EQ(reply.value(), b.clients_json);
    EXPECT_GT(g_interruptions.load(), 10);
}

}  // namespace
}  // namespace tessaly::compositor
