#pragma once
// A block of bytes mapped from the system for itself alone. Large blocks that
// short-lived threads take from the C library's heap stay with that thread's
// arena after they are freed, and the host keeps them for good; a mapped block
// goes back to the system the moment it is released. Pages cost nothing until
// they are first written, and the system hands them over zeroed, so nothing
// here clears them. Growing remaps the pages instead of copying them.

#include <cstddef>

namespace tessaly {

class MappedBytes {
  public:
    MappedBytes() noexcept = default;
    MappedBytes(MappedBytes&& other) noexcept;
    MappedBytes& operator=(MappedBytes&& other) noexcept;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes();

    char* data() noexcept { return data_; }
    const char* data() const noexcept { return data_; }
    // Whole pages: at least what was asked for.
    std::size_t capacity() const noexcept { return capacity_; }

    // Room for at least `bytes` in all, keeping what the block holds. A
    // mapping the system refuses is fatal, as a refused allocation is.
    void reserve(std::size_t bytes);

    // Gives the pages past the first `bytes` back to the system, keeping the
    // first `bytes`; nothing when the block is no larger.
    void shrink_to(std::size_t bytes) noexcept;

  private:
    void release() noexcept;

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace tessaly
