#include "cli.hpp"

#include <unistd.h>

#include <charconv>
#include <climits>
#include <filesystem>

namespace tessaly::host {
namespace {

// An installed host finds the installed plugin by the path from its own
// directory to the plugin's, which the build works out from the install dirs.
constexpr const char* INSTALLED_PLUGIN = TESSALY_PLUGIN_FROM_BINDIR "/libtessaly.so";

struct Option {
    std::string_view name;
    bool takes_value;
};

std::vector<Option> options_for(Verb verb) {
    switch (verb) {
        case Verb::Check:
            return {{"--plugin", true}};
        case Verb::Query:
            return {{"--plugin", true}, {"--config", true}, {"--json", false}};
        case Verb::Select:
            return {{"--plugin", true}, {"--row", true}};
    }
    return {};
}

const char* verb_name(Verb verb) {
    switch (verb) {
        case Verb::Check:
            return "check";
        case Verb::Query:
            return "query";
        case Verb::Select:
            return "select";
    }
    return "?";
}

Result<uint64_t, std::string> parse_row(std::string_view s) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) {
        return Err{"--row needs a row number, got '" + std::string(s) + "'"};
    }
    return value;
}

}  // namespace

Result<Command, std::string> parse_command(const std::vector<std::string_view>& args) {
    Command cmd;
    if (args.empty()) {
        return Err{std::string("no command given (try --help)")};
    }
    std::string_view first = args.front();
    if (first == "--help" || first == "-h" || first == "help") {
        cmd.help = true;
        return cmd;
    }
    if (first == "--version") {
        cmd.version = true;
        return cmd;
    }
    if (first == "check") {
        cmd.verb = Verb::Check;
    } else if (first == "query") {
        cmd.verb = Verb::Query;
    } else if (first == "select") {
        cmd.verb = Verb::Select;
    } else {
        return Err{"unknown command '" + std::string(first) + "' (try --help)"};
    }
    const Verb verb = *cmd.verb;
    const std::vector<Option> options = options_for(verb);
    const std::string where = std::string(verb_name(verb)) + ": ";

    std::vector<std::string_view> positional;
    bool options_done = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            cmd.help = true;
            return cmd;
        }
        if (arg == "--version") {
            cmd.version = true;
            return cmd;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const Option* option = nullptr;
        for (const Option& o : options) {
            if (o.name == name) {
                option = &o;
            }
        }
        if (option == nullptr) {
            return Err{where + "unknown option '" + std::string(name) + "'"};
        }
        if (!option->takes_value) {
            if (value) {
                return Err{where + std::string(name) + " takes no value"};
            }
        } else if (!value) {
            if (i + 1 >= args.size()) {
                return Err{where + std::string(name) + " needs a value"};
            }
            value = args[++i];
        }
        if (name == "--plugin") {
            cmd.plugin = std::string(*value);
        } else if (name == "--config") {
            cmd.config = std::string(*value);
        } else if (name == "--json") {
            cmd.json = true;
        } else if (name == "--row") {
            auto row = parse_row(*value);
            if (!row) {
                return Err{where + row.error()};
            }
            cmd.row = row.value();
        }
    }

    if (verb == Verb::Check) {
        if (!positional.empty()) {
            return Err{where + "unexpected argument '" + std::string(positional.front()) + "'"};
        }
        return cmd;
    }
    if (positional.size() != 1) {
        return Err{where + (positional.empty()
                                ? std::string("TEXT is missing")
                                : "one TEXT expected, got " + std::to_string(positional.size()) +
                                      " (quote it)")};
    }
    cmd.text = std::string(positional.front());
    return cmd;
}

namespace {

std::string verb_help(Verb verb) {
    const std::string plugin = "  --plugin PATH  the plugin library; by default " +
                               std::string(INSTALLED_PLUGIN) +
                               "\n"
                               "                 beside this program, else ../lib/libtessaly.so "
                               "(a build tree)\n";
    switch (verb) {
        case Verb::Check:
            return "usage: tessaly-host check [--plugin PATH]\n"
                   "\n"
                   "Verifies the plugin and prints a summary of its header. Exits 0 when the\n"
                   "plugin is accepted, 2 with the reason when it is refused.\n"
                   "\n" +
                   plugin;
        case Verb::Query:
            return "usage: tessaly-host query [--plugin PATH] [--config DIR] [--json] [--] TEXT\n"
                   "\n"
                   "Runs one search for TEXT and prints its rows, one per line: id, icon and\n"
                   "description, separated by tabs ('-' when absent). Exits 1 when there is\n"
                   "no row, 2 when the plugin could not reach the compositor (its own message\n"
                   "goes to standard error).\n"
                   "\n" +
                   plugin +
                   "  --config DIR   call init with DIR before searching\n"
                   "  --json         print one JSON array of objects with title, description,\n"
                   "                 icon, id and use_pango (null when absent)\n";
        case Verb::Select:
            return "usage: tessaly-host select [--plugin PATH] [--row N] [--] TEXT\n"
                   "\n"
                   "Runs one search for TEXT, hands row N to handle_selection and prints the\n"
                   "result's variant: Close, Refresh, Copy or Stdout. Exits 1 when the search\n"
                   "has no row N, 2 when the plugin could not reach the compositor.\n"
                   "\n" +
                   plugin + "  --row N        the row to choose, counting from 0 (default 0)\n";
    }
    return {};
}

}  // namespace

std::string help_text(std::optional<Verb> verb) {
    if (verb) {
        return verb_help(*verb);
    }
    return "usage: tessaly-host COMMAND [OPTIONS] [--] [TEXT]\n"
           "       tessaly-host --help | --version\n"
           "\n"
           "A reference launcher host: loads a plugin, verifies its header, layouts and\n"
           "calling convention, and drives its entry points.\n"
           "\n"
           "commands:\n"
           "  check   verify the plugin and print a summary of its header\n"
           "  query   run one search and print its rows\n"
           "  select  run one search and choose one of its rows\n"
           "\n" +
           verb_help(Verb::Check) + "\n" + verb_help(Verb::Query) + "\n" +
           verb_help(Verb::Select) +
           "\n"
           "'--' ends the options, so a TEXT may begin with '-'.\n"
           "\n"
           "exit status: 0 success; 1 nothing found (no rows, no such row); 2 a usage\n"
           "error, a refused plugin, or a plugin that could not reach the compositor.\n";
}

std::string format_rows(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& row : rows) {
        out += row.id ? std::to_string(*row.id) : "-";
        out += '\t';
        out += row.icon.value_or("-");
        out += '\t';
        out += row.description.value_or("-");
        out += '\n';
    }
    return out;
}

std::string json_string(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        out += "\\u00";
                        out += HEX[c >> 4];
                        out += HEX[c & 15];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence is copied whole; anything else (stray
        // continuation bytes, overlong forms, surrogates, truncation) is one
        // replacement character per offending byte.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        bool ok = len != 0 && len <= 4 && c <= 0xF4 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k) {
            ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        if (ok && len >= 3) {
            auto c1 = static_cast<unsigned char>(text[i + 1]);
            ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0) &&
                 !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (ok) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out += "\\ufffd";
            ++i;
        }
    }
    out += '"';
    return out;
}

std::string rows_to_json(const std::vector<Row>& rows) {
    auto optional = [](const std::optional<std::string>& s) {
        return s ? json_string(*s) : std::string("null");
    };
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (i > 0) {
            out += ',';
        }
        out += "{\"title\":" + json_string(row.title);
        out += ",\"description\":" + optional(row.description);
        out += ",\"icon\":" + optional(row.icon);
        out += ",\"id\":" + (row.id ? std::to_string(*row.id) : std::string("null"));
        out += ",\"use_pango\":" + std::string(row.use_pango ? "true" : "false");
        out += '}';
    }
    out += "]\n";
    return out;
}

std::string format_summary(const std::string& path, const HeaderSummary& s, const Info& info) {
    std::string out;
    out += "plugin:        " + path + "\n";
    out += "marker:        " + s.marker + "\n";
    out +=
        "loader abi:    " + std::to_string(s.abi_major) + "." + std::to_string(s.abi_minor) + "\n";
    out += "root module:   " + s.root_name + " " + s.root_version + "\n";
    out += "layouts:       " + std::to_string(s.layouts_checked) + " descriptions agree\n";
    out += "self-test:     " + std::to_string(s.self_tests_passed) + " of 15 entries agree\n";
    out += "entry points:  init, info, get_matches, poll_matches, handle_selection\n";
    out += "info:          " + info.name + " (icon " + info.icon + ")\n";
    return out;
}

std::string default_plugin_path() {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (n > 0) {
        std::string self(exe, static_cast<size_t>(n));
        if (auto slash = self.rfind('/'); slash != std::string::npos) {
            dir = self.substr(0, slash);
        }
    }
    // The installed layout is asked first, so an installed host never takes a
    // stray library from the directory beside its own.
    namespace fs = std::filesystem;
    const fs::path installed = (fs::path(dir) / INSTALLED_PLUGIN).lexically_normal();
    if (::access(installed.c_str(), F_OK) == 0) {
        return installed.string();
    }
    return (fs::path(dir) / "../lib/libtessaly.so").lexically_normal().string();
}

}  // namespace tessaly::host
