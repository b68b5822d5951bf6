// What the client writes to standard error: exactly the fixed lines, once,
// and nothing on any other path.

#include "compositor/compositor.hpp"
#include "support/compositor.hpp"

namespace tessaly::compositor {
namespace {

// Compared byte for byte with what the client writes, trailing space included, so a change to the
// wording on either side fails the tests below.
constexpr std::string_view PARSING_WORDS =
    "A error occured while parsing the output from the hypr socket: ";

class FailureWords : public testing::SimulatorTest {
  protected:
    // Runs `request` with standard error captured and returns what it wrote.
    template <class F>
    std::string written_by(F request) {
        // The capture has to exist before the request runs, and its text is read while it is still
        // in scope.
        testing::StderrCapture err;
        request();
        return err.text();
    }
};

TEST_F(FailureWords, SignatureLookupWritesItsOwnLineForEveryRequest) {
    // A null entry stands for an unset variable. The other two are not UTF-8: 0xff never occurs in
    // it, and 0xc3 opens a two-byte sequence that "(" cannot finish.
    const std::vector<std::pair<const char*, std::string>> table = {
        {nullptr, "Is hyprland running?\n"},
        {"bad\xff", "wtf no unicode?\n"},
        {"\xc3(", "wtf no unicode?\n"},
    };
    for (const auto& [signature, words] : table) {
        if (signature) {
            ::setenv("HYPRLAND_INSTANCE_SIGNATURE", signature, 1);
        } else {
            ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
        }
        // Each entry point gets its own capture, so each must write the line itself; a message
        // printed only once per process would leave the later captures empty.
        EXPECT_EQ(written_by([] { EXPECT_FALSE(compositor_socket_path().ok()); }), words);
        EXPECT_EQ(written_by([] { EXPECT_FALSE(fetch_window_list().ok()); }), words);
        EXPECT_EQ(
            written_by([] { EXPECT_FALSE(focus_window(WindowSelector::process_id(1)).ok()); }),
            words);
    }
    EXPECT_EQ(sim_->connection_count(), 0u);
}

TEST_F(FailureWords, FailedExchangeOfTheWindowListWritesOneLineWithTheDebugRendering) {
    struct Row {
        sim::Behaviour behaviour;
        std::string kind;
    };
    // The 0xff sits inside otherwise well-formed JSON and must come back as InvalidUtf8, not
    // JsonParse. A connection closed without a reply counts as a parse failure, not as SocketIo.
    const std::vector<Row> rows = {{raw("[\"\xff\"]"), "InvalidUtf8("},
                                   {raw("[not json"), "JsonParse("},
                                   {with_fault(sim::Fault::CloseWithoutReply), "JsonParse("}};
    for (const Row& row : rows) {
        behave(row.behaviour);
        // Starts as an empty success because the lambda assigns it later; the check below fails if
        // the fetch does not replace it with an error.
        Result<WindowList, CompositorError> result{WindowList{}};
        const std::string text = written_by([&] { result = fetch_window_list(); });
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(text, std::string(PARSING_WORDS) + result.error().debug() + "\n");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(result.error().debug().rfind(row.kind, 0), 0u);
    }
    // A compositor that is gone gets the same words, "parsing" and all.
    sim_->stop();
    Result<WindowList, CompositorError> result{WindowList{}};
    const std::string text = written_by([&] { result = fetch_window_list(); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(text, std::string(PARSING_WORDS) + result.error().debug() + "\n");
    EXPECT_EQ(result.error().debug().rfind("SocketIo(", 0), 0u);
    // The single newline is the one that ends the line, so the debug rendering may not contain a
    // raw line break.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(FailureWords, EverythingElseIsSilent) {
    // Good and bad replies are mixed and the results discarded, since only standard error matters
    // here.
    const std::vector<sim::Behaviour> behaviours = {
        raw("[]"),        raw("[not json"), raw("ok"),
        raw("refused\n"), raw("\xff"),      with_fault(sim::Fault::CloseWithoutReply)};
    for (const auto& b : behaviours) {
        behave(b);
        EXPECT_EQ(written_by([] { (void)focus_window(WindowSelector::process_id(1)).ok(); }), "");
        EXPECT_EQ(
            written_by([&] {
                (void)compositor_exchange(sim_->socket_path(), {"clients", RequestFlag::Json}, testing::list_options()).ok();
            }),
            "");
        EXPECT_EQ(written_by([] { (void)parse_window_list("[x").ok(); }), "");
    }
    behave(raw("[]"));
    EXPECT_EQ(written_by([] { EXPECT_TRUE(fetch_window_list().ok()); }), "");
    behave(raw("[not json"));
    // The same reply makes a default fetch write a line in the test above; only the report
    // argument silences it.
    EXPECT_EQ(written_by([] {
                  EXPECT_FALSE(fetch_window_list(Deadline(), FailureReport::Silent).ok());
              }),
              "");
}

TEST_F(FailureWords, ASupersededSearchWritesNothing) {
    CancelSignal cancel;
    // Raised before any fetch starts, so cancellation has to win over FailureReport::Written, for
    // replies that would otherwise be reported and, further down, for a missing signature.
    cancel.raise();
    for (const sim::Behaviour& b : {raw("[not json"), raw("[\"\xff\"]"), raw("[]")}) {
        behave(b);
        EXPECT_EQ(written_by([&] {
                      (void)fetch_window_list(Deadline(), FailureReport::Written, &cancel).ok();
                  }),
                  "");
    }
    ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
    EXPECT_EQ(written_by([&] {
                  EXPECT_FALSE(fetch_window_list(Deadline(), FailureReport::Written, &cancel).ok());
              }),
              "");
}

}  // namespace
}  // namespace tessaly::compositor
