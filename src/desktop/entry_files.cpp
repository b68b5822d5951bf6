#include "desktop/entry_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "desktop/desktop_entry.hpp"

namespace tessaly::desktop {

namespace {

constexpr std::string_view SUFFIX = ".desktop";

class Descriptor {
  public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const noexcept { return fd_; }

  private:
    int fd_;
};

// The names of the entry files directly in `dir`, sorted, so the same files
// give the same table whatever order the file system lists them in. No more
// names are kept than could be read: a directory of millions of files costs
// a bounded listing, and its first names as listed are the ones read.
std::vector<std::string> entry_names(int dir_fd) {
    std::vector<std::string> names;
    const int listing_fd = ::dup(dir_fd);
    if (listing_fd < 0) {
        return names;
    }
    DIR* const listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return names;
    }
    const dirent* found = nullptr;
    while (names.size() < MAX_ENTRY_FILES && (found = ::readdir(listing)) != nullptr) {
        const std::string_view name = found->d_name;
        if (name.size() > SUFFIX.size() && name.ends_with(SUFFIX) && found->d_type != DT_DIR) {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// The whole file, when it is a regular file of at most MAX_ENTRY_BYTES, read
// into `room` (MAX_ENTRY_BYTES + 1 bytes, kept from file to file).
std::optional<std::string_view> entry_text(int dir_fd, const std::string& name, std::string& room) {
    // Non-blocking, so that opening a FIFO left here returns at once; it is
    // then refused as not a regular file.
    const Descriptor file(::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > static_cast<off_t>(MAX_ENTRY_BYTES)) {
        return std::nullopt;
    }
    // One byte more than the bound, so that a file grown since fstat is
    // still told apart.
    std::size_t held = 0;
    while (held < room.size()) {
        const ssize_t got = ::read(file.get(), room.data() + held, room.size() - held);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        held += static_cast<std::size_t>(got);
    }
    if (held > MAX_ENTRY_BYTES) {
        return std::nullopt;
    }
    return std::string_view(room.data(), held);
}

}  // namespace

IconNames read_icon_names(const std::vector<std::string>& dirs) {
    IconNames icons;
    std::unordered_set<std::string> seen;
    std::size_t read = 0;
    std::string room(MAX_ENTRY_BYTES + 1, '\0');
    for (const std::string& dir : dirs) {
        const Descriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir_fd.get() < 0) {
            continue;
        }
        for (const std::string& name : entry_names(dir_fd.get())) {
            if (read == MAX_ENTRY_FILES) {
                icons.finish();
                return icons;
            }
            if (!seen.insert(name).second) {
                continue;
            }
            ++read;
            if (const auto text = entry_text(dir_fd.get(), name, room)) {
                if (const std::optional<DesktopEntry> entry = parse_desktop_entry(*text)) {
                    icons.add(name, *entry);
                }
            }
        }
    }
    icons.finish();
    return icons;
}

}  // namespace tessaly::desktop
