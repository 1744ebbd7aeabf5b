/*
 * Compares a word with each name by edit distance, ignoring ASCII case, and gives the nearest if
 * it is near enough.
 */
#include "cli/suggest.h"

#include <algorithm>

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

size_t editDistance(const std::string& a, const std::string& b) {
    // Three rows of the table: a transposition looks two rows back.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    // Reaching the first j characters of b from nothing takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // "shwo" against "show" costs 1 here, where two replacements would cost 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // After both swaps `previous` is the row just filled, which is why the result is read from
        // it.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

}  // namespace

std::string nearestName(const std::string& word, const std::vector<std::string>& names) {
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& name : names) {
        size_t distance = editDistance(word, name);
        // A tie keeps the earlier name.
        if (best.empty() || distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    // Two slips in a long word, one in a short one; never a whole word.
    size_t allowed = word.size() >= 6 ? 2 : 1;
    // The last test refuses an empty word, and a one-letter word unless only its case differs.
    return !best.empty() && bestDistance <= allowed && bestDistance < word.size() ? best : "";
}
