#pragma once
// Copies of short texts that stay where they are made: a view into one stays
// valid, however many follow, until the arena itself goes.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tessaly::compositor {

class TextArena {
  public:
    // A copy of `text` that lives as long as the arena.
    std::string_view keep(std::string_view text);

  private:
    // Small enough not to matter beside a reply, large enough that a reply
    // with many escaped texts takes few blocks.
    static constexpr std::size_t BLOCK_BYTES = 4096;

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace tessaly::compositor
