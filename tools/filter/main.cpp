// tessaly-filter [--scores] [--sort] PATTERN
//
// Scores every line of standard input as the choice against PATTERN with one
// default scorer and prints the lines that have a score, in input order (or by
// score, highest first, with --sort). Exit status as grep: 0 when a line was
// printed, 1 when none matched, 2 on a usage or read error.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "cli/report.hpp"
#include "core/utf8.hpp"
#include "core/utf8_codec.hpp"
#include "fuzzy/matcher.hpp"
#include "line_reader.hpp"
#include "output.hpp"
#include "version.hpp"

namespace {

using tessaly::filter::Line;
using tessaly::filter::LineReader;
using tessaly::filter::Output;
using tessaly::filter::ReadStatus;

constexpr std::string_view USAGE = "usage: tessaly-filter [--scores] [--sort] [--] PATTERN\n";

constexpr std::string_view HELP = R"(
Scores each line of standard input against PATTERN with the plugin's default
fuzzy scorer and prints the lines that match, in input order. The pattern is
used whole, spaces included. Lines that are not valid UTF-8 are skipped and
counted on standard error.

  --scores   prefix each printed line with its score and a tab
  --sort     print by score, highest first; equal scores keep input order
  --help     print this help and exit
  --version  print the version and exit
  --         end of options: the next argument is PATTERN, even one that
             begins with '-' (options may come before or after PATTERN)

exit status: 0 a line was printed; 1 no line matched; 2 a usage error, or
standard input could not be read or standard output written.
)";

constexpr std::string_view TOOL = "tessaly-filter";

struct Options {
    bool scores = false;
    bool sort = false;
    bool help = false;
    bool version = false;
    std::string_view pattern;
};

constexpr tessaly::cli::OptionRule OPTIONS[] = {
    {"--scores", false}, {"--sort", false}, {"--help", false}, {"-h", false}, {"--version", false},
};

// Answers the complaint about the command line, or nothing when it is usable.
std::optional<std::string> parse(int argc, char** argv, Options& options) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    auto line = tessaly::cli::split_command_line(args, OPTIONS);
    if (!line) {
        return std::move(line.error());
    }
    for (const tessaly::cli::GivenOption& option : line.value().options) {
        options.scores = options.scores || option.name == "--scores";
        options.sort = options.sort || option.name == "--sort";
        options.help = options.help || option.name == "--help" || option.name == "-h";
        options.version = options.version || option.name == "--version";
    }
    if (options.help || options.version) {
        return std::nullopt;
    }
    const auto& operands = line.value().operands;
    if (operands.empty()) {
        return std::string("PATTERN is missing");
    }
    if (operands.size() > 1) {
        return "one PATTERN expected, got " + std::to_string(operands.size()) + " (quote it)";
    }
    options.pattern = operands.front();
    return std::nullopt;
}

// A matching line kept for --sort: its bytes live in one shared arena.
struct Kept {
    std::int64_t score;
    std::size_t offset;
    std::size_t length;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto complaint = parse(argc, argv, options)) {
        return tessaly::cli::usage_error(TOOL, *complaint);
    }
    if (options.help) {
        return tessaly::cli::print(TOOL, std::string(USAGE) + std::string(HELP));
    }
    if (options.version) {
        return tessaly::cli::print(TOOL, std::string(TOOL) + " " + tessaly::VERSION + "\n");
    }
    if (!tessaly::is_valid_utf8(options.pattern)) {
        return tessaly::cli::usage_error(TOOL, "the pattern is not valid UTF-8");
    }

    const tessaly::fuzzy::VorloMatcherV2 scorer;
    const tessaly::fuzzy::PreparedPattern pattern = scorer.prepare(options.pattern);
    LineReader reader(STDIN_FILENO);
    std::optional<tessaly::filter::CandidateScan> scan;
    if (tessaly::filter::CandidateScan::usable(options.pattern)) {
        scan.emplace(options.pattern, pattern.case_sensitive());
        reader.skip_with(&*scan);
    }
    // A line has a score exactly when the pattern is a subsequence of it
    // under the case rule; for an ASCII pattern the scan's byte test says
    // just that. So when no score is printed nor ordered by, the score is
    // never worked out.
    const bool byte_test_decides =
        scan && !options.scores && !options.sort && tessaly::is_ascii(options.pattern);
    Output out(STDOUT_FILENO);
    std::string arena;
    std::vector<Kept> kept;
    std::uint64_t printed = 0;
    std::uint64_t skipped = 0;
    bool write_failed = false;

    Line line;
    ReadStatus status;
    while ((status = reader.next(line)) == ReadStatus::Line) {
        if (!line.valid_utf8) {
            ++skipped;
            continue;
        }
        std::optional<std::int64_t> score;
        if (!byte_test_decides) {
            score = scorer.fuzzy_match(line.text, pattern);
            if (!score) {
                continue;
            }
        } else if (!line.holds_pattern && !scan->holds(line.text)) {
            continue;
        }
        ++printed;
        if (options.sort) {
            kept.push_back(Kept{*score, arena.size(), line.text.size()});
            arena.append(line.text);
        } else if (!out.put(line.text, options.scores ? &*score : nullptr)) {
            write_failed = true;
            break;
        }
    }

    if (options.sort && !write_failed) {
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Kept& a, const Kept& b) { return a.score > b.score; });
        for (const Kept& k : kept) {
            const std::string_view text(arena.data() + k.offset, k.length);
            if (!out.put(text, options.scores ? &k.score : nullptr)) {
                write_failed = true;
                break;
            }
        }
    }
    if (!write_failed && !out.flush()) {
        write_failed = true;
    }

    if (skipped > 0) {
        tessaly::cli::complain(TOOL, "skipped " + std::to_string(skipped) +
                                         (skipped == 1 ? " line that is" : " lines that are") +
                                         " not valid UTF-8");
    }
    if (status == ReadStatus::Error) {
        tessaly::cli::complain(TOOL,
                               "cannot read standard input: " + tessaly::cli::reason(reader.error()));
        return tessaly::cli::FAILED;
    }
    if (write_failed) {
        tessaly::cli::complain(TOOL,
                               "cannot write standard output: " + tessaly::cli::reason(out.error()));
        return tessaly::cli::FAILED;
    }
    return printed > 0 ? 0 : 1;
}
