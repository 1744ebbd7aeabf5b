// The one-time token of the page's address and the session it is traded
// for: random texts from the system's source, compared in constant time.
#ifndef QOR488CFG_UI_SESSION_KEYS_H
#define QOR488CFG_UI_SESSION_KEYS_H

#include <string>

// 256 random bits as 64 hex digits; empty when the system gives none.
std::string randomKey();

// Equal texts, in a time that does not depend on where they differ.
bool sameKey(const std::string& a, const std::string& b);

#endif
