/*
 * Text keys alone are compared; where two differing texts come out as the same JSON, the whole
 * fixed-size field is copied, including what follows the text.
 */
#include "core/station_bytes.h"

#include "core/json.h"
#include "core/record_keys.h"

#include <cstring>

void keepStationBytes(const SectionKeys& keys, const void* station, void* wanted) {
    for (size_t i = 0; i < keys.textCount; ++i) {
        const TextKey& key = keys.texts[i];
        std::string have = keyText(key, station), want = keyText(key, wanted);
        if (have != want && jsonString(have) == jsonString(want))
            std::memcpy(static_cast<char*>(wanted) + key.offset, static_cast<const char*>(station) + key.offset,
                        key.size);
    }
}
