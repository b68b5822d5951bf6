// tessaly-host: the reference launcher host on the command line. Exit status:
// 0 success, 1 nothing found (no rows, no such row, a settings file that
// does not apply), 2 a usage or run-time error, a plugin that could not
// reach the compositor included.

#include <chrono>
#include <thread>

#include "check_config.hpp"
#include "cli.hpp"
#include "cli/config_dir.hpp"
#include "cli/report.hpp"
#include "host.hpp"
#include "plugin_stderr.hpp"
#include "version.hpp"

namespace {

using namespace tessaly::host;

// Long enough for any compositor reply; a search that takes longer is a fault.
constexpr std::chrono::seconds QUERY_TIMEOUT{10};

constexpr int FOUND = 0;
constexpr int NOTHING_FOUND = 1;
constexpr int FAILED = tessaly::cli::FAILED;
constexpr std::string_view TOOL = "tessaly-host";

int failure(const std::string& message) {
    tessaly::cli::complain(TOOL, message);
    return FAILED;
}

// What was found, written out; a failed write is the run's failure.
int print(const std::string& text, int status) {
    return tessaly::cli::print(TOOL, text) == 0 ? status : FAILED;
}

int run(const Command& cmd) {
    if (*cmd.verb == Verb::CheckConfig) {
        const ConfigCheck check = check_config(cmd.config.value_or(tessaly::cli::default_config_dir()));
        return print(check.report, check.status);
    }
    const std::string path = cmd.plugin.value_or(default_plugin_path());
    auto loaded = Host::load(path);
    if (!loaded) {
        return failure(loaded.error());
    }
    const Host& host = loaded.value();

    if (*cmd.verb == Verb::Check) {
        return print(format_summary(path, host.summary(), host.info()), FOUND);
    }
    if (cmd.config) {
        host.init(*cmd.config);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(cmd.after_init_ms));
    StderrCapture plugin_said;
    auto rows = host.query(cmd.text, QUERY_TIMEOUT);
    // An empty search that the plugin spoke about is a compositor it could not
    // reach (its message has gone to standard error already), unless all it
    // said is that the list it read left windows out.
    const bool unreachable = says_search_failed(plugin_said.finish()) && rows && rows.value().empty();
    if (!rows) {
        return failure("query: " + rows.error());
    }
    if (unreachable) {
        return FAILED;
    }
    if (*cmd.verb == Verb::Query) {
        return print(cmd.json ? rows_to_json(rows.value()) : format_rows(rows.value()),
                     rows.value().empty() ? NOTHING_FOUND : FOUND);
    }
    if (cmd.row >= rows.value().size()) {
        failure("select: row " + std::to_string(cmd.row) + " does not exist (" +
                std::to_string(rows.value().size()) + " rows)");
        return NOTHING_FOUND;
    }
    StderrCapture selection_said;
    auto selected = host.select(rows.value()[cmd.row]);
    // The handler answers even when the compositor refused the focus request;
    // its message on standard error is the only sign.
    const bool refused = says_focus_failed(selection_said.finish());
    if (!selected) {
        return failure("select: " + selected.error());
    }
    return print(std::string(outcome_name(selected.value().outcome)) + "\n",
                 refused ? FAILED : FOUND);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto cmd = parse_command(args);
    if (!cmd) {
        return tessaly::cli::usage_error(TOOL, cmd.error());
    }
    if (cmd.value().help) {
        return tessaly::cli::print(TOOL, help_text(cmd.value().verb));
    }
    if (cmd.value().version) {
        return tessaly::cli::print(TOOL, std::string(TOOL) + " " + tessaly::VERSION + "\n");
    }
    return run(cmd.value());
}
