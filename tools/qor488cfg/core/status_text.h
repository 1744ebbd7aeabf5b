// Plain words for the library's status codes (the library gives codes only).
#ifndef QOR488CFG_STATUS_TEXT_H
#define QOR488CFG_STATUS_TEXT_H

#include <cstdint>

// The text of the library's installed status header: one table for the
// library's users and the tool.
const char* statusText(int32_t status);

#endif
