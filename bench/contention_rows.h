// The contention benchmarks' figures, alike on both systems: one row per
// run of N processes (throughput, the fewest and most transactions of one
// process against the mean, time-outs), and medians with their spread.
#ifndef QOR488CONFIG_BENCH_CONTENTION_ROWS_H
#define QOR488CONFIG_BENCH_CONTENTION_ROWS_H

#include "bench_median.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Turns the transaction counts of one run's processes into a row of speed and fairness, prints it,
// and later condenses the rows of several repetitions. contentionRow builds the row that
// printContentionRow shows; printContentionSummary collects such rows and formats each figure
// through spread. Each header printer repeats the column widths of its row printer, so a width
// changed in one must change in the other.
struct ContentionRow {
    double perSecond = 0, minOverMean = 0, maxOverMin = 0;
    long fewest = 0, most = 0, timeouts = 0;
};

// The row of one run: each process's transactions, all time-outs.
inline ContentionRow contentionRow(const std::vector<long>& transactions, long timeouts, double seconds) {
    ContentionRow row;
    row.timeouts = timeouts;
    // The minimum and maximum below need at least one count, so a run without results keeps zeros
    // beside its time-outs.
    if (transactions.empty()) return row;
    long total = 0;
    for (long count : transactions) total += count;
    row.fewest = *std::min_element(transactions.begin(), transactions.end());
    row.most = *std::max_element(transactions.begin(), transactions.end());
    double mean = static_cast<double>(total) / static_cast<double>(transactions.size());
    row.perSecond = static_cast<double>(total) / seconds;
    // 1 means an even share: counts of 10, 20 and 30 have a mean of 20, so this gives 0.5.
    row.minOverMean = mean > 0 ? static_cast<double>(row.fewest) / mean : 0;
    // A process that got no transaction at all makes the ratio infinite instead of dividing by
    // zero; 10 against 30 gives 3.
    row.maxOverMin = row.fewest > 0 ? static_cast<double>(row.most) / static_cast<double>(row.fewest) : INFINITY;
    return row;
}

// "1,4,16,64" as numbers.
inline std::vector<int> processCounts(const std::string& list) {
    std::vector<int> counts;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        // The last number has no comma after it, so the end of the text stands in; start then
        // passes size() and ends the loop.
        if (comma == std::string::npos) comma = list.size();
        // Empty items are skipped: "1,,4" gives 1 and 4.
        if (comma > start) counts.push_back(std::atoi(list.substr(start, comma - start).c_str()));
        start = comma + 1;
    }
    return counts;
}

// "median (lowest..highest)".
inline std::string spread(const std::vector<double>& values) {
    // The lowest and highest are read through iterators, which an empty list does not have.
    if (values.empty()) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f..%.2f)", median(values),
                  *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    return text;
}

inline void printContentionHeader() {
    std::printf("%-5s %-4s %-14s %10s %8s %8s %10s %10s %8s\n", "rep", "N", "mode", "tx/s", "fewest", "most",
                "min/mean", "max/min", "timeouts");
}

inline void printContentionRow(int rep, int processes, const char* mode, const ContentionRow& row) {
    std::printf("%-5d %-4d %-14s %10.1f %8ld %8ld %10.3f %10.2f %8ld\n", rep, processes, mode, row.perSecond,
                row.fewest, row.most, row.minOverMean, row.maxOverMin, row.timeouts);
    // Shows each row as its run ends, even when the output goes to a pipe or a file.
    std::fflush(stdout);
}

// One summary line of a mode's rows over the repetitions.
inline void printContentionSummary(int processes, const char* mode, const std::vector<ContentionRow>& rows) {
    std::vector<double> tx, minMean, maxMin;
    long timeouts = 0;
    for (const ContentionRow& row : rows) {
        tx.push_back(row.perSecond);
        minMean.push_back(row.minOverMean);
        maxMin.push_back(row.maxOverMin);
        // Time-outs are added up over the repetitions, while the other figures become medians.
        timeouts += row.timeouts;
    }
    std::printf("%-4d %-14s %22s %22s %22s %9ld\n", processes, mode, spread(tx).c_str(), spread(minMean).c_str(),
                spread(maxMin).c_str(), timeouts);
}

inline void printContentionSummaryHeader(int repetitions, double seconds) {
    std::printf("\nmedians (spread min..max) over %d repetitions of %.0f s\n", repetitions, seconds);
    std::printf("%-4s %-14s %22s %22s %22s %9s\n", "N", "mode", "tx/s", "min/mean", "max/min", "timeouts");
}

#endif
