/*
 * Builds the error values of a compositor exchange and renders them as text. Failures that carry
 * an errno pass through one chain: from_errno() looks up the system's wording, os_failure()
 * appends the number and socket_io() fills the fields. Details are stored raw, and debug() escapes
 * them only when it renders.
 */
#include "compositor/exchange/error.hpp"

#include <cstdio>
#include <cstring>

namespace tessaly::compositor {

namespace {

// Keeps a failure message on one line whatever the compositor sent.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
    // Read as unsigned so that bytes from 0x80 up, the parts of multi-byte UTF-8 characters, pass
    // through; as negative chars they would count as below 0x20 and be escaped.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                // Only quoted text needs this: a bare quote would look like the end of the detail,
                // so no "x" renders as no \"x\".
                out += quoted ? "\\\"" : "\"";
                break;
            case '\\':
                out += quoted ? "\\\\" : "\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    // Byte 0x1b becomes \x1b: four characters and the terminator, well within the
                    // eight.
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

}  // namespace

const char* kind_name(CompositorErrorKind kind) noexcept {
    switch (kind) {
        case CompositorErrorKind::SocketIo:
            return "SocketIo";
        case CompositorErrorKind::InvalidUtf8:
            return "InvalidUtf8";
        case CompositorErrorKind::JsonParse:
            return "JsonParse";
        case CompositorErrorKind::DispatchRejected:
            return "DispatchRejected";
    }
    // Reached only by a value outside the enumerators, so the result is never null.
    return "SocketIo";
}

std::string CompositorError::debug() const {
    std::string out = kind_name(kind);
    out += '(';
    switch (kind) {
        case CompositorErrorKind::DispatchRejected:
            out += '"';
            append_escaped(out, detail, true);
            out += '"';
            break;
        default:
            append_escaped(out, detail, false);
    }
    out += ')';
    return out;
}

CompositorError CompositorError::socket_io(std::string reason, int os_error) {
    CompositorError e;
    e.kind = CompositorErrorKind::SocketIo;
    e.detail = std::move(reason);
    e.os_error = os_error;
    return e;
}

CompositorError CompositorError::from_errno(int os_error) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in `buf`.
    const char* text = ::strerror_r(os_error, buf, sizeof buf);
    // The text is copied into the std::string parameter while buf is still alive.
    return os_failure(text, os_error);
}

CompositorError CompositorError::os_failure(std::string reason, int os_error) {
    reason += " (os error ";
    reason += std::to_string(os_error);
    reason += ')';
    return socket_io(std::move(reason), os_error);
}

CompositorError CompositorError::invalid_utf8(std::string bytes, std::size_t offset) {
    CompositorError e;
    e.kind = CompositorErrorKind::InvalidUtf8;
    e.offset = offset;
    // The size is read here, before bytes is moved into the error below.
    e.detail = "invalid utf-8 sequence at offset " + std::to_string(offset) + " of " +
               std::to_string(bytes.size()) + " bytes";
    e.bytes = std::move(bytes);
    return e;
}

}  // namespace tessaly::compositor
