#include "plugin_stderr.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>

namespace tessaly::host {

StderrCapture::StderrCapture() {
    saved_ = ::dup(STDERR_FILENO);
    file_ = ::memfd_create("tessaly-host-stderr", MFD_CLOEXEC);
    if (saved_ < 0 || file_ < 0 || ::dup2(file_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) {
            ::close(saved_);
        }
        if (file_ >= 0) {
            ::close(file_);
        }
        saved_ = file_ = -1;
    }
}

StderrCapture::~StderrCapture() {
    finish();
}

std::string StderrCapture::finish() {
    std::string text;
    if (saved_ < 0) {
        return text;
    }
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    std::array<char, 4096> buffer;
    off_t at = 0;
    ssize_t got;
    while ((got = ::pread(file_, buffer.data(), buffer.size(), at)) > 0) {
        text.append(buffer.data(), static_cast<size_t>(got));
        at += got;
    }
    ::close(file_);
    file_ = -1;
    // Passed on as it came, so the user sees the plugin's own words.
    for (size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (put <= 0) {
            break;
        }
        done += static_cast<size_t>(put);
    }
    return text;
}

bool says_search_failed(std::string_view words) {
    constexpr std::string_view LEFT_OUT_START = "A window without a usable \"";
    constexpr std::string_view LEFT_OUT_WORDS = "\" was left out of the hypr socket's list";
    while (!words.empty()) {
        const std::size_t end = words.find('\n');
        const std::string_view line = words.substr(0, end);
        words.remove_prefix(end == std::string_view::npos ? words.size() : end + 1);
        const bool left_out =
            line.starts_with(LEFT_OUT_START) && line.find(LEFT_OUT_WORDS) != std::string_view::npos;
        if (!line.empty() && !left_out) {
            return true;
        }
    }
    return false;
}

}  // namespace tessaly::host
