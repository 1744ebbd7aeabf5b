/*
 * Holds a station's configuration as key texts by number and works out what differs between two
 * such readings. readStation fills a snapshot under the configuration lock, stationChanges runs
 * compare over the boards and then the devices, and StationChange turns a result into a line. The
 * kind and what strings set by compare steer sectionKeys and text, so they must keep the same
 * spelling in both places.
 */
#include "core/station_snapshot.h"

#include "core/board_state.h"
#include "records/section_names.h"

namespace {

void compare(const char* kind, const std::map<int, KeyTexts>& before, const std::map<int, KeyTexts>& after,
             std::vector<StationChange>& changes) {
    // Removals come first, then additions and changes together in ascending number, as std::map
    // iterates. With 1 and 2 before and 2 and 3 after, 1 is removed, 2 is compared and 3 is added;
    // if 2 has the same texts it gives no entry.
    for (const auto& [number, keys] : before)
        if (!after.count(number)) changes.push_back({kind, number, "removed", {}});
    for (const auto& [number, keys] : after) {
        auto was = before.find(number);
        if (was == before.end()) {
            changes.push_back({kind, number, "added", {}});
            continue;
        }
        StationChange change{kind, number, "changed", {}};
        // Both readings come from one key table, so the keys pair up in order.
        for (size_t i = 0; i < keys.size() && i < was->second.size(); ++i)
            if (keys[i].second != was->second[i].second)
                change.keys.push_back({keys[i].first, was->second[i].second, keys[i].second});
        if (!change.keys.empty()) changes.push_back(change);
    }
}

}  // namespace

bool readStation(Library& library, uint32_t timeoutMs, StationSnapshot& snapshot, int32_t& status) {
    // Clearing first keeps entries of an earlier reading out. A failure at a later board leaves
    // the boards read before it in place, so the snapshot is complete only when the result is
    // true.
    snapshot = {};
    ConfigurationLock lock(library, timeoutMs);
    if (!lock.held()) {
        status = lock.status();
        return false;
    }
    for (int n = 0; n <= kLastBoard; ++n) {
        tBoardConfig record;
        if (loadBoardState(library, static_cast<uint8_t>(n), QOR488CONFIG_SELECT_WORKING, record, status) ==
            BoardState::Configured)
            snapshot.boards[n] = recordTexts(boardSectionKeys(), &record);
        // Checked whatever state came back: a board that is not configured is merely left out
        // while status is 0, but any other status ends the reading.
        if (status != 0) return false;
    }
    for (int n = 1; n <= kLastDeviceTemplate; ++n) {
        tDeviceConfig record;
        int32_t read = 0;
        // The result goes to a local and not to status, so a template that cannot be read is left
        // out without failing the whole reading.
        library.deviceById(static_cast<uint8_t>(n), &record, &read);
        // A missing or incomplete template reads as -1: no template.
        if (read == 0) snapshot.devices[n] = recordTexts(deviceSectionKeys(), &record);
    }
    return true;
}

std::string StationChange::text() const {
    std::string line = kind + " " + std::to_string(number);
    if (what != "changed") return line + " " + what;
    line += ":";
    for (size_t i = 0; i < keys.size(); ++i)
        line += (i ? ", " : " ") + keys[i].key + " " + keys[i].before + " -> " + keys[i].after;
    return line;
}

SectionKeys StationChange::sectionKeys() const { return kind == "board" ? boardSectionKeys() : deviceSectionKeys(); }

std::vector<StationChange> stationChanges(const StationSnapshot& before, const StationSnapshot& after) {
    std::vector<StationChange> changes;
    compare("board", before.boards, after.boards, changes);
    compare("device", before.devices, after.devices, changes);
    return changes;
}
