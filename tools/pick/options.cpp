/*
 * Turns the arguments of tessaly-pick into an Options value, or into an error text that main()
 * reports as a usage error. The arguments are first split against a table of known names, then
 * each option found is checked and stored in turn, and leftover operands are refused last. Nothing
 * is printed or loaded here: help and version are only noted as flags, and main() acts on them
 * once the whole line has parsed.
 */
#include "options.hpp"

#include <charconv>
#include <cstdlib>

#include "cli/config_dir.hpp"
#include "cli/options.hpp"
#include "core/utf8.hpp"
#include "version.hpp"

namespace tessaly::pick {
namespace {

// More rows than any terminal has; keeps the arithmetic of the layout small.
constexpr unsigned MAX_HEIGHT = 1000;

// Accepts plain decimal digits only: std::from_chars takes no leading blank or plus sign, and no
// minus for an unsigned type.
Result<unsigned, std::string> parse_height(std::string_view s) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end check refuses trailing text: for "12x" the parse yields 12 but stops at the x. A
    // number too big for unsigned sets ec, while 0 and 1001 parse well and fail the range tests.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || value == 0 ||
        value > MAX_HEIGHT) {
        return Err{"--height needs a number of rows from 1 to " + std::to_string(MAX_HEIGHT) +
                   ", got '" + std::string(s) + "'"};
    }
    return value;
}

// The flag is true for the options whose value parse_options() reads. A name added here needs a
// branch there too, since the last branch takes whatever is left as --log.
constexpr cli::OptionRule OPTIONS[] = {
    {"--plugin", true}, {"--config", true}, {"--log", true},
    {"--height", true}, {"--query", true},  {"--print-result", false},
    {"--help", false},  {"-h", false},      {"--version", false},
};

}  // namespace

// The first error found ends the parse, even after --help: "--help --height 0" answers the height
// error, not the help.
Result<Options, std::string> parse_options(const std::vector<std::string_view>& args) {
    auto line = cli::split_command_line(args, OPTIONS);
    if (!line) {
        return Err{std::move(line.error())};
    }
    Options options;
    // A repeated option overwrites what an earlier one stored, so with "--height 5 --height 8" the
    // result is 8.
    for (const cli::GivenOption& option : line.value().options) {
        const std::string_view name = option.name;
        const std::string_view value = option.value;
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--print-result") {
            options.print_result = true;
        } else if (name == "--height") {
            auto height = parse_height(value);
            if (!height) {
                return Err{std::move(height.error())};
            }
            options.height = height.value();
        } else if (name == "--query") {
            // The query becomes the starting text of the line editor, whose cursor steps over
            // whole characters and relies on valid UTF-8.
            if (!is_valid_utf8(value)) {
                return Err{std::string("--query needs UTF-8 text")};
            }
            options.query = std::string(value);
        } else if (value.empty()) {
            // Placed after --height and --query on purpose: the first has its own message for an
            // empty value, and an empty query is not refused here. The three paths below share
            // this test.
            return Err{std::string(name) + " needs a non-empty value"};
        } else if (name == "--plugin") {
            options.plugin = std::string(value);
        } else if (name == "--config") {
            options.config = std::string(value);
        } else {
            options.log = std::string(value);
        }
    }
    // Checked after the options, so a bad option is reported before a stray argument; only the
    // first stray one is named.
    if (!line.value().operands.empty()) {
        return Err{"unexpected argument '" + std::string(line.value().operands.front()) + "'"};
    }
    return options;
}

// Written by hand, so the default of 12 rows, the option names and the exit statuses must be
// changed here along with Options, OPTIONS and main().
std::string help_text() {
    return "usage: tessaly-pick [--plugin PATH] [--config DIR] [--height N] [--query TEXT]\n"
           "                    [--log FILE] [--print-result] [--]\n"
           "       tessaly-pick --help | --version\n"
           "\n"
           "A window switcher in the terminal: loads the plugin the way a launcher does,\n"
           "lists the windows that match what you type, and focuses the one you choose.\n"
           "It draws below the cursor on /dev/tty, so standard output may be redirected.\n"
           "The plugin's messages (a compositor it cannot reach) show on the line under\n"
           "the prompt; the count beside the prompt is the highlighted row's place and\n"
           "the number of rows (3/12). The characters of a row that the typed text\n"
           "matched are bold, the ones the plugin's highlight: true marks. While it\n"
           "runs, a window that opens, closes, moves or is retitled changes the rows\n"
           "without a keystroke (the compositor's event socket, .socket2.sock).\n"
           "\n"
           "  --plugin PATH   the plugin library (default: as tessaly-host finds it)\n"
           "  --config DIR    the configuration directory handed to the plugin (default:\n"
           "                  $XDG_CONFIG_HOME/tessaly or ~/.config/tessaly)\n"
           "  --height N      show at most N rows (default 12, never more than the\n"
           "                  terminal has room for)\n"
           "  --query TEXT    start with TEXT typed\n"
           "  --log FILE      append the plugin's standard error to FILE (default: hold\n"
           "                  it and print it once the picker is gone)\n"
           "  --print-result  print the plugin's answer to the choice (e.g. Close)\n"
           "  --help          print this help\n"
           "  --version       print the version\n"
           "  --              end of the options\n"
           "\n"
           "keys:\n"
           "  text, Backspace, Delete   edit what is typed (a paste is text, newlines too)\n"
           "  Ctrl-U, Ctrl-W, Ctrl-K    clear it, delete the word before the cursor,\n"
           "                            delete from the cursor to the end\n"
           "  Left, Right               move within it\n"
           "  Home, End, Ctrl-A, Ctrl-E go to its start, its end\n"
           "  Up, Down, Ctrl-P, Ctrl-N  move between rows; Page Up, Page Down by pages\n"
           "  Enter                     focus the highlighted window\n"
           "  Shift-Delete              close the highlighted window (closewindow)\n"
           "  Alt-Enter                 bring it to your workspace (movetoworkspace)\n"
           "                            both stay in the picker; the status line says\n"
           "                            what the compositor answered\n"
           "  Esc, Ctrl-C, Ctrl-G       leave without choosing\n"
           "\n"
           "exit status: 0 a window was chosen and focused, 1 Enter with no rows, 2 usage\n"
           "or load error, an output that cannot be written, or a focus the compositor\n"
           "refused (the plugin's words say why), 130 left without choosing; a signal\n"
           "ends it as it ends any program.\n";
}

std::string version_text() {
    return std::string("tessaly-pick ") + VERSION + "\n";
}

// The cli:: prefix matters: the bare name would find this function and call it without end.
std::string default_config_dir() {
    return cli::default_config_dir();
}

}  // namespace tessaly::pick
