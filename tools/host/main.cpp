// tessaly-host: the reference launcher host on the command line. Exit status:
// 0 success, 1 nothing found (no rows, no such row), 2 a usage or run-time
// error, a plugin that could not reach the compositor included.

#include <cstdio>
#include <iostream>

#include "cli.hpp"
#include "host.hpp"
#include "plugin_stderr.hpp"
#include "version.hpp"

namespace {

using namespace tessaly::host;

// Long enough for any compositor reply; a search that takes longer is a fault.
constexpr std::chrono::seconds QUERY_TIMEOUT{10};

constexpr int FOUND = 0;
constexpr int NOTHING_FOUND = 1;
constexpr int FAILED = 2;

int failure(const std::string& message) {
    std::cerr << "tessaly-host: " << message << "\n";
    return FAILED;
}

int run(const Command& cmd) {
    const std::string path = cmd.plugin.value_or(default_plugin_path());
    auto loaded = Host::load(path);
    if (!loaded) {
        return failure(loaded.error());
    }
    const Host& host = loaded.value();

    if (*cmd.verb == Verb::Check) {
        std::cout << format_summary(path, host.summary(), host.info());
        return FOUND;
    }
    if (cmd.config) {
        host.init(*cmd.config);
    }
    StderrCapture plugin_said;
    auto rows = host.query(cmd.text, QUERY_TIMEOUT);
    // An empty search that the plugin spoke about is a compositor it could not
    // reach; its message has gone to standard error already.
    const bool unreachable = !plugin_said.finish().empty() && rows && rows.value().empty();
    if (!rows) {
        return failure("query: " + rows.error());
    }
    if (unreachable) {
        return FAILED;
    }
    if (*cmd.verb == Verb::Query) {
        std::cout << (cmd.json ? rows_to_json(rows.value()) : format_rows(rows.value()));
        return rows.value().empty() ? NOTHING_FOUND : FOUND;
    }
    if (cmd.row >= rows.value().size()) {
        std::cerr << "tessaly-host: select: row " << cmd.row << " does not exist ("
                  << rows.value().size() << " rows)\n";
        return NOTHING_FOUND;
    }
    StderrCapture selection_said;
    auto selected = host.select(rows.value()[cmd.row]);
    // The handler answers even when the compositor refused the focus request;
    // its message on standard error is the only sign.
    const bool refused = !selection_said.finish().empty();
    if (!selected) {
        return failure("select: " + selected.error());
    }
    std::cout << outcome_name(selected.value().outcome) << "\n";
    return refused ? FAILED : FOUND;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto cmd = parse_command(args);
    if (!cmd) {
        std::cerr << "tessaly-host: " << cmd.error() << "\n";
        return FAILED;
    }
    if (cmd.value().help) {
        std::cout << help_text(cmd.value().verb);
    } else if (cmd.value().version) {
        std::cout << "tessaly-host " << tessaly::VERSION << "\n";
    } else {
        const int status = run(cmd.value());
        std::cout.flush();
        return std::cout ? status : failure("cannot write the output");
    }
    std::cout.flush();
    return std::cout ? FOUND : failure("cannot write the output");
}
