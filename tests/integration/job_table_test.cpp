// The match-job protocol as the host sees it, through the plugin built with
// the test bodies. Each scenario runs in a fresh process, because the job ids
// and the job slot are process-wide and the first id of a process is part of
// what is checked.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "support/plugin_host.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;

enum class Op {
    Issue,       // get_matches(text); the job gets the next scenario index
    Poll,        // one poll of a job, expecting `state`
    PollId,      // one poll of a raw id (never issued), expecting Cancelled
    AwaitReady,  // poll until Ready, expecting `rows` rows
    Init,        // init with a fresh directory
    Pause,       // lets instant jobs finish unseen
};

struct Step {
    Op op;
    std::string text;  // Issue
    int job = 0;       // Poll, AwaitReady: scenario index of the job
    PollState state = PollState::Cancelled;
    uint64_t count = 0;             // AwaitReady: rows; PollId: the id
    uint64_t want_id = UINT64_MAX;  // Issue: the id expected, if checked
};

Step issue(std::string text, uint64_t want_id = UINT64_MAX) {
    return {Op::Issue, std::move(text), 0, {}, 0, want_id};
}
Step poll(int job, PollState state) {
    return {Op::Poll, "", job, state, 0};
}
Step poll_id(uint64_t id) {
    return {Op::PollId, "", 0, PollState::Cancelled, id};
}
Step await_ready(int job, uint64_t rows) {
    return {Op::AwaitReady, "", job, {}, rows, UINT64_MAX};
}
Step init() {
    return {Op::Init, "", 0, {}, 0};
}
Step pause() {
    return {Op::Pause, "", 0, {}, 0};
}

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

constexpr auto Pending = PollState::Pending;
constexpr auto Cancelled = PollState::Cancelled;

// Runs the steps; answers the first disagreement, or nothing.
std::string run(const Scenario& s) {
    const Host& host = loaded(TESSALY_TESTBODIES_PATH);
    std::vector<uint64_t> ids;
    std::vector<std::string> texts;
    for (size_t n = 0; n < s.steps.size(); ++n) {
        const Step& step = s.steps[n];
        std::ostringstream why;
        why << "step " << n << ": ";
        switch (step.op) {
            case Op::Issue: {
                uint64_t id = host.get_matches(step.text);
                if (step.want_id != UINT64_MAX && id != step.want_id) {
                    why << "get_matches gave id " << id << ", expected " << step.want_id;
                    return why.str();
                }
                if (!ids.empty() && id != ids.back() + 1) {
                    why << "get_matches gave id " << id << " after " << ids.back();
                    return why.str();
                }
                ids.push_back(id);
                texts.push_back(step.text);
                break;
            }
            case Op::Poll:
            case Op::PollId: {
                uint64_t id = step.op == Op::Poll ? ids.at(step.job) : step.count;
                Poll p = host.poll(id);
                if (p.state != step.state) {
                    why << "poll(" << id << ") answered " << state_name(p.state) << ", expected "
                        << state_name(step.state);
                    return why.str();
                }
                break;
            }
            case Op::AwaitReady: {
                Poll p = poll_until_settled(host, ids.at(step.job));
                if (p.state != PollState::Ready) {
                    why << "job " << step.job << " answered " << state_name(p.state)
                        << ", expected Ready";
                    return why.str();
                }
                if (p.rows.size() != step.count) {
                    why << "job " << step.job << " gave " << p.rows.size() << " rows, expected "
                        << step.count;
                    return why.str();
                }
                // "rows:N" rows are known exactly; a "sleep:" row only by count.
                for (uint64_t i = 0; texts.at(step.job).starts_with("rows:") && i < step.count;
                     ++i) {
                    if (!(p.rows[i] == body_row(i))) {
                        why << "job " << step.job << " row " << i << " is '" << p.rows[i].title
                            << "', not the test bodies' row";
                        return why.str();
                    }
                }
                // An empty result is a vector without an allocation.
                if (step.count == 0 && (p.length != 0 || p.capacity != 0 || p.buffer != 8)) {
                    why << "empty rows vector has length " << p.length << ", capacity "
                        << p.capacity << ", buffer " << p.buffer << "; expected 0, 0, 8";
                    return why.str();
                }
                break;
            }
            case Op::Init: {
                ConfigDir dir("tessaly-job-table");
                host.init(dir.path());
                break;
            }
            case Op::Pause:
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                break;
        }
    }
    return {};
}

// The sleeping jobs last far longer than the polls that expect them Pending.
const Scenario SCENARIOS[] = {
    {"FirstIdsReadyOnceAndEmptyRows",
     {poll_id(0), poll_id(1'000'000'007), issue("rows:2", 0), await_ready(0, 2), poll(0, Cancelled),
      poll(0, Cancelled), issue("rows:0", 1), await_ready(1, 0), poll(1, Cancelled), poll_id(5)}},
    {"PendingWhileRunningThenReadyOnce",
     {issue("sleep:400"), poll(0, Pending), poll(0, Pending), await_ready(0, 1),
      poll(0, Cancelled)}},
    {"SupersededAfterFinishing",
     {issue("rows:3"), pause(), issue("rows:1"), poll(0, Cancelled), await_ready(1, 1),
      poll(0, Cancelled), poll(1, Cancelled)}},
    {"SupersededWhileRunning",
     {issue("sleep:400"), issue("sleep:400"), poll(0, Cancelled), poll(1, Pending), issue("rows:2"),
      poll(1, Cancelled), await_ready(2, 2), poll(0, Cancelled)}},
    {"BeforeAndWhileInitRuns",
     {issue("rows:1", 0), await_ready(0, 1), init(), issue("rows:2"), init(), init(),
      await_ready(1, 2), issue("nothing"), await_ready(2, 0)}},
};

class JobTable : public ::testing::TestWithParam<Scenario> {};

TEST_P(JobTable, InAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Scenario& s = GetParam();
    EXPECT_EXIT(
        {
            std::string failure = run(s);
            if (!failure.empty()) {
                std::fprintf(stderr, "%s\n", failure.c_str());
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << s.name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, JobTable, ::testing::ValuesIn(SCENARIOS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaly::host
