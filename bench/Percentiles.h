#pragma once
// Percentiles of a benchmark's samples, taken the same way by every latency
// benchmark so that their figures compare: the sample at that fraction of the
// sorted samples, no interpolation.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// samples must be sorted; q from 0 (the least) to 1 (the greatest). 0 for no samples.
inline double percentileOfSorted(const std::vector<double>& samples, double q) {
    if (samples.empty()) return 0;
    return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
}

// The same for samples in any order.
inline double percentile(std::vector<double> samples, double q) {
    std::sort(samples.begin(), samples.end());
    return percentileOfSorted(samples, q);
}

}  // namespace bench
