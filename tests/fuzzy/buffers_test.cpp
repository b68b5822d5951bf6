// The per-thread buffers of one scorer: threads share it without locks, each
// first call creates the thread's set, and sets die with whichever goes first,
// the thread or the scorer. Run under ThreadSanitizer and AddressSanitizer
// (which also reports any set that is never freed).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/utf8_codec.hpp"
#include "fuzzy/matcher.hpp"

namespace tessaly::fuzzy {
namespace {

struct Pair {
    std::string choice;
    std::string pattern;
};

std::vector<Pair> workload() {
    std::vector<Pair> pairs;
    for (int i = 0; i < 64; ++i) {
        std::string choice = "org.mozilla.firefox: tab " + std::to_string(i) + " \u2014 Mozilla";
        choice += std::string(static_cast<std::size_t>(i * 7), i % 2 ? 'x' : 'F');
        pairs.push_back({choice, i % 3 ? "fire" : "mozx"});
        pairs.push_back({"kitty: ~/src/" + std::to_string(i), "kts"});
    }
    return pairs;
}

TEST(ScratchBuffers, ThreadsSharingOneScorerGetTheSingleThreadScores) {
    const std::vector<Pair> pairs = workload();
    const VorloMatcherV2 scorer;
    std::vector<std::optional<std::int64_t>> expected;
    {
        const VorloMatcherV2 alone;
        for (const Pair& p : pairs) {
            expected.push_back(alone.fuzzy_match(p.choice, p.pattern));
        }
    }
    constexpr int THREADS = 8;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Each thread walks the pairs from its own offset, so buffers
                // grow and shrink in a different order on every thread.
                for (std::size_t k = 0; k < pairs.size(); ++k) {
                    const std::size_t i = (k + static_cast<std::size_t>(t) * 13) % pairs.size();
                    if (scorer.fuzzy_match(pairs[i].choice, pairs[i].pattern) != expected[i]) {
                        mismatches.fetch_add(1);
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(ScratchBuffers, ThreadsThatExitFirstFreeTheirSets) {
    const VorloMatcherV2 scorer;
    EXPECT_EQ(scorer.live_buffer_sets(), 0u);
    EXPECT_EQ(scorer.fuzzy_match("foo bar", ""), std::optional<std::int64_t>{0});
    EXPECT_EQ(scorer.live_buffer_sets(), 0u);  // an empty pattern touches no buffer
    for (int wave = 0; wave < 3; ++wave) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&scorer] {
                EXPECT_EQ(scorer.fuzzy_match("foo bar", "fb"), std::optional<std::int64_t>{49});
                EXPECT_EQ(scorer.fuzzy_match("foo bar baz", "fbz").has_value(), true);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(scorer.live_buffer_sets(), 0u);
    }
    EXPECT_EQ(scorer.fuzzy_match("abc", "abc"), std::optional<std::int64_t>{95});
    EXPECT_EQ(scorer.live_buffer_sets(), 1u);  // this thread's own set
}

// Threads use a scorer, the scorer is destroyed while they live on, and they
// go on to use new scorers, then exit: nothing freed may be touched, nothing
// may be left behind.
TEST(ScratchBuffers, ScorerDestroyedWhileItsThreadsLiveOn) {
    constexpr int THREADS = 6;
    constexpr int GENERATIONS = 25;
    std::vector<std::unique_ptr<VorloMatcherV2>> scorers;
    for (int g = 0; g < GENERATIONS; ++g) {
        scorers.push_back(std::make_unique<VorloMatcherV2>());
    }
    std::atomic<int> used{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int g = 0; g < GENERATIONS; ++g) {
                if (scorers[static_cast<std::size_t>(g)]->fuzzy_match("foo bar", "fb") !=
                    std::optional<std::int64_t>{49}) {
                    failures.fetch_add(1);
                }
                used.fetch_add(1);
                // Wait until the main thread has destroyed generation g.
                while (destroyed.load() <= g) {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (int g = 0; g < GENERATIONS; ++g) {
        while (used.load() < (g + 1) * THREADS) {
            std::this_thread::yield();
        }
        EXPECT_EQ(scorers[static_cast<std::size_t>(g)]->live_buffer_sets(),
                  static_cast<std::size_t>(THREADS));
        scorers[static_cast<std::size_t>(g)].reset();
        destroyed.store(g + 1);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

// Thread exits and scorer destruction racing each other.
TEST(ScratchBuffers, ThreadExitRacesScorerDestruction) {
    for (int round = 0; round < 50; ++round) {
        auto scorer = std::make_unique<VorloMatcherV2>();
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                (void)scorer->fuzzy_match("kitty: ~/src", "ks");
                ready.fetch_add(1);
            });
        }
        while (ready.load() < 4) {
            std::this_thread::yield();
        }
        scorer.reset();  // threads may be exiting right now
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
}

// Each keystroke searches on a new thread with a new scorer: the buffers one
// search grew serve the next, and no more than a few sets, none large, are
// kept waiting.
TEST(ScratchBuffers, AFreshThreadOfANewScorerReusesTheGrownBuffers) {
    // The matrix column grows with the pattern.
    const std::string pattern(300, 'x');
    const std::string choice = "org.mozilla.firefox: " + std::string(2000, 'x') + " fox";
    std::size_t grown = 0;
    {
        const VorloMatcherV2 scorer;
        std::thread([&] { ASSERT_TRUE(scorer.fuzzy_match(choice, pattern).has_value()); }).join();
    }
    {
        ScratchPool pool;
        std::thread([&] { grown = pool.local().open_rows.capacity(); }).join();
    }
    EXPECT_GE(grown, pattern.size());
}

TEST(ScratchBuffers, SpareSetsAreFewAndSmall) {
    // Many threads end at once, each with buffers grown a little.
    {
        const VorloMatcherV2 scorer;
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t) {
            threads.emplace_back([&scorer] { (void)scorer.fuzzy_match("kitty: ~/src", "ks"); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    const std::size_t spare = ScratchPool::spare_sets_now();
    EXPECT_GE(spare, 1u);
    EXPECT_LE(spare, 4u);

    // A thread takes one of them, grows it past a megabyte (a pattern of
    // 100,000 distinct characters) and ends: the set is freed, not kept.
    {
        const VorloMatcherV2 scorer;
        std::string huge;
        for (char32_t c = 0x10000; c < 0x10000 + 100000; ++c) {
            append_utf8(huge, c);
        }
        std::thread([&] { ASSERT_TRUE(scorer.fuzzy_match(huge + "ab", huge).has_value()); })
            .join();
    }
    EXPECT_EQ(ScratchPool::spare_sets_now(), spare - 1);
}

}  // namespace
}  // namespace tessaly::fuzzy
