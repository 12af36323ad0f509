// The one machine-readable line of a benchmark figure: "RESULT <name> <value> <unit>".
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tevra::bench {

inline void result(const std::string& name, double value, const char* unit) {
    std::printf("RESULT %s %.4g %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

// Counts and sizes in whole units (KiB, descriptors, runs) print without an exponent.
inline void result(const std::string& name, long long value, const char* unit) {
    std::printf("RESULT %s %lld %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace tevra::bench
