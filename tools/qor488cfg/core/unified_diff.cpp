#include "core/unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kContext = 3;
// Beyond this many cells the table would cost more memory than a readable
// diff is worth; the changed middle is then shown as replaced whole.
constexpr size_t kLargestTable = 16u * 1024 * 1024;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

struct Step {
    char kind;             // ' ', '-' or '+'
    size_t before, after;  // line indices the step stands at
};

// The longest common subsequence of the differing middle, as steps.
void middleSteps(const std::vector<std::string>& a, const std::vector<std::string>& b, size_t from, size_t aEnd,
                 size_t bEnd, std::vector<Step>& steps) {
    size_t n = aEnd - from, m = bEnd - from;
    if (n * m > kLargestTable) {
        for (size_t i = 0; i < n; ++i) steps.push_back({'-', from + i, from});
        for (size_t j = 0; j < m; ++j) steps.push_back({'+', aEnd, from + j});
        return;
    }
    // table[i][j]: common lines of a[from+i..] and b[from+j..].
    std::vector<uint32_t> table((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return table[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            at(i, j) = a[from + i] == b[from + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[from + i] == b[from + j]) {
            steps.push_back({' ', from + i++, from + j++});
        } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
            steps.push_back({'-', from + i++, from + j});
        } else {
            steps.push_back({'+', from + i, from + j++});
        }
    }
}

std::string range(size_t start, size_t count) {
    // An empty range names the line before it, as diff -u does.
    return std::to_string(count == 0 ? start : start + 1) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string unifiedDiff(const std::string& before, const std::string& after, const std::string& beforeName,
                        const std::string& afterName) {
    std::vector<std::string> a = linesOf(before), b = linesOf(after);
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    size_t aEnd = a.size(), bEnd = b.size();
    while (aEnd > prefix && bEnd > prefix && a[aEnd - 1] == b[bEnd - 1]) --aEnd, --bEnd;
    if (prefix == aEnd && prefix == bEnd) return "";

    std::vector<Step> steps;
    for (size_t i = 0; i < prefix; ++i) steps.push_back({' ', i, i});
    middleSteps(a, b, prefix, aEnd, bEnd, steps);
    for (size_t i = aEnd, j = bEnd; i < a.size(); ++i, ++j) steps.push_back({' ', i, j});

    std::string out = "--- " + beforeName + "\n+++ " + afterName + "\n";
    for (size_t k = 0; k < steps.size();) {
        if (steps[k].kind == ' ') {
            ++k;
            continue;
        }
        // A hunk: context before, the changes, and the changes that follow
        // within twice the context (diff -u joins those), context after.
        size_t start = k >= kContext ? k - kContext : 0, last = k;
        for (size_t s = k + 1; s < steps.size() && s - last <= 2 * kContext + 1; ++s)
            if (steps[s].kind != ' ') last = s;
        size_t end = std::min(steps.size(), last + 1 + kContext);
        size_t beforeCount = 0, afterCount = 0;
        std::string body;
        for (size_t s = start; s < end; ++s) {
            const Step& step = steps[s];
            const std::string& text = step.kind == '+' ? b[step.after] : a[step.before];
            body += step.kind + text + "\n";
            if (step.kind != '+') ++beforeCount;
            if (step.kind != '-') ++afterCount;
        }
        out += "@@ -" + range(steps[start].before, beforeCount) + " +" + range(steps[start].after, afterCount) +
               " @@\n" + body;
        k = end;
    }
    return out;
}
