// The median of a benchmark's repetitions.
#ifndef QOR488CONFIG_BENCH_BENCH_MEDIAN_H
#define QOR488CONFIG_BENCH_BENCH_MEDIAN_H

#include <algorithm>
#include <vector>

// Sorts its own copy and takes the middle value: {4, 1, 3, 2} gives 2.5, an empty list 0.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

#endif
