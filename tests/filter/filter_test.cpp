#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzzy/matcher.hpp"
#include "support/readable.hpp"
#include "support/sanitizers.hpp"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Filter : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessaly-filter-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the filter with `input` as the file on its standard input.
    Outcome run(const std::vector<std::string>& args, const std::string& input) {
        const fs::path in = dir_ / "in";
        std::ofstream(in, std::ios::binary) << input;
        return run_from(args, in);
    }

    // `memory_limit` bounds the filter's address space (0: no bound).
    Outcome run_from(const std::vector<std::string>& args, const fs::path& in,
                     rlim_t memory_limit = 0) {
        const fs::path out = dir_ / "out";
        const fs::path err = dir_ / "err";
        std::vector<char*> argv;
        std::string program = TESSALY_FILTER_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const rlimit limit{memory_limit, memory_limit};
            if (memory_limit != 0 && setrlimit(RLIMIT_AS, &limit) != 0) {
                _exit(127);
            }
            const int fd_in = open(in.c_str(), O_RDONLY);
            const int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd_in < 0 || fd_out < 0 || fd_err < 0 || dup2(fd_in, 0) < 0 ||
                dup2(fd_out, 1) < 0 || dup2(fd_err, 2) < 0) {
                _exit(127);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    // Runs the filter with `input` arriving through a pipe, a few kilobytes
    // at a time, as from another program.
    Outcome run_through_pipe(const std::vector<std::string>& args, const std::string& input,
                             rlim_t memory_limit = 0) {
        const fs::path fifo = dir_ / "pipe";
        if (mkfifo(fifo.c_str(), 0600) != 0) {
            return Outcome{-1, "", "mkfifo failed"};
        }
        const pid_t writer = fork();
        if (writer == 0) {
            const int fd = open(fifo.c_str(), O_WRONLY);
            for (std::size_t at = 0; fd >= 0 && at < input.size(); at += 4096) {
                const std::size_t piece = std::min<std::size_t>(4096, input.size() - at);
                if (write(fd, input.data() + at, piece) != static_cast<ssize_t>(piece)) {
                    _exit(1);
                }
            }
            _exit(fd >= 0 ? 0 : 1);
        }
        Outcome outcome = run_from(args, fifo, memory_limit);
        int status = 0;
        waitpid(writer, &status, 0);
        fs::remove(fifo);
        return outcome;
    }

    fs::path dir_;
};

// What the filter must print: the scorer's verdict on every line, in order.
std::string expected_output(const std::vector<std::string>& lines, const std::string& pattern,
                            bool scores) {
    const tessaly::fuzzy::VorloMatcherV2 scorer;
    std::string out;
    for (const std::string& line : lines) {
        if (const auto score = scorer.fuzzy_match(line, pattern)) {
            out += (scores ? std::to_string(*score) + "\t" : "") + line + "\n";
        }
    }
    return out;
}

TEST_F(Filter, PrintsMatchingLinesInInputOrder) {
    const Outcome r = run({"fb"}, "foo bar\nxyz\nfooBar\nbf\nlast fb");
    EXPECT_EQ(r.status, 0);
    // The last line has no newline; it is still a line, printed with one.
    EXPECT_EQ(r.out, "foo bar\nfooBar\nlast fb\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Filter, TheWholePatternCountsSpacesIncluded) {
    const Outcome r = run({"--scores", "o b"}, "foo bar\nfoobar\nfoo  bar\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected_output({"foo bar", "foobar", "foo  bar"}, "o b", true));
    EXPECT_EQ(r.out.find("foobar"), std::string::npos);
}

TEST_F(Filter, EmptyLines) {
    struct Case {
        std::string pattern;
        std::string input;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"fb", "\n\nfb\n\n", 0, "fb\n"},
        // The empty pattern matches every line, the empty ones too.
        {"", "\n\nfb\n\n", 0, "\n\nfb\n\n"},
        {"", "a\n", 0, "a\n"},  // a final newline does not start another line
        {"", "", 1, ""},
        {"fb", "\n", 1, ""},
    };
    for (const Case& c : cases) {
        const Outcome r = run({"--", c.pattern}, c.input);
        const std::string shown_case =
            tessaly::test::shown(c.pattern) + " over " + tessaly::test::shown(c.input);
        EXPECT_EQ(r.status, c.status) << shown_case;
        EXPECT_EQ(r.out, c.out) << shown_case;
    }
}

TEST_F(Filter, ScoresAndSortHighestFirstTiesInInputOrder) {
    const std::vector<std::string> lines = {"xfb", "foo bar", "fb", "yfb", "f_b", "foo_bar", "zfb"};
    const Outcome plain = run({"--scores", "fb"}, "xfb\nfoo bar\nfb\nyfb\nf_b\nfoo_bar\nzfb\n");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, expected_output(lines, "fb", true));

    const tessaly::fuzzy::VorloMatcherV2 scorer;
    std::vector<std::pair<std::int64_t, std::string>> ranked;
    for (const std::string& line : lines) {
        ranked.emplace_back(*scorer.fuzzy_match(line, "fb"), line);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string with_scores;
    std::string without;
    for (const auto& [score, line] : ranked) {
        with_scores += std::to_string(score) + "\t" + line + "\n";
        without += line + "\n";
    }
    // The table has ties: xfb, yfb and zfb score alike and keep that order.
    ASSERT_EQ(scorer.fuzzy_match("xfb", "fb"), scorer.fuzzy_match("zfb", "fb"));
    ASSERT_LT(without.find("xfb"), without.find("yfb"));
    ASSERT_LT(without.find("yfb"), without.find("zfb"));
    const Outcome sorted =
        run({"--sort", "--scores", "fb"}, "xfb\nfoo bar\nfb\nyfb\nf_b\nfoo_bar\nzfb");
    EXPECT_EQ(sorted.out, with_scores);
    EXPECT_EQ(run({"--sort", "fb"}, "xfb\nfoo bar\nfb\nyfb\nf_b\nfoo_bar\nzfb\n").out, without);
}

TEST_F(Filter, SkipsAndCountsLinesThatAreNotUtf8) {
    const std::string input =
        "foo bar\n"
        "f\xFF b\n"           // a byte that never occurs in UTF-8
        "f \xE2\x80 b\n"      // a sequence cut short
        "f\xC0\x80 b\n"       // an overlong encoding
        "f\xED\xA0\x80 b\n"   // a surrogate
        "f \xE2\x80\x94 b\n"  // valid: an em dash
        "fb \xF0\x9F\x98";    // the last line, cut short
    // From a file (mapped) and through a pipe (read): the same lines.
    for (const bool piped : {false, true}) {
        const Outcome r = piped ? run_through_pipe({"fb"}, input) : run({"fb"}, input);
        EXPECT_EQ(r.status, 0) << (piped ? "piped" : "from a file");
        EXPECT_EQ(r.out, "foo bar\nf \xE2\x80\x94 b\n") << (piped ? "piped" : "from a file");
        EXPECT_EQ(r.err, "tessaly-filter: skipped 5 lines that are not valid UTF-8\n");
    }

    const Outcome one = run({"zz"}, "\xFF\n");
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, "tessaly-filter: skipped 1 line that is not valid UTF-8\n");
}

// Many lines, so that lines straddle the reader's blocks, with a broken line
// now and then to send a block down the line-by-line check.
TEST_F(Filter, AgreesWithTheScorerOverManyBlocks) {
    std::vector<std::string> lines;
    std::string input;
    std::size_t broken = 0;
    for (int i = 0; i < 120000; ++i) {
        std::string line = (i % 3 ? "kitty: ~/src/project-" : "firefox: tab ") + std::to_string(i);
        if (i % 7 == 0) {
            line += " \u2014 Mozilla Firefox";
        }
        if (i % 25013 == 0) {
            input += line + "\xFF\n";
            ++broken;
            continue;
        }
        input += line + "\n";
        lines.push_back(std::move(line));
    }
    for (const bool piped : {false, true}) {
        const Outcome r = piped ? run_through_pipe({"--scores", "fox1"}, input)
                                : run({"--scores", "fox1"}, input);
        EXPECT_EQ(r.status, 0) << (piped ? "piped" : "from a file");
        EXPECT_EQ(r.out, expected_output(lines, "fox1", true)) << (piped ? "piped" : "from a file");
        EXPECT_EQ(r.err, "tessaly-filter: skipped " + std::to_string(broken) +
                             " lines that are not valid UTF-8\n");
    }
}

// Without --scores or --sort an ASCII pattern's lines are told by the byte
// test alone; they must be the scorer's, whatever the case rule, from a file
// and through a pipe, and for the lines that straddle the reader's windows.
TEST_F(Filter, LinesWithoutScoresAreTheScorersOverManyBlocks) {
    const std::string titles[] = {
        "firefox: notes \u2014 Mozilla Firefox", "kitty: ~/src/tessaly nvim main.cpp",
        "Code: main.cpp - tessaly - Visual Studio Code", "Slack: #release | team - Slack",
        "org.gnome.Nautilus: Documents", "libreoffice-writer: report.odt \u2014 LibreOffice Writer",
    };
    std::vector<std::string> lines;
    std::string input;
    for (int i = 0; i < 90000; ++i) {
        std::string line = titles[static_cast<std::size_t>(i) % std::size(titles)];
        line += " " + std::to_string(i * 7919 % 100003);
        // Broken lines in the first megabyte only: the windows after it are
        // whole stretches of valid lines, which the scan passes over.
        if (i % 20011 == 5 && i < 20000) {
            input += line + "\xC0\n";
            continue;
        }
        input += line + "\n";
        lines.push_back(std::move(line));
    }
    for (const std::string pattern : {"ff", "Firefox", "vsc", "Visual Studio Code", "nvim main",
                                      "#rel", "LibreOffice", "lo w", "9999", "zzqx", "kitty: ~/"}) {
        const std::string expected = expected_output(lines, pattern, false);
        for (const bool piped : {false, true}) {
            const Outcome r = piped ? run_through_pipe({pattern}, input) : run({pattern}, input);
            // Compared whole, not diffed: megabytes of output.
            EXPECT_TRUE(r.out == expected)
                << pattern << (piped ? ", piped" : ", from a file") << ": printed "
                << std::count(r.out.begin(), r.out.end(), '\n') << " lines, the scorer keeps "
                << std::count(expected.begin(), expected.end(), '\n');
            EXPECT_EQ(r.status, expected.empty() ? 1 : 0) << pattern;
        }
    }
}

// Patterns with characters above ASCII go through the same block scan as
// ASCII ones, byte for byte. Lines whose bytes hold the pattern's bytes but
// whose characters do not (U+00C3 U+00A9 holds the bytes of U+00E9) pass the
// scan and are still left out; the output is the scorer's verdict on every
// line, as without any scan.
TEST_F(Filter, PatternsAboveAsciiAgreeWithTheScorerOverManyBlocks) {
    const std::string titles[] = {
        "firefox: notes \u2014 Mozilla Firefox",
        "foot: todo \u2022 plan (2024)",
        "code: caf\u00E9 d\u00E9j\u00E0.odt",
        "code: \u00C3\u00A9t\u00E9 \u00C3\u00A0",
        "kitty: ~/src/\u00C9cole",
        "Slack: d\u00E9j\u00E0 vu \u2014 #plan",
        "mpv: \U0001F600 \u2022 music",
    };
    std::vector<std::string> lines;
    std::string input;
    for (int i = 0; i < 60000; ++i) {
        std::string line = titles[static_cast<std::size_t>(i) % std::size(titles)];
        line += " " + std::to_string(i);
        input += line + "\n";
        lines.push_back(std::move(line));
    }
    for (const std::string pattern : {"\u2014mf", "\u2022pl", "d\u00E9j\u00E0", "\u00E9", "\u00C9c",
                                      "\U0001F600m", "\u00E9t\u00E9"}) {
        const Outcome r = run({"--scores", pattern}, input);
        const std::string expected = expected_output(lines, pattern, true);
        EXPECT_EQ(r.out, expected) << pattern;
        // The bytes of the last pattern line up in some lines, its characters
        // in none.
        EXPECT_EQ(r.status, expected.empty() ? 1 : 0) << pattern;
    }
    EXPECT_EQ(expected_output(lines, "\u00E9t\u00E9", false), "");
}

TEST_F(Filter, AOneMegabyteLine) {
    const std::string long_line = "f" + std::string((1u << 20) + 100, 'x') + "b";
    const std::string input = "foo bar\n" + long_line + "\nlast fb\n";
    const Outcome r = run({"--scores", "fb"}, input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected_output({"foo bar", long_line, "last fb"}, "fb", true));
    // Also as the last line without a newline, which ends the input.
    const Outcome last = run({"xb"}, "foo bar\n" + long_line);
    EXPECT_EQ(last.out, long_line + "\n");
}

TEST_F(Filter, ALongLineThroughAPipe) {
    // Thousands of small reads make up each long line; every line arrives
    // whole, whether it matches or not (the speed of this is compare-fzf's).
    const std::string long_line = "f" + std::string(8u << 20, 'x') + "b";
    const std::string passed_over = std::string(8u << 20, 'y');
    const std::string input = passed_over + "\n" + long_line + "\nlast fb\n" + passed_over;
    const Outcome r = run_through_pipe({"--scores", "fb"}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_output({long_line, "last fb"}, "fb", true));
}

TEST_F(Filter, ALineLongerThanTheMemoryItMayHaveIsAReadError) {
    if (tessaly::test::ADDRESS_SANITIZER || tessaly::test::THREAD_SANITIZER) {
        GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the bound";
    }
    // With 64 MiB of address space the block for a 96 MiB line cannot be
    // had: the filter says so and exits as for any read error.
    const std::string input = "foo bar\n" + std::string(96u << 20, 'x') + "\nlast fb\n";
    const Outcome r = run_through_pipe({"fb"}, input, rlim_t{64} << 20);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "tessaly-filter: cannot read standard input: Cannot allocate memory\n");
    EXPECT_EQ(r.out, "foo bar\n");
}

TEST_F(Filter, ExitStatusLikeGrep) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"fb"}, 0},
        {{"qq"}, 1},
        {{}, 2},
        {{"--scores"}, 2},
        {{"--bogus", "fb"}, 2},
        {{"fb", "extra"}, 2},
        {{"\xFF"}, 2},  // the pattern itself is not UTF-8
        {{"--", "--sort"}, 1},
        {{"--sort", "--", "fb"}, 0},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args, "foo bar\n");
        std::string line = "tessaly-filter";
        for (const std::string& arg : c.args) {
            line += " " + tessaly::test::shown(arg);
        }
        EXPECT_EQ(r.status, c.status) << line;
        if (c.status == 2) {
            EXPECT_FALSE(r.err.empty());
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(Filter, AReadErrorExitsWithTwo) {
    // A directory opens for reading but every read fails.
    const Outcome r = run_from({"fb"}, dir_);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read standard input"), std::string::npos);
}

}  // namespace
