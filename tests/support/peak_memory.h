#pragma once
// Peak resident memory of this process (VmHWM), which can be reset to measure one step.
// Linux only; for tests and benchmarks.

#include <fstream>
#include <string>

namespace orlun::test {

// Peak resident size in KiB since the start or the last resetPeakRss(); -1 when unknown.
inline long peakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Resets the peak to the present resident size; false when the kernel refuses.
inline bool resetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

}  // namespace orlun::test
