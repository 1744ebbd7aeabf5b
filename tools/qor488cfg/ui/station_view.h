// The station as the page shows it, read through the library's exports
// under the lock: the overview, one board, one device template, and the
// controls each key's form calls for.
#ifndef QOR488CFG_UI_STATION_VIEW_H
#define QOR488CFG_UI_STATION_VIEW_H

#include "core/json.h"
#include "core/library.h"

#include <cstdint>
#include <string>

// The outcome of a reading: false with the library's status when the lock
// or a read failed (the lock held elsewhere among them).
struct Reading {
    bool read = false;
    int32_t status = 0;
    std::string why;  // the status as the tool words it
};

Reading overviewJson(Library& library, uint32_t timeoutMs, Json& view);
Reading boardPageJson(Library& library, uint32_t timeoutMs, uint8_t board, Json& view);
Reading devicePageJson(Library& library, uint32_t timeoutMs, uint8_t device, Json& view);

// Why this account may not change gpib.ini (naming who may), or empty.
std::string readOnlyReason();

#endif
