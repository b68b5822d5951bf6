#pragma once
// The block that lines from a pipe are read into. It grows only for a line
// longer than any before it, and then by asking the kernel to move its pages
// to a larger mapping: nothing is copied, and no new byte is touched before
// a read fills it. The pages a read is about to fill are made ready a
// megabyte at a time, so a line of hundreds of megabytes costs a few hundred
// requests for pages instead of a fault for every four kilobytes.

#include <cstddef>

namespace tessaly::filter {

class ReadBlock {
  public:
    ReadBlock() = default;  // empty until grown
    ~ReadBlock();
    ReadBlock(const ReadBlock&) = delete;
    ReadBlock& operator=(const ReadBlock&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

    // At least `size` bytes, those held kept; data() may move. False, with
    // the block as it was, when the memory cannot be had.
    bool grow_to(std::size_t size);

    // The bytes from `from` on are about to be written: makes ready the
    // pages of the next megabyte or so that are not ready yet. Only a
    // hint: where the system cannot, the pages fault in as they are written.
    void prepare(std::size_t from);

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t ready_ = 0;  // the pages before this are in place
};

}  // namespace tessaly::filter
