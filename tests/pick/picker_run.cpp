#include "picker_run.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tessaly::pick::testing_tmux {
namespace {

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class T, class Read>
std::optional<T> wait_for_file(Read read, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (auto value = read()) {
            return value;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

PickerRun::PickerRun(const RunSetup& setup) {
    std::string dir = "/tmp/tessaly-pick-XXXXXX";
    if (::mkdtemp(dir.data()) != nullptr) {
        directory_ = dir;
    }
    // The pid file is written by the process that then becomes the picker.
    // The picker may leave while its newest search runs, whose joinable
    // worker the plugin keeps until it is polled: a thread sanitizer would
    // call that exit a thread leak.
    std::string launch = "HYPRLAND_INSTANCE_SIGNATURE=" + shell_quoted(setup.signature) +
                         " TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS }report_thread_leaks=0\"" +
                         " sh -c 'echo $$ > pid.tmp && mv pid.tmp pid && exec \"$0\" \"$@\"' " +
                         shell_quoted(TESSALY_PICK_PATH);
    for (const std::string& arg : setup.args) {
        launch += " " + shell_quoted(arg);
    }
    std::ofstream script(directory_ + "/run.sh");
    // Ctrl-C on the terminal reaches the script too, which must outlive the picker.
    script << "cd " << shell_quoted(directory_) << "\n"
           << "trap '' INT\n"
           << "stty -g > stty.before\n";
    if (setup.job_control) {
        script << "set -m\n"
               << launch << " > stdout\n"
               << "status=$?\n"
               << "while grep -q '^State:[[:space:]]*T' /proc/$(cat pid)/status 2>/dev/null; do\n"
               << "  stty -g > stty.stopped\n"
               << "  : > stopped\n"
               << "  until [ -e go ]; do sleep 0.02; done\n"
               << "  rm -f go stopped\n"
               << "  fg > /dev/null\n"
               << "  status=$?\n"
               << "done\n";
    } else if (!setup.pipe_to.empty()) {
        script << "{ " << launch << "; echo $? > picker.status; } | " << setup.pipe_to
               << " > stdout &\n"
               << "wait\n"
               << "status=$(cat picker.status)\n";
    } else {
        // bash tells of a job that a signal ended on its own stderr, the
        // terminal, in lines that may look like the picker's; not there.
        script << launch << " > stdout &\n"
               << "wait $! 2> /dev/null\n"
               << "status=$?\n";
    }
    // The status file is written last, so once it exists everything else is there.
    script << "echo $status > status.tmp\n"
           << "stty -g > stty.after\n"
           << "mv status.tmp status\n"
           << "exec sleep 600\n";
    script.close();
    terminal_.emplace("bash " + shell_quoted(directory_ + "/run.sh"), setup.columns, setup.lines);
}

bool PickerRun::wait_until_stopped(std::chrono::milliseconds deadline) const {
    return wait_for_file<bool>(
               [this]() -> std::optional<bool> {
                   if (read_file(directory_ + "/stopped")) {
                       return true;
                   }
                   return std::nullopt;
               },
               deadline)
        .has_value();
}

void PickerRun::resume() const {
    std::ofstream(directory_ + "/go").close();
}

PickerRun::~PickerRun() {
    terminal_.reset();
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

std::optional<pid_t> PickerRun::pid(std::chrono::milliseconds deadline) const {
    return wait_for_file<pid_t>(
        [this]() -> std::optional<pid_t> {
            auto text = read_file(directory_ + "/pid");
            if (!text || text->empty()) {
                return std::nullopt;
            }
            return static_cast<pid_t>(std::stol(*text));
        },
        deadline);
}

std::optional<int> PickerRun::status() const {
    auto text = read_file(directory_ + "/status");
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return std::stoi(*text);
}

std::optional<int> PickerRun::wait_for_status(std::chrono::milliseconds deadline) const {
    return wait_for_file<int>([this] { return status(); }, deadline);
}

std::string PickerRun::file(const std::string& name) const {
    return read_file(directory_ + "/" + name).value_or("");
}

}  // namespace tessaly::pick::testing_tmux
