/*
 * Filters what requests have to say on standard error and words it. Failures are judged afresh on
 * each call, while the notice about left-out windows shares one process-wide flag, so concurrent
 * callers still produce it once.
 */
#include "compositor/exchange/failure_report.hpp"

#include <atomic>

#include "core/fatal.hpp"

namespace tessaly::compositor {

namespace {

// Once per plugin load: a window that stays unlistable would otherwise say
// so at every keystroke.
std::atomic<bool> g_left_out_said{false};

}  // namespace

void report_failure(const CompositorError& error, RequestKind kind, FailureReport report,
                    const CancelSignal* cancel) {
    if (report == FailureReport::Silent || (cancel != nullptr && cancel->raised())) {
        return;
    }
    if (error.signature_words != nullptr) {
        write_stderr(error.signature_words);
    } else if (kind == RequestKind::WindowList) {
        write_stderr(exchange_failure_line(error));
    }
}

void report_left_out(std::size_t left_out, std::string_view field, FailureReport report) {
    // The exchange stands last so that an empty or silent call doesn't use up the one notice: 0
    // left out, then 2, then 3 writes only for the 2. Relaxed order is enough, as the flag guards
    // no other data.
    if (left_out == 0 || report == FailureReport::Silent ||
        g_left_out_said.exchange(true, std::memory_order_relaxed)) {
        return;
    }
    std::string line = "A window without a usable \"";
    line += field;
    line += "\" was left out of the hypr socket's list; later ones are left out silently\n";
    write_stderr(line);
}

std::string exchange_failure_line(const CompositorError& error) {
    std::string line = "A error occured while parsing the output from the hypr socket: ";
    line += error.debug();
    line += '\n';
    return line;
}

}  // namespace tessaly::compositor
