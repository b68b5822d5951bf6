// tessaly-host: the reference launcher host on the command line.

#include <cstdio>
#include <iostream>

#include "cli.hpp"
#include "host.hpp"

namespace {

using namespace tessaly::host;

// Long enough for any compositor reply; a search that takes longer is a fault.
constexpr std::chrono::seconds QUERY_TIMEOUT{10};

int failure(const std::string& message) {
    std::cerr << "tessaly-host: " << message << "\n";
    return 1;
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
        return 0;
    }
    if (cmd.config) {
        host.init(*cmd.config);
    }
    auto rows = host.query(cmd.text, QUERY_TIMEOUT);
    if (!rows) {
        return failure("query: " + rows.error());
    }
    if (*cmd.verb == Verb::Query) {
        std::cout << (cmd.json ? rows_to_json(rows.value()) : format_rows(rows.value()));
        return 0;
    }
    if (cmd.row >= rows.value().size()) {
        return failure("select: row " + std::to_string(cmd.row) + " does not exist (" +
                       std::to_string(rows.value().size()) + " rows)");
    }
    auto selected = host.select(rows.value()[cmd.row]);
    if (!selected) {
        return failure("select: " + selected.error());
    }
    std::cout << outcome_name(selected.value().outcome) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto cmd = parse_command(args);
    if (!cmd) {
        std::cerr << "tessaly-host: " << cmd.error() << "\n";
        return 2;
    }
    if (cmd.value().help) {
        std::cout << help_text(cmd.value().verb);
        return 0;
    }
    int status = run(cmd.value());
    std::cout.flush();
    return std::cout ? status : failure("cannot write the output");
}
