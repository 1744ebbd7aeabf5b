/*
 * Makes keys as hex text and compares them: randomKey returns an empty text when the system gives
 * no bytes, and sameKey matches no empty text, so a failed key equals nothing.
 */
#include "ui/session_keys.h"

#include "os/ui_os.h"

std::string randomKey() {
    unsigned char bytes[32];
    if (!osRandomBytes(bytes, sizeof bytes)) return "";
    static const char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char byte : bytes) {
        key += kHex[byte >> 4];
        key += kHex[byte & 15];
    }
    return key;
}

bool sameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}
