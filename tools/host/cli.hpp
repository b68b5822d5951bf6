#pragma once
// The command line of tessaly-host, kept apart from main() so it can be tested:
// parsing, the help texts and the two renderings of result rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "host.hpp"

namespace tessaly::host {

enum class Verb { Check, Query, Select, CheckConfig };

struct Command {
    std::optional<Verb> verb;           // absent: only help was asked for
    bool help = false;                  // print `help_text(verb)` and exit 0
    bool version = false;               // print the version line and exit 0
    std::optional<std::string> plugin;  // --plugin; absent: beside the executable
    std::optional<std::string> config;  // --config (query, select), DIR (check-config)
    bool json = false;                  // --json (query)
    uint64_t after_init_ms = 0;         // --after-init (query, select)
    uint64_t row = 0;                   // --row (select)
    std::string text;                   // TEXT (query, select)
};

// `args` excludes the program name.
Result<Command, std::string> parse_command(const std::vector<std::string_view>& args);

// The full help, every command's included, when `verb` is absent.
std::string help_text(std::optional<Verb> verb);

// One line per row: id, icon, description, separated by tabs; "-" for absent.
std::string format_rows(const std::vector<Row>& rows);

// One JSON array of objects with title, description, icon, id, use_pango;
// absent fields are null. Bytes that are not UTF-8 become U+FFFD.
std::string rows_to_json(const std::vector<Row>& rows);

// `text` as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

// The summary that `check` prints for a verified plugin.
std::string format_summary(const std::string& path, const HeaderSummary& summary, const Info& info);

// The installed plugin beside the running executable (../lib/<triplet>/tessaly/
// or ../lib/tessaly/, as the install dirs say) unless nothing is there, else
// ../lib/libtessaly.so as in the build tree. An installed plugin that cannot
// be reached is still the one named, so loading it says why.
std::string default_plugin_path();

}  // namespace tessaly::host
