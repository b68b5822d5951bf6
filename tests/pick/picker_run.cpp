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
    std::string command = shell_quoted(TESSALY_PICK_PATH);
    for (const std::string& arg : setup.args) {
        command += " " + shell_quoted(arg);
    }
    // The status file is written last, so once it exists everything else is there.
    std::ofstream script(directory_ + "/run.sh");
    script << "cd " << shell_quoted(directory_) << "\n"
           << "stty -g > stty.before\n"
           << "HYPRLAND_INSTANCE_SIGNATURE=" << shell_quoted(setup.signature) << " " << command
           << " > stdout &\n"
           << "echo $! > pid.tmp && mv pid.tmp pid\n"
           << "wait $!\n"
           << "echo $? > status.tmp\n"
           << "stty -g > stty.after\n"
           << "mv status.tmp status\n"
           << "exec sleep 600\n";
    script.close();
    terminal_.emplace("sh " + shell_quoted(directory_ + "/run.sh"), setup.columns, setup.lines);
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
