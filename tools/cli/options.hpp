#pragma once
// The command line every tool shares: long options written `--name=value` or
// `--name value`, flags that take no value, operands anywhere among them, and
// `--` ending the options so an operand may begin with '-'. A lone "-" is an
// operand. Each tool decides what its options mean; this only splits.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tessaly::cli {

struct OptionRule {
    std::string_view name;  // as typed: "--plugin", "-h"
    bool takes_value;
};

struct GivenOption {
    std::string_view name;   // as the rule writes it
    std::string_view value;  // empty for a flag
};

struct CommandLine {
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string_view> operands;
};

// Fails with one sentence naming the argument: "unknown option '--x'",
// "--x needs a value", "--x takes no value".
Result<CommandLine, std::string> split_command_line(std::span<const std::string_view> args,
                                                    std::span<const OptionRule> rules);

}  // namespace tessaly::cli
