#include "settings/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <system_error>

namespace tessaly::settings {

namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const noexcept { return fd_; }

  private:
    int fd_;
};

constexpr std::size_t READ_CHUNK = 64 * 1024;

std::nullopt_t not_read(std::string* trouble, const char* why) {
    if (trouble != nullptr)
        *trouble = why;
    return std::nullopt;
}

// The system's words for the error, found only when they are asked for.
std::nullopt_t not_read(std::string* trouble, int error) {
    if (trouble != nullptr)
        *trouble = std::system_category().message(error);
    return std::nullopt;
}

}  // namespace

std::string settings_path(std::string_view config_dir) {
    std::string path;
    path.reserve(config_dir.size() + 12);
    path.append(config_dir);
    path.append("/tessaly.ron");
    return path;
}

std::optional<std::string> read_settings_file(const std::string& path, std::string* trouble) {
    // A zero byte would cut the path short and name some other file.
    if (path.find('\0') != std::string::npos)
        return not_read(trouble, "the path holds a zero byte");

    // O_NONBLOCK keeps open() from waiting for a writer when the path is a
    // pipe; it changes nothing for the regular file we go on to read.
    int raw;
    do {
        raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (raw < 0 && errno == EINTR);
    FileDescriptor fd(raw);
    if (fd.get() < 0)
        return not_read(trouble, errno);

    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        return not_read(trouble, errno);
    if (!S_ISREG(info.st_mode))
        return not_read(trouble, "not a regular file");

    // The reported size is not trusted (a sparse file reports any size it
    // likes, and the file may change while it is read): the buffer grows one
    // chunk at a time, up to one byte past the bound: enough to show that a
    // file is too long without reading the rest of it.
    constexpr std::size_t limit = MAX_SETTINGS_BYTES + 1;
    std::string text;
    std::size_t used = 0;
    while (used < limit) {
        if (used == text.size())
            text.resize(std::min(text.size() + READ_CHUNK, limit));
        const ssize_t got = ::read(fd.get(), text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return not_read(trouble, errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > MAX_SETTINGS_BYTES)
        return not_read(trouble, "longer than 1 MiB, the most a settings file may hold");
    text.resize(used);
    return text;
}

}  // namespace tessaly::settings
