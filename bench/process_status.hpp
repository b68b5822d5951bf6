#pragma once
// The process as the system counts it: resident memory and threads, read from
// /proc/self/status, for figures that the heap counter cannot give (pages
// mapped but never written cost nothing there).

#include <fstream>
#include <string>

namespace tessaly::bench {

// A field of /proc/self/status in its own unit (kB, or a count); -1 when it
// is not there.
inline long status_field(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

// Sets the peak resident size (VmHWM) to the resident size now, and returns it
// in kB.
inline long reset_peak_resident() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_field("VmHWM");
}

}  // namespace tessaly::bench
