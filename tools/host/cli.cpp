/*
 * Turns the host's arguments into a Command and builds the text it prints: help, rows as
 * tab-separated lines or JSON, and the plugin summary. parse_command settles the verb first,
 * because the verb decides which option rules split the remaining arguments and how many operands
 * are allowed. The formatting functions work only from their arguments, and both row formats read
 * UTF-8 strings defensively, so that odd bytes in a row cannot break a line or a JSON string.
 * default_plugin_path is the one function here that asks the system anything: where the program
 * lies and whether an installed plugin is beside it.
 */
#include "cli.hpp"

#include "cli/options.hpp"
#include "terminal_text.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <filesystem>

namespace tessaly::host {
namespace {

// An installed host finds the installed plugin by the path from its own
// directory to the plugin's, which the build works out from the install dirs.
constexpr const char* INSTALLED_PLUGIN = TESSALY_PLUGIN_FROM_BINDIR "/libtessaly.so";

using cli::OptionRule;

// The flag in a rule is true for an option that takes a value. Each name listed here needs its
// branch in parse_command's option loop, which passes over a name it does not know without a word.
std::vector<OptionRule> options_for(Verb verb) {
    std::vector<OptionRule> options = {{"--help", false}, {"-h", false}, {"--version", false}};
    // check-config reads the settings file with the reader built into the host, so there is no
    // plugin to name.
    if (verb != Verb::CheckConfig) {
        options.push_back({"--plugin", true});
    }
    switch (verb) {
        case Verb::Check:
        case Verb::CheckConfig:
            break;
        case Verb::Query:
            options.insert(options.end(),
                           {{"--config", true}, {"--after-init", true}, {"--json", false}});
            break;
        case Verb::Select:
            options.insert(options.end(),
                           {{"--config", true}, {"--after-init", true}, {"--row", true}});
            break;
    }
    return options;
}

// The word the user typed for the verb, put before error messages. The switch has no default, so a
// compiler can warn when a new verb is left out; the "?" is reached only by a value outside the
// enum.
const char* verb_name(Verb verb) {
    switch (verb) {
        case Verb::Check:
            return "check";
        case Verb::Query:
            return "query";
        case Verb::Select:
            return "select";
        case Verb::CheckConfig:
            return "check-config";
    }
    return "?";
}

// Takes plain decimal digits and nothing else. from_chars skips no blanks and accepts no plus
// sign, and for an unsigned type no minus either, so " 2", "+2" and "-1" are all refused.
Result<uint64_t, std::string> parse_number(std::string_view s, std::string_view option,
                                           std::string_view what) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Comparing `end` with the end of the text refuses a number with a tail: "12x" parses as 12
    // but stops at the x. A value past 64 bits, such as 18446744073709551616, is refused through
    // `ec`.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) {
        return Err{std::string(option) + " needs " + std::string(what) + ", got '" +
                   std::string(s) + "'"};
    }
    return value;
}

// A launcher calls init as it starts and searches only once the user types:
// the settings are read by then. A search started at once may find them not
// yet read and use the defaults, as a launcher's would.
const std::string AFTER_INIT =
    "  --after-init MS  wait MS milliseconds after init before searching (default 0)\n";

}  // namespace

// `args` starts at the command word, without the program's name. Errors found before the verb is
// known stand alone; later ones begin with the verb, as in "select: --row needs a row number, got
// 'x'".
Result<Command, std::string> parse_command(const std::vector<std::string_view>& args) {
    Command cmd;
    if (args.empty()) {
        return Err{std::string("no command given")};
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
    } else if (first == "check-config") {
        cmd.verb = Verb::CheckConfig;
    } else {
        return Err{(first.starts_with("-") ? "unknown option '" : "unknown command '") +
                   std::string(first) + "'"};
    }
    // The verb is stored in `cmd` before the options are looked at, so `query --help` returns with
    // both help and the verb set, and help_text can then answer for that verb alone.
    const Verb verb = *cmd.verb;
    const std::string where = std::string(verb_name(verb)) + ": ";
    const std::vector<OptionRule> rules = options_for(verb);
    auto line = cli::split_command_line(std::span(args).subspan(1), rules);
    if (!line) {
        return Err{where + line.error()};
    }
    // Help or version ends the parse at once, before the operands are counted, so `query --help`
    // is no error though TEXT is missing. A bad number met earlier in the list still wins over a
    // later --help. When an option is repeated, the later value replaces the earlier one.
    for (const cli::GivenOption& option : line.value().options) {
        if (option.name == "--help" || option.name == "-h") {
            cmd.help = true;
            return cmd;
        }
        if (option.name == "--version") {
            cmd.version = true;
            return cmd;
        }
        if (option.name == "--plugin") {
            cmd.plugin = std::string(option.value);
        } else if (option.name == "--config") {
            cmd.config = std::string(option.value);
        } else if (option.name == "--json") {
            cmd.json = true;
        } else if (option.name == "--row") {
            auto row = parse_number(option.value, "--row", "a row number");
            if (!row) {
                return Err{where + row.error()};
            }
            cmd.row = row.value();
        } else if (option.name == "--after-init") {
            auto ms = parse_number(option.value, "--after-init", "a number of milliseconds");
            if (!ms) {
                return Err{where + ms.error()};
            }
            cmd.after_init_ms = ms.value();
        }
    }
    const std::vector<std::string_view>& positional = line.value().operands;

    // check takes no operand and check-config at most one. The message names the last operand:
    // `check-config a b` complains about 'b'. A check-config with none or one goes on to the next
    // branch.
    if (verb == Verb::Check || (verb == Verb::CheckConfig && positional.size() > 1)) {
        if (!positional.empty()) {
            return Err{where + "unexpected argument '" + std::string(positional.back()) + "'"};
        }
        return cmd;
    }
    // Without DIR, cmd.config is left as it was, and choosing the default directory is up to the
    // caller.
    if (verb == Verb::CheckConfig) {
        if (!positional.empty()) {
            cmd.config = std::string(positional.front());
        }
        return cmd;
    }
    // Only query and select get here, and they need exactly one operand. Words are not joined:
    // `query foo bar` is refused with "got 2", because joining would lose the user's own spacing.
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

// Built on each call because the plugin paragraph contains the path set by the build. That
// paragraph is shared by the three verbs that take --plugin; check-config leaves it out.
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
        // The escapes promised here are carried out by escape_for_terminal and, for --json, by
        // json_string. A change to either has to be made in this text too.
        case Verb::Query:
            return "usage: tessaly-host query [--plugin PATH] [--config DIR] [--after-init MS] "
                   "[--json] [--] TEXT\n"
                   "\n"
                   "Runs one search for TEXT and prints its rows, one per line: id, icon and\n"
                   "description, separated by tabs ('-' when absent). Exits 1 when there is\n"
                   "no row, 2 when the plugin could not reach the compositor (its own message\n"
                   "goes to standard error).\n"
                   "\n"
                   "A row is always one line, and a terminal acts on none of it: in the icon\n"
                   "and the description, a backslash is written \\\\, tab, newline and\n"
                   "carriage return \\t \\n \\r, other control bytes and bytes that are not\n"
                   "UTF-8 \\xHH, and C1 controls, U+2028, U+2029 and the bidirectional\n"
                   "controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) \\u{HHHH}.\n"
                   "--json writes the same characters as JSON escapes (\\u001b, \\u202e).\n"
                   "\n" +
                   plugin +
                   "  --config DIR   call init with DIR before searching\n" + AFTER_INIT +
                   "  --json         print one JSON array of objects with title, description,\n"
                   "                 icon, id and use_pango (null when absent)\n";
        case Verb::Select:
            return "usage: tessaly-host select [--plugin PATH] [--config DIR] [--after-init MS] "
                   "[--row N] [--] TEXT\n"
                   "\n"
                   "Runs one search for TEXT, hands row N to handle_selection and prints the\n"
                   "result's variant: Close, Refresh, Copy or Stdout. Exits 1 when the search\n"
                   "has no row N, 2 when the plugin could not reach the compositor.\n"
                   "\n" +
                   plugin + "  --config DIR   call init with DIR before searching\n" + AFTER_INIT +
                   "  --row N        the row to choose, counting from 0 (default 0)\n";
        case Verb::CheckConfig:
            return "usage: tessaly-host check-config [--] [DIR]\n"
                   "\n"
                   "Reads DIR/tessaly.ron with the plugin's own settings reader and says what\n"
                   "the plugin makes of it: why it gives the defaults (the file is missing, or\n"
                   "at which line and column it is not a settings record), or which fields it\n"
                   "applies, with a line for each value it does not take and each name that is\n"
                   "no setting. DIR is the directory the launcher gives the plugin; by default\n"
                   "$XDG_CONFIG_HOME/tessaly, or ~/.config/tessaly. Exits 0 when the file\n"
                   "applies, 1 when the plugin gives the defaults or a field keeps its default.\n";
    }
    return {};
}

}  // namespace

// With a verb, only that verb's help; without one, the general text with the help of all four
// verbs set inside it, so a verb's options are described in one place.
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
           "  check-config  say what the plugin makes of a settings file\n"
           "\n" +
           verb_help(Verb::Check) + "\n" + verb_help(Verb::Query) + "\n" + verb_help(Verb::Select) +
           "\n" + verb_help(Verb::CheckConfig) + "\n"
           "An option's value may follow it or an '=' (--row 2, --row=2); '--' ends the\n"
           "options, so a TEXT may begin with '-'.\n"
           "\n"
           "exit status: 0 success; 1 nothing found (no rows, no such row), or a\n"
           "settings file that does not apply; 2 a usage error, a refused plugin, or a\n"
           "plugin that could not reach the compositor.\n";
}

// Both strings are escaped before they are joined, so the tabs and newlines added here are the
// only ones in the output and a script can split on them. A row with id 3, no icon and the
// description "a", tab, "b" becomes 3, tab, -, tab, a\tb. No rows give an empty string.
std::string format_rows(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& row : rows) {
        out += row.id ? std::to_string(*row.id) : "-";
        out += '\t';
        out += row.icon ? escape_for_terminal(*row.icon) : "-";
        out += '\t';
        out += row.description ? escape_for_terminal(*row.description) : "-";
        out += '\n';
    }
    return out;
}

// Returns the text with its surrounding quotes, ready to be placed in a document. The result is
// valid JSON for any input bytes, since what does not decode is replaced instead of copied.
std::string json_string(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    // Writes four hex digits, highest first: U+202E gives 2, 0, 2, e through the shifts 12, 8, 4
    // and 0. Four digits reach only U+FFFF, so a hidden control above that would need a surrogate
    // pair here.
    auto escape = [&](std::string& out, char32_t c) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += HEX[(c >> shift) & 15];
        }
    };
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        const std::size_t len = utf8_sequence_at(text, i, c);
        if (len == 0) {
            // Not UTF-8 (a stray continuation byte, an overlong form, a
            // surrogate, a cut sequence): one replacement character per byte.
            out += "\\ufffd";
            ++i;
            continue;
        }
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
                // The same string, written so that a terminal showing the
                // JSON acts on none of it (see terminal_text.hpp).
                if (c < 0x20 || c == 0x7F || is_hidden_control(c)) {
                    escape(out, c);
                } else {
                    // Other characters keep their UTF-8 bytes, which JSON allows, so an accented
                    // letter stays readable instead of becoming an escape.
                    out.append(text.substr(i, len));
                }
        }
        i += len;
    }
    out += '"';
    return out;
}

// Unlike format_rows, this includes the title and use_pango and tells an absent string from an
// empty one: null against "". No rows give "[]" and a newline, still a complete document.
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

// Labels are padded to 15 characters so that the values line up; a new line should keep that
// width. The entry point names and the "of 15" are fixed text, not taken from `s`, and have to be
// kept in step with the checks by hand.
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
    // The plugin's own words, printed as a row's are.
    out += "info:          " + escape_for_terminal(info.name) + " (icon " +
           escape_for_terminal(info.icon) + ")\n";
    return out;
}

std::string default_plugin_path() {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. If the
    // link cannot be read, `dir` stays "." and the search starts from the working directory.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (n > 0) {
        std::string self(exe, static_cast<size_t>(n));
        if (auto slash = self.rfind('/'); slash != std::string::npos) {
            dir = self.substr(0, slash);
        }
    }
    // The installed layout is asked first, so an installed host never takes a
    // stray library from the directory beside its own. Only a plugin that is
    // not there sends it on to the build tree's place: one that is there but
    // cannot be read (a directory made 0700 by a umask) is the one to load,
    // and its load failure says why, where the build tree's would only say
    // that no such file exists.
    namespace fs = std::filesystem;
    // lexically_normal folds ".." by text alone, without following links: /opt/bin joined with
    // ../lib/x.so becomes /opt/lib/x.so. This gives a clean path for messages as well as for
    // loading.
    const fs::path installed = (fs::path(dir) / INSTALLED_PLUGIN).lexically_normal();
    struct stat found {};
    // errno is meaningful only because stat has just failed, so nothing may come between the two
    // tests. ENOTDIR counts as not there, since a plain file stands where a directory was
    // expected; EACCES, for one, keeps the installed path.
    if (::stat(installed.c_str(), &found) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
        return installed.string();
    }
    // Returned without a check that it exists; a missing library shows up when the caller loads
    // it. For a host in /work/build/bin this is /work/build/lib/libtessaly.so.
    return (fs::path(dir) / "../lib/libtessaly.so").lexically_normal().string();
}

}  // namespace tessaly::host
