// tessaly-pick: the plugin as a window switcher in a terminal.

#include <fcntl.h>
#include <unistd.h>

#include "cli.hpp"
#include "cli/report.hpp"
#include "display_text.hpp"
#include "host.hpp"
#include "options.hpp"
#include "own_terminal.hpp"
#include "picker.hpp"
#include "plugin_stderr.hpp"
#include "plugin_words.hpp"
#include "session.hpp"
#include "signals.hpp"
#include "terminal.hpp"

namespace {

using namespace tessaly;
using namespace tessaly::pick;

constexpr int CHOSEN = 0;
constexpr int NOTHING_TO_CHOOSE = 1;
constexpr int FAILED = cli::FAILED;
constexpr int LEFT = 130;
constexpr std::string_view TOOL = "tessaly-pick";

int failure(const std::string& message) {
    cli::complain(TOOL, message);
    return FAILED;
}

// A descriptor the caller left closed would otherwise be the next one
// opened, and the plugin's failure messages would go into it.
void open_missing_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) {
            ::open("/dev/null", O_RDWR);
        }
    }
}

int run(const Options& options) {
    use_utf8_characters();
    const std::string path = options.plugin.value_or(host::default_plugin_path());
    auto loaded = host::Host::load(path);
    if (!loaded) {
        return failure(loaded.error());
    }
    const host::Host& plugin = loaded.value();

    give_back_at_exit();
    const int signals = install_signal_handlers();
    if (signals < 0) {
        return failure("cannot watch for signals");
    }
    if (auto held = hold_stderr(options.log); !held) {
        return failure(held.error());
    }
    auto tty = take_terminal();
    if (!tty) {
        give_back();
        return failure(tty.error());
    }
    plugin.init(options.config.value_or(default_config_dir()));

    const PickerSetup setup{options.height, options.query, wait_style_from_environment(),
                            ancestor_pids()};
    const Choice choice = run_picker(plugin, tty.value(), signals, setup);
    switch (choice.kind) {
        case Choice::Kind::Row:
            break;
        case Choice::Kind::NoRows:
            give_back();
            return NOTHING_TO_CHOOSE;
        case Choice::Kind::Left:
            give_back();
            return LEFT;
        case Choice::Kind::Signal:
            end_by_signal(choice.signal);
        case Choice::Kind::TerminalGone:
            give_back();
            failure("the terminal closed");
            return LEFT;
    }
    // The interface stays, marked as waiting, while the plugin asks the
    // compositor; Ctrl-C can end a request that hangs. The handler answers
    // even when the compositor refused: its words during the call (held
    // with the others) are the only sign, as tessaly-host tells it.
    let_keys_signal();
    host::StderrCapture plugin_said;
    auto selected = plugin.select(choice.row);
    const bool refused = host::says_focus_failed(plugin_said.finish());
    give_back();
    if (!selected) {
        return failure("the plugin's answer to the choice: " + selected.error());
    }
    // A result that cannot be written fails the run, a refusal is still told.
    const int written =
        options.print_result
            ? cli::print(TOOL, std::string(host::outcome_name(selected.value().outcome)) + "\n")
            : 0;
    if (refused) {
        return failure("the window was not focused: the compositor refused or did not answer" +
                       (options.log ? " (the plugin's words are in " + *options.log + ")"
                                    : std::string()));
    }
    return written == 0 ? CHOSEN : FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    open_missing_standard_descriptors();
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto options = parse_options(args);
    if (!options) {
        return cli::usage_error(TOOL, options.error());
    }
    if (options.value().help) {
        return cli::print(TOOL, help_text());
    }
    if (options.value().version) {
        return cli::print(TOOL, version_text());
    }
    return run(options.value());
}
