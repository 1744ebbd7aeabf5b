// What a command changes, carried out through the library's exports while
// the caller holds the configuration lock. A dry run makes the same calls
// (so the library judges them as it would) and the same writes on a copy
// of gpib.ini in the tool's own engine, prints the difference as a unified
// diff and never commits: a change the library holds uncommitted never
// reaches the file, and the next outermost lock reloads what is on disk.
#ifndef QOR488CFG_CHANGE_SET_H
#define QOR488CFG_CHANGE_SET_H

#include <memory>
#include <string>

#include "core/library.h"
#include "store/gpib_ini_instance.h"

class ChangeSet {
public:
    ChangeSet(Library& library, bool dryRun);
    ~ChangeSet();
    ChangeSet(const ChangeSet&) = delete;
    ChangeSet& operator=(const ChangeSet&) = delete;

    // Dry run: reads gpib.ini as the library loaded it for this lock. The
    // exit code of the failure after reporting it, or kExitOk.
    int start();

    // The library's status of each call.
    int32_t saveBoard(const tBoardConfig& record, int32_t selector);
    int32_t removeBoard(uint8_t board, int32_t selector);
    int32_t setDevice(uint8_t device, const tDeviceConfig& record);

    bool changed() const { return changed_; }
    // Commits, or for a dry run prints the diff; the exit code.
    int finish();

private:
    int commit();

    Library& library_;
    bool dryRun_;
    bool changed_ = false;
    std::string path_, before_;
    std::unique_ptr<GpibIniInstance> copy_;
};

#endif
