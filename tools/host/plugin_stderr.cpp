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
    // Reads from an explicit offset of 0, because the captured writes have advanced the file
    // position that the duplicated descriptors share.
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

namespace {

// Whether a line of `words` says more than the lines `harmless` accepts.
template <class Harmless>
bool says_more_than(std::string_view words, Harmless harmless) {
    while (!words.empty()) {
        const std::size_t end = words.find('\n');
        const std::string_view line = words.substr(0, end);
        words.remove_prefix(end == std::string_view::npos ? words.size() : end + 1);
        if (!line.empty() && !harmless(line)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool says_search_failed(std::string_view words) {
    constexpr std::string_view LEFT_OUT_START = "A window without a usable \"";
    constexpr std::string_view LEFT_OUT_WORDS = "\" was left out of the hypr socket's list";
    // The settings' own lines (a refused field, a filter that lists every
    // window) come with a search too, and say nothing of its list.
    constexpr std::string_view SETTINGS_START = "tessaly.ron: ";
    return says_more_than(words, [&](std::string_view line) {
        return (line.starts_with(LEFT_OUT_START) &&
                line.find(LEFT_OUT_WORDS) != std::string_view::npos) ||
               line.starts_with(SETTINGS_START);
    });
}

bool says_focus_failed(std::string_view words) {
    constexpr std::string_view PICKS_START = "The chosen window is gone and none of process ";
    constexpr std::string_view PICKS_END = ", whichever of them the compositor picks";
    return says_more_than(words, [&](std::string_view line) {
        return line.starts_with(PICKS_START) && line.ends_with(PICKS_END);
    });
}

}  // namespace tessaly::host
