/*
 * Sorts the arguments in one left-to-right pass into operands and options, looking up the latter
 * in the caller's rules and returning at the first error. The result holds views into the argument
 * and rule text, so both must outlive it. A repeated option yields one entry per use.
 */
#include "cli/options.hpp"

namespace tessaly::cli {

Result<CommandLine, std::string> split_command_line(std::span<const std::string_view> args,
                                                    std::span<const OptionRule> rules) {
    CommandLine line;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string_view name = arg;
        std::string_view value;
        bool inline_value = false;
        // The split is at the first '=', so `--a=b=c` has the value `b=c`, and `--a=` counts as
        // given with an empty value.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inline_value = true;
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& s : rules) {
            if (s.name == name) {
                rule = &s;
            }
        }
        if (rule == nullptr) {
            return Err{"unknown option '" + std::string(name) + "'"};
        }
        if (!rule->takes_value && inline_value) {
            return Err{std::string(name) + " takes no value"};
        }
        if (rule->takes_value && !inline_value) {
            if (i + 1 >= args.size()) {
                return Err{std::string(name) + " needs a value"};
            }
            // The next argument is taken whatever it looks like, even `--`; advancing i keeps it
            // from being read again.
            value = args[++i];
        }
        line.options.push_back(GivenOption{rule->name, value});
    }
    return line;
}

}  // namespace tessaly::cli
