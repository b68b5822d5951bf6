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

#include "core/utf8.hpp"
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
  --         end of options: the next argument is PATTERN

exit status: 0 a line was printed; 1 no line matched; 2 a usage error, or
standard input could not be read or standard output written.
)";

void put(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

void say(std::string_view text) {
    put(STDERR_FILENO, text);
}

struct Options {
    bool scores = false;
    bool sort = false;
    bool help = false;
    bool version = false;
    std::string_view pattern;
};

// Answers the complaint about the command line, or nothing when it is usable.
std::optional<std::string> parse(int argc, char** argv, Options& options) {
    bool have_pattern = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--scores") {
            options.scores = true;
        } else if (!options_done && arg == "--sort") {
            options.sort = true;
        } else if (!options_done && (arg == "--help" || arg == "-h")) {
            options.help = true;
            return std::nullopt;
        } else if (!options_done && arg == "--version") {
            options.version = true;
            return std::nullopt;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + std::string(arg) + "'";
        } else if (have_pattern) {
            return "one PATTERN expected (quote it)";
        } else {
            options.pattern = arg;
            have_pattern = true;
            options_done = true;
        }
    }
    if (!have_pattern) {
        return std::string("PATTERN is missing");
    }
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
        say("tessaly-filter: " + *complaint + " (try --help)\n");
        say(USAGE);
        return 2;
    }
    if (options.help) {
        put(STDOUT_FILENO, std::string(USAGE) + std::string(HELP));
        return 0;
    }
    if (options.version) {
        put(STDOUT_FILENO, std::string("tessaly-filter ") + tessaly::VERSION + "\n");
        return 0;
    }
    if (!tessaly::is_valid_utf8(options.pattern)) {
        say("tessaly-filter: the pattern is not valid UTF-8\n");
        return 2;
    }

    const tessaly::fuzzy::VorloMatcherV2 scorer;
    const tessaly::fuzzy::PreparedPattern pattern = scorer.prepare(options.pattern);
    LineReader reader(STDIN_FILENO);
    std::optional<tessaly::filter::CandidateScan> scan;
    if (tessaly::filter::CandidateScan::usable(options.pattern)) {
        scan.emplace(options.pattern, pattern.case_sensitive());
        reader.skip_with(&*scan);
    }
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
        const std::optional<std::int64_t> score = scorer.fuzzy_match(line.text, pattern);
        if (!score) {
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
        say("tessaly-filter: skipped " + std::to_string(skipped) +
            (skipped == 1 ? " line that is" : " lines that are") + " not valid UTF-8\n");
    }
    if (status == ReadStatus::Error) {
        say(std::string("tessaly-filter: cannot read standard input: ") +
            std::strerror(reader.error()) + "\n");
        return 2;
    }
    if (write_failed) {
        say("tessaly-filter: cannot write standard output\n");
        return 2;
    }
    return printed > 0 ? 0 : 1;
}
