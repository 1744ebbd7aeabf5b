// The boards and device templates of a station as texts, read through the
// library under one lock, and what changed between two such readings: the
// lines `watch` prints.
#ifndef QOR488CFG_CORE_STATION_SNAPSHOT_H
#define QOR488CFG_CORE_STATION_SNAPSHOT_H

#include "core/library.h"
#include "core/record_keys.h"

#include <map>
#include <string>
#include <vector>

struct StationSnapshot {
    std::map<int, KeyTexts> boards;   // configured boards: their working section
    std::map<int, KeyTexts> devices;  // readable device templates
};

// False (with the library's status) when the lock or a read failed: a
// reading that failed is no station without boards.
bool readStation(Library& library, uint32_t timeoutMs, StationSnapshot& snapshot, int32_t& status);

struct KeyChange {
    std::string key, before, after;  // the texts the file holds
};

struct StationChange {
    std::string kind;  // "board" or "device"
    int number;
    std::string what;  // "added", "removed" or "changed"
    std::vector<KeyChange> keys;  // changed: the keys whose text differs
    // "board 2: PAD 1 -> 7, TMO 3sec -> 10sec", "board 5 added".
    std::string text() const;
    // The keys of the section kind, for each key's form.
    SectionKeys sectionKeys() const;
};

std::vector<StationChange> stationChanges(const StationSnapshot& before, const StationSnapshot& after);

#endif
