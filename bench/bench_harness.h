#pragma once
// Benchmark harness: times a candidate and its baseline in the same run, alternating them,
// and prints the ratio of their medians. A benchmark passes its goal when the printed
// ratio is at most the goal; it never fails a build.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "support/peak_memory.h"

namespace orlun::bench {

using test::peakRssKiB;
using test::resetPeakRss;

inline double secondsOf(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

struct Comparison {
    double candidate = 0;  // median seconds
    double baseline = 0;   // median seconds
    double ratio() const { return baseline > 0 ? candidate / baseline : 0; }
};

// Runs candidate and baseline in turn (after one warm-up each) and answers their medians.
inline Comparison compare(const std::function<void()>& candidate,
                          const std::function<void()>& baseline, int runs = 7) {
    candidate();
    baseline();
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(secondsOf(candidate));
        b.push_back(secondsOf(baseline));
    }
    return {median(a), median(b)};
}

// One line per benchmark: "name: candidate 12.3 ms, baseline 10.1 ms, ratio 1.22 (goal <= 1.05)".
inline void report(const char* name, const Comparison& c, double goal) {
    std::printf("%s: candidate %.3f ms, baseline %.3f ms, ratio %.3f (goal <= %.2f)\n", name,
                c.candidate * 1e3, c.baseline * 1e3, c.ratio(), goal);
    std::fflush(stdout);
}

}  // namespace orlun::bench
