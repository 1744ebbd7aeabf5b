/*
 * Formats packed versions as text, tests two version ranges for overlap and passes printf-style
 * lines on to platWriteDiagnostic. Versions compare correctly as plain integers because their
 * fields are packed from most to least significant.
 */
#include "platform/plat_version.h"

#include "platform/plat_log.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The release phase is the high byte of the low 16 bits.
char phaseLetter(uint32_t phase) {
    if (phase >= 0xC0) return 'f';  // final
    if (phase >= 0x80) return 'b';  // beta
    if (phase >= 0x40) return 'a';  // alpha
    return 'd';                     // development
}

}  // namespace

void PlatVersion::toString(char text[16]) const {
    // 0x1234C005 gives "18.3.4f5": the top byte, two 4-bit fields, the phase letter and the low
    // byte.
    std::snprintf(text, 16, "%u.%u.%u%c%u", packed >> 24, (packed >> 20) & 0xF, (packed >> 16) & 0xF,
                  phaseLetter((packed >> 8) & 0xFF), packed & 0xFF);
}

int32_t platVersionCheck(const PlatVersion& newA, const PlatVersion& oldA, const PlatVersion& newB,
                         const PlatVersion& oldB) {
    // Reversed ranges go first, as the overlap tests below assume oldest <= newest.
    if (newA.packed < oldA.packed || newB.packed < oldB.packed) return QOR488CONFIG_PLATFORM_ERROR_VERSION_RANGE;
    if (newB.packed < oldA.packed) return QOR488CONFIG_PLATFORM_ERROR_VERSION_OLD;
    if (oldB.packed > newA.packed) return QOR488CONFIG_PLATFORM_ERROR_VERSION_NEW;
    return 0;
}

void platPrintf(const char* format, ...) {
    // Longer messages are cut to 1023 characters.
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    platWriteDiagnostic(line);
}
