/*
 * Turns the exception a guard has caught into text on standard error, then ends the process.
 * AbortGuard::run calls describe_current_failure before abort_across_boundary, inside its catch
 * block, because the first rethrows the exception in flight to learn its type. The text goes out
 * in pieces through write_stderr, so no message has to be assembled on the heap, even after
 * std::bad_alloc.
 */
#include "boundary/guard.hpp"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "core/fatal.hpp"

namespace tessaly::boundary {
namespace {

void write_line_number(uint_least32_t line) noexcept {
    // A 32-bit number has at most 10 digits, so the conversion fits and its error code can be
    // dropped.
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, line);
    (void)ec;
    write_stderr(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void describe(std::string_view what, const SourcePlace& caught_at) noexcept {
    write_stderr("fatal failure: ");
    write_stderr(what);
    write_stderr(", caught at ");
    write_stderr(caught_at.file);
    write_stderr(":");
    write_line_number(caught_at.line);
    write_stderr("\n");
}

}  // namespace

void describe_current_failure(const SourcePlace& caught_at) noexcept {
    try {
        // With no exception in flight, this would call std::terminate.
        throw;
    } catch (const FatalFailure&) {
        // Described by fatal() when it was raised.
    } catch (const std::exception& e) {
        describe(e.what(), caught_at);
    } catch (...) {
        describe("an exception of unknown type", caught_at);
    }
}

void abort_across_boundary(const SourcePlace& where) noexcept {
    write_stderr("\nfile:");
    write_stderr(where.file);
    write_stderr("\nline:");
    write_line_number(where.line);
    write_stderr("\n");
    write_stderr("Attempted to panic across the ffi boundary.\n");
    write_stderr("Aborting to handle the panic...\n\n");
    std::exit(1);
}

}  // namespace tessaly::boundary
