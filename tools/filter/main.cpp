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

namespace {

using tessaly::filter::Line;
using tessaly::filter::LineReader;
using tessaly::filter::Output;
using tessaly::filter::ReadStatus;

constexpr std::string_view USAGE = "usage: tessaly-filter [--scores] [--sort] PATTERN\n";

void say(std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(STDERR_FILENO, text.data(), text.size());
        if (put <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

struct Options {
    bool scores = false;
    bool sort = false;
    std::string_view pattern;
};

bool parse(int argc, char** argv, Options& options) {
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
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return false;
        } else if (have_pattern) {
            return false;
        } else {
            options.pattern = arg;
            have_pattern = true;
            options_done = true;
        }
    }
    return have_pattern;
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
    if (!parse(argc, argv, options)) {
        say(USAGE);
        return 2;
    }
    if (!tessaly::is_valid_utf8(options.pattern)) {
        say("tessaly-filter: the pattern is not valid UTF-8\n");
        return 2;
    }

    const tessaly::fuzzy::VorloMatcherV2 scorer;
    LineReader reader(STDIN_FILENO);
    std::optional<tessaly::filter::CandidateScan> scan;
    if (tessaly::filter::CandidateScan::usable(options.pattern)) {
        scan.emplace(options.pattern,
                     tessaly::fuzzy::resolve_case(scorer.case_rule, options.pattern));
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
        const std::optional<std::int64_t> score = scorer.fuzzy_match(line.text, options.pattern);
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
