// What bounds an exchange besides its time: the size of the reply, the user
// the compositor runs as, and the search that no longer wants the answer.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <future>
#include <thread>

#include "compositor/compositor.hpp"
#include "support/compositor.hpp"
#include "support/environment.hpp"
#include "support/foreign_server.hpp"

namespace tessaly::compositor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The letters repeat every 26 bytes (byte 26 is 'a' again), so a piece lost or shifted changes the
// text unless the shift is a multiple of 26.
std::string letters(std::size_t n) {
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        s += static_cast<char>('a' + i % 26);
    }
    return s;
}

class ExchangeLimits : public testing::SimulatorTest {
  protected:
    void TearDown() override {
        // Both settings outlive the test that makes them. Without this, the 100-byte bound of one
        // test would still hold for the next one in the same process.
        set_reply_bounds(ReplyBounds{});
        set_exchange_timeout(5000ms);
    }

    // Goes straight to the simulator's socket path, so no search for a place takes part and the
    // caller's options alone set the bound.
    Result<std::string, CompositorError> clients(const ExchangeOptions& options) {
        return compositor_exchange(sim_->socket_path(), {"clients", RequestFlag::Json}, options);
    }
};

TEST_F(ExchangeLimits, RequestsAreBoundedAtSixtyFourMebibytesAndFourKibibytes) {
    // These are the defaults, 67108864 and 4096 bytes; the check holds in any test order only
    // because TearDown puts them back.
    EXPECT_EQ(reply_bounds().window_list, 64u * 1024 * 1024);
    EXPECT_EQ(reply_bounds().acknowledgement, 4u * 1024);
}

TEST_F(ExchangeLimits, ReplyUpToTheBoundIsReadAndOneByteMoreIsRefused) {
    struct Case {
        const char* name;
        std::size_t bound;
        std::size_t size;
        // 0 leaves the reply undivided and without pauses.
        std::size_t chunk_bytes;
        bool accepted;
    };
    // The bound is inclusive, so the rows come in pairs around it. In pieces of 7000, 100000 bytes
    // make 14 full pieces and one of 2000; one byte more makes the last 2001, so the excess shows
    // only at the very end. The last row sends 33554432 bytes, 512 times its bound.
    const Case cases[] = {
        {"empty reply, bound 0", 0, 0, 0, true},
        {"one byte, bound 0", 0, 1, 0, false},
        {"one receive exactly at the bound", 8192, 8192, 0, true},
        {"one byte past one receive", 8192, 8193, 0, false},
        {"at the bound", 4096, 4096, 0, true},
        {"one byte past the bound", 4096, 4097, 0, false},
        {"at the bound, in pieces", 100000, 100000, 7000, true},
        {"one byte past, in pieces", 100000, 100001, 7000, false},
        {"far past the bound", 65536, 32u << 20, 0, false},
    };
    for (const Case& c : cases) {
        sim::Behaviour b = raw(letters(c.size));
        b.chunk_bytes = c.chunk_bytes;
        b.chunk_pause = c.chunk_bytes ? 1ms : 0ms;
        behave(b);
        // The bound travels with this one exchange; the process-wide reply bounds stay as they
        // are.
        const ExchangeOptions options(c.bound);
        auto reply = clients(options);
        if (c.accepted) {
            ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error().debug();
            EXPECT_EQ(reply.value().size(), c.size) << c.name;
            continue;
        }
        ASSERT_FALSE(reply.ok()) << c.name;
        EXPECT_EQ(reply.error().kind, CompositorErrorKind::SocketIo) << c.name;
        // The message gives the bound, not the size that arrived: the 4097-byte row expects
        // "larger than the bound of 4096 bytes".
        EXPECT_NE(reply.error().detail.find("larger than the bound of " + std::to_string(c.bound) +
                                            " bytes"),
                  std::string::npos)
            << c.name << ": " << reply.error().debug();
    }
}

TEST_F(ExchangeLimits, EachRequestUsesItsOwnBound) {
    // The window list gets 100 bytes and the acknowledgement 10, so a request that used the
    // other's bound would fail one of the checks below.
    set_reply_bounds(ReplyBounds{100, 10});
    // Two brackets and 98 spaces are exactly 100 bytes and still a valid empty JSON array, so both
    // the bound and the parser accept it.
    behave(raw("[" + std::string(98, ' ') + "]"));
    auto list = fetch_window_list();
    ASSERT_TRUE(list.ok()) << list.error().debug();

    // One space more makes 101 bytes. The text is still valid JSON, so only its size can fail it.
    behave(raw("[" + std::string(99, ' ') + "]"));
    // Capturing has to begin before the fetch, which writes its report during the call.
    testing::StderrCapture err;
    auto too_long = fetch_window_list();
    const std::string words = err.text();
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error().kind, CompositorErrorKind::SocketIo);
    // The message is matched letter for letter, spelling included; changing its wording means
    // changing this string too.
    EXPECT_NE(words.find("A error occured while parsing the output from the hypr socket: "
                         "SocketIo(the reply is larger than the bound of 100 bytes"),
              std::string::npos)
        << words;

    // Ten bytes fit the acknowledgement's bound: the reply is read whole and then judged, and
    // since it is no acceptance the error is DispatchRejected. The eleventh byte below fails the
    // exchange itself, which gives SocketIo instead.
    behave(raw(std::string(10, 'x')));
    auto refused = focus_window(WindowSelector::process_id(1));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, CompositorErrorKind::DispatchRejected);
    behave(raw(std::string(11, 'x')));
    auto failed = focus_window(WindowSelector::process_id(1));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, CompositorErrorKind::SocketIo) << failed.error().debug();
}

TEST_F(ExchangeLimits, FocusAcknowledgementPastFourKibibytesIsSocketIo) {
    behave(raw(std::string(4096, 'k')));
    auto refused = focus_window(WindowSelector::process_id(1));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, CompositorErrorKind::DispatchRejected);
    // The refusal carries the compositor's whole reply, here all 4096 bytes, as its detail.
    EXPECT_EQ(refused.error().detail.size(), 4096u);

    // A login's runtime directory, with no socket of this instance: the
    // failure names it after the place it tried.
    const test::EmptyDirectory runtime;
    // Declared after the directory, so it is destroyed first and the directory exists for as long
    // as the variable names it.
    const test::ScopedVariable session("XDG_RUNTIME_DIR", runtime.path());
    behave(raw(std::string(4097, 'k')));
    auto failed = focus_window(WindowSelector::process_id(1));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, CompositorErrorKind::SocketIo);
    // Error 90 is EMSGSIZE on Linux. The whole text is compared, so the order counts: the cause,
    // the place tried, then the place without a socket.
    EXPECT_EQ(failed.error().debug(),
              "SocketIo(the reply is larger than the bound of 4096 bytes (os error 90) at " +
                  sim_->socket_path() + "; no socket at " + runtime.path() + "/hypr/" +
                  sim_->signature() + "/.socket.sock)");
}

TEST_F(ExchangeLimits, UncheckedReplyIsHandedOverWithItsInvalidBytes) {
    // The byte 0xff occurs nowhere in valid UTF-8. The escape ends at the following backslash,
    // which is no hex digit.
    const std::string bytes = "[\"ab\xff\"]";
    behave(raw(bytes));
    ExchangeOptions options = testing::list_options();
    options.check_utf8 = false;
    auto reply = clients(options);
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    EXPECT_EQ(reply.value(), bytes);
}

TEST_F(ExchangeLimits, ReplyLeavesTheAskedRoomBehindIt) {
    // Covers an empty reply, a short one, 8192 bytes and one more, and one far larger, since the
    // room has to be there however the buffer grew.
    for (std::size_t size : {0u, 5u, 8192u, 8193u, 300000u}) {
        behave(raw(letters(size)));
        ExchangeOptions options = testing::list_options();
        options.tail_room = 64;
        auto reply = clients(options);
        ASSERT_TRUE(reply.ok()) << reply.error().debug();
        EXPECT_EQ(reply.value().size(), size);
        // The room is capacity beyond the size and not part of the reply: an empty reply still
        // needs a capacity of at least 64.
        EXPECT_GE(reply.value().capacity(), size + 64) << size;
    }
}

// One buffer kept from reply to reply, as the window list keeps it with its
// parser: whatever it last held, larger or smaller, each reply arrives whole
// with the asked room behind it, and the bound holds however much room the
// buffer already has.
TEST_F(ExchangeLimits, KeptBufferTakesEachReplyWholeWhateverItHeldBefore) {
    constexpr std::size_t TAIL = 64;
    ReplyBuffer kept;
    // The order matters: the same size again, one byte less, one more than before, then a sharp
    // drop to 5 and to nothing, a growth past every earlier size, and a smaller reply last.
    for (std::size_t size : {300000u, 300000u, 299999u, 300001u, 5u, 0u, 1000000u, 8192u}) {
        const std::string bytes = letters(size);
        behave(raw(bytes));
        ExchangeOptions options = testing::list_options();
        // The exchange writes through this pointer, so the buffer has to outlive the call; the
        // returned string then stays empty.
        options.into = &kept;
        options.tail_room = TAIL;
        auto reply = clients(options);
        ASSERT_TRUE(reply.ok()) << size << ": " << reply.error().debug();
        EXPECT_TRUE(reply.value().empty()) << "the reply belongs in the kept buffer";
        EXPECT_EQ(kept.size, size);
        // Compares the text of this reply only. When 5 bytes follow 300001, nothing of the longer
        // reply may show through.
        EXPECT_TRUE(kept.text() == bytes) << size;
        EXPECT_GE(kept.bytes.capacity(), size + TAIL) << size;
    }

    // The last round left at least 8192 + 64 = 8256 bytes of capacity, more than the 1001 sent
    // now, so a bound checked only when the buffer grows would miss this reply.
    set_reply_bounds(ReplyBounds{1000, 4096});
    behave(raw(letters(1001)));
    ExchangeOptions bounded(reply_bounds().window_list);
    bounded.into = &kept;
    auto refused = clients(bounded);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().os_error, EMSGSIZE) << refused.error().debug();
}

// After one large reply among small ones the buffer keeps room for replies
// like the last, not the largest.
TEST(ReplyBufferFit, KeepsRoomForTheLastReplyAndGivesBackTheRest) {
    ReplyBuffer kept;
    kept.bytes.reserve(64 << 20);
    // Set by hand to stand for a last reply of 1000 bytes; fit_last goes by this size and the
    // capacity, with no exchange involved.
    kept.size = 1000;
    kept.fit_last(64);
    EXPECT_GE(kept.bytes.capacity(), 1000u + 64u);
    // A loose limit of 1048576 bytes, because how much a string keeps beyond what was asked is up
    // to the library.
    EXPECT_LT(kept.bytes.capacity(), 1u << 20);

    const std::size_t room = kept.bytes.capacity();
    // Half the room plus 64 still fits: with a capacity of 1064, that is 532 + 64 = 596. The
    // capacity must then stay exactly the same.
    kept.size = room / 2;
    kept.fit_last(64);
    EXPECT_EQ(kept.bytes.capacity(), room) << "a buffer that fits is left as it is";
}

// Runs one exchange on another thread, raises its signal once `waiting` says
// the exchange is waiting (or after `after`, without one) and says how long
// the exchange took to return once raised.
struct Abandoned {
    // Only a starting value, an empty success; abandon_after replaces it with the outcome of the
    // exchange.
    Result<std::string, CompositorError> reply{std::string()};
    Clock::duration after_raise{};
};

Abandoned abandon_after(std::function<Result<std::string, CompositorError>(const CancelSignal*)>
                            exchange,
                        std::chrono::milliseconds after, std::function<bool()> waiting = {}) {
    // Declared before the future, so it is destroyed after it. The future of std::async waits for
    // its thread when destroyed, which keeps the signal alive while the exchange watches it.
    CancelSignal cancel;
    // The async policy is needed: a deferred call would not start until get(), after the signal
    // was raised.
    auto pending = std::async(std::launch::async, [&] { return exchange(&cancel); });
    std::this_thread::sleep_for(after);
    // Caps the wait for `waiting` at 4 s, counted after the first sleep. If it never turns true
    // the signal is raised all the same, and the caller's checks tell the rest.
    const auto give_up = Clock::now() + 4s;
    while (waiting && !waiting() && Clock::now() < give_up) {
        std::this_thread::sleep_for(1ms);
    }
    // Taken before the raise, so the measured time includes raise() itself as well as the return
    // of the exchange.
    const auto raised = Clock::now();
    cancel.raise();
    Abandoned out;
    // Blocks until the exchange has returned; the clock is read only after this.
    out.reply = pending.get();
    out.after_raise = Clock::now() - raised;
    return out;
}

// An abandoned exchange returns well within the tenth of a second it may
// take; a heavily loaded machine may be slow to run the woken thread, so the
// check only tells "at once" from "at the 5 s time bound".
void expect_at_once(const Abandoned& out) {
    EXPECT_LT(out.after_raise, 1s)
        << std::chrono::duration_cast<std::chrono::milliseconds>(out.after_raise).count() << " ms";
}

// The list request to `path`, watching the signal it is handed.
auto clients_at(std::string path) {
    // The path is moved into the closure, which owns it, since the closure runs on another thread
    // after this function has returned.
    return [path = std::move(path)](const CancelSignal* cancel) {
        ExchangeOptions options = testing::list_options();
        options.cancel = cancel;
        return compositor_exchange(path, {"clients", RequestFlag::Json}, options);
    };
}

TEST_F(ExchangeLimits, RaisedSignalAbandonsAnExchangeWaitingForItsReplyAtOnce) {
    behave(with_fault(sim::Fault::NeverAnswer));
    // A recorded request proves that the exchange has sent it and has only the reply left to wait
    // for, so no fixed sleep is needed.
    auto out = abandon_after(clients_at(sim_->socket_path()), 0ms,
                             [&] { return !sim_->requests().empty(); });
    ASSERT_FALSE(out.reply.ok());
    EXPECT_EQ(out.reply.error().kind, CompositorErrorKind::SocketIo);
    EXPECT_EQ(out.reply.error().os_error, ECANCELED) << out.reply.error().debug();
    expect_at_once(out);
    // One entry only: an abandoned request is not sent again.
    EXPECT_EQ(sim_->requests(), std::vector<std::string>{"j/clients"});
}

// A compositor that writes without end never lets the read wait; the signal
// still ends the exchange, long before any bound would.
TEST_F(ExchangeLimits, RaisedSignalAbandonsAFloodingExchangePartWay) {
    behave(with_fault(sim::Fault::Flood));
    const std::string path = sim_->socket_path();
    auto out = abandon_after(
        [&](const CancelSignal* cancel) {
            // The largest possible bound keeps the size check from ending the exchange before the
            // signal does.
            ExchangeOptions options(std::numeric_limits<std::size_t>::max());
            options.cancel = cancel;
            return compositor_exchange(path, {"clients", RequestFlag::Json}, options);
        },
        50ms);
    ASSERT_FALSE(out.reply.ok());
    EXPECT_EQ(out.reply.error().os_error, ECANCELED) << out.reply.error().debug();
    expect_at_once(out);
}

TEST_F(ExchangeLimits, RaisedSignalAbandonsAnExchangeWaitingToConnect) {
    testing::FullListener full;
    ASSERT_TRUE(full.ready());
    // No request arrives that could show the exchange is waiting, so a fixed 200 ms gives it time
    // to reach the connect.
    auto out = abandon_after(clients_at(full.path()), 200ms);
    ASSERT_FALSE(out.reply.ok());
    EXPECT_EQ(out.reply.error().os_error, ECANCELED) << out.reply.error().debug();
    expect_at_once(out);
}

TEST_F(ExchangeLimits, SignalRaisedBeforehandSendsNothing) {
    CancelSignal cancel;
    cancel.raise();
    ExchangeOptions options = testing::list_options();
    options.cancel = &cancel;
    auto reply = clients(options);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().os_error, ECANCELED);
    // The signal is looked at before connecting, so the simulator sees not even an empty
    // connection.
    EXPECT_EQ(sim_->connection_count(), 0u);
}

TEST_F(ExchangeLimits, AbandonedWindowListWritesNothing) {
    behave(with_fault(sim::Fault::NeverAnswer));
    testing::StderrCapture err;
    auto out = abandon_after(
        [](const CancelSignal* cancel) -> Result<std::string, CompositorError> {
            // Written asks for failures to be reported on stderr, yet an abandoned fetch must stay
            // silent.
            auto list = fetch_window_list(Deadline(), FailureReport::Written, cancel);
            if (!list) {
                // abandon_after takes exchanges that return a string, so the list's error is
                // passed on and a success becomes an empty string.
                return Err{std::move(list.error())};
            }
            return std::string();
        },
        100ms);
    // The fetch has returned by now, since abandon_after waits for it, so anything it wrote would
    // be here.
    EXPECT_EQ(err.text(), "");
    ASSERT_FALSE(out.reply.ok());
    EXPECT_EQ(out.reply.error().os_error, ECANCELED);
}

TEST_F(ExchangeLimits, UnraisedSignalChangesNothing) {
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(200, 4);
    // Pieces of 5000 bytes with pauses make the exchange wait several times while it watches the
    // signal.
    b.chunk_bytes = 5000;
    b.chunk_pause = 1ms;
    behave(b);
    CancelSignal cancel;
    ExchangeOptions options = testing::list_options();
    options.cancel = &cancel;
    auto reply = clients(options);
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    EXPECT_EQ(reply.value(), b.clients_json);
}

TEST_F(ExchangeLimits, SocketServedByAnotherUserIsRefusedBeforeAnythingIsSent) {
    // Only root can run a server under another uid, and the message checked at the end names uid 0
    // as this process's user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    // mkdtemp writes the name it made over the X's, so this has to be a modifiable array.
    char made[] = "/tmp/tessaly_rt_XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string runtime_dir = made;
    const std::string signature = sim::fresh_signature();
    // Either place refuses another user's socket, and the runtime
    // directory's refusal is final: /tmp is not asked after it.
    struct Place {
        const char* name;
        std::string dir;
        int os_error;
    };
    // The order matters: in the first round the runtime directory holds no socket, so the request
    // goes on to /tmp; in the second it does, and the request stops there.
    const Place places[] = {
        {"under /tmp/hypr", "/tmp/hypr/" + signature, EACCES},
        {"under $XDG_RUNTIME_DIR/hypr", runtime_dir + "/hypr/" + signature, EACCES},
    };
    ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    for (const Place& place : places) {
        std::filesystem::create_directories(place.dir);
        testing::ForeignServer server(place.dir + "/.socket.sock", testing::ForeignServer::NOBODY);
        ASSERT_TRUE(server.started()) << place.name;
        auto list = located_exchange(signature, {"clients", RequestFlag::Json}, Deadline(), testing::list_options());
        auto focus =
            located_exchange(signature, {"dispatch focuswindow pid:1", RequestFlag::Json}, Deadline(), testing::list_options());
        // Two requests make two connections but no request bytes: the peer's user is known only
        // once connected, and is checked before anything is written.
        EXPECT_EQ(server.connections(), 2u) << place.name;
        EXPECT_EQ(server.request_bytes(), 0u) << place.name;
        // Removed before the checks, because a failing ASSERT returns at once and would leave the
        // directory behind.
        std::filesystem::remove_all(place.dir);
        for (const auto* r : {&list, &focus}) {
            ASSERT_FALSE(r->ok()) << place.name;
            EXPECT_EQ(r->error().kind, CompositorErrorKind::SocketIo);
            EXPECT_EQ(r->error().os_error, place.os_error) << place.name;
            EXPECT_NE(r->error().detail.find(" at " + place.dir + "/.socket.sock"),
                      std::string::npos)
                << r->error().debug();
        }
    }
    // The refusal names the peer's uid.
    std::filesystem::create_directories(places[0].dir);
    testing::ForeignServer server(places[0].dir + "/.socket.sock", testing::ForeignServer::NOBODY);
    ASSERT_TRUE(server.started());
    // Called with the path itself, so the error has no " at ..." part naming a place, unlike those
    // of located_exchange above.
    auto refused = compositor_exchange(places[0].dir + "/.socket.sock", {"clients"}, testing::list_options());
    std::filesystem::remove_all(places[0].dir);
    ASSERT_FALSE(refused.ok());
    // Error 13 is EACCES, and 65534 is the uid the foreign server runs under.
    EXPECT_EQ(refused.error().debug(),
              "SocketIo(Permission denied: the socket is served by uid 65534, not by this "
              "process's user (uid 0) (os error 13))");
    ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime_dir);
}

}  // namespace
}  // namespace tessaly::compositor
