#pragma once
// Buffered standard output: lines are gathered in one large buffer and written
// in big pieces.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessaly::filter {

class Output {
  public:
    explicit Output(int fd, std::size_t buffer_size = std::size_t{1} << 20);

    // Appends score (when asked), the line and a newline. False once a write
    // has failed.
    bool put(std::string_view line, const std::int64_t* score);
    bool flush();

    // errno of the write that failed, once put or flush has answered false.
    int error() const { return error_; }

  private:
    bool append(std::string_view bytes);

    int fd_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace tessaly::filter
