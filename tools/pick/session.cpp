/*
 * Pairs the two give-back steps in one call, which normal exit runs through an atexit handler.
 */
#include "session.hpp"

#include <cstdlib>

#include "plugin_words.hpp"
#include "terminal.hpp"

namespace tessaly::pick {

void give_back_at_exit() {
    std::atexit([] { give_back(); });
}

void give_back() noexcept {
    give_back_terminal();
    give_back_stderr();
}

}  // namespace tessaly::pick
