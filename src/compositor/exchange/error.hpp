#pragma once
// How a compositor request fails. Every failure is a value that reaches the
// caller; nothing here ends a thread or the process.

#include <cstddef>
#include <string>

namespace tessaly::compositor {

enum class CompositorErrorKind {
    // Connect, write or receive failed, the exchange ran out of time, the socket
    // path could not be addressed, or the instance signature could not be read.
    SocketIo,
    // The reply is not UTF-8; `bytes` and `offset` say where.
    InvalidUtf8,
    // The window-list reply is not a valid list; `detail` names the broken rule
    // and where reading stopped.
    JsonParse,
    // A dispatch was answered with something other than "ok"; `detail` is the
    // whole reply text.
    DispatchRejected,
};

struct CompositorError {
    CompositorErrorKind kind = CompositorErrorKind::SocketIo;
    // SocketIo: the operating-system error text with its number, or the reason;
    // JsonParse: the reader's message with line and column; DispatchRejected:
    // the reply text; InvalidUtf8: a short description of where decoding failed.
    std::string detail;
    // SocketIo: the errno behind the failure, 0 when no system call failed.
    int os_error = 0;
    // InvalidUtf8: the reply bytes as received and the offset of the first
    // invalid sequence in them. JsonParse: the offset where reading stopped.
    std::string bytes;
    std::size_t offset = 0;
    // JsonParse: 1-based line and column (in bytes) where reading stopped.
    std::size_t line = 0;
    std::size_t column = 0;
    // A failed signature lookup: the line that reports it ("Is hyprland
    // running?" and a newline). Null for every other failure.
    const char* signature_words = nullptr;

    // The kind name followed by its detail in parentheses, e.g.
    // `SocketIo(Connection refused (os error 111))`. Always one line.
    std::string debug() const;

    static CompositorError socket_io(std::string reason, int os_error = 0);
    static CompositorError from_errno(int os_error);
    // SocketIo whose detail is `reason` followed by " (os error N)", as the
    // operating system's own failures read.
    static CompositorError os_failure(std::string reason, int os_error);
    // InvalidUtf8 for `bytes`, whose first invalid sequence is at `offset`.
    static CompositorError invalid_utf8(std::string bytes, std::size_t offset);
};

const char* kind_name(CompositorErrorKind kind) noexcept;

}  // namespace tessaly::compositor
