// The nearest of a few names to a misspelt one, for "did you mean".
#ifndef QOR488CFG_SUGGEST_H
#define QOR488CFG_SUGGEST_H

#include <string>
#include <vector>

// The name closest to `word` by edit distance (a swap of two neighbours
// counts as one edit), when it is close enough to be what was meant;
// empty otherwise.
std::string nearestName(const std::string& word, const std::vector<std::string>& names);

#endif
