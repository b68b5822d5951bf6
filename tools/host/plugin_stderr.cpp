/*
 * Swaps descriptor 2 itself, so whatever the process writes there during a capture lands in a
 * memory file, not just the plugin's output. saved_ doubles as the active flag: finish acts only
 * while it is non-negative, so the destructor's call does nothing after an explicit one.
 */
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

}  // namespace tessaly::host
