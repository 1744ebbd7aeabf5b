// What a command changes, carried out through the library's exports while
// the caller holds the configuration lock. The same writes are made on a
// copy of gpib.ini in the tool's own engine, read under the same lock: an
// edit after which the copy holds the same keys and values changes nothing
// and is not committed, and a dry run prints the difference as a unified diff and
// never commits (a change the library holds uncommitted never reaches the
// file, and the next outermost lock reloads what is on disk).
//
// A commit writes the document as the library read it, so whatever the
// parser merged, dropped or joined in a hand-edited file (a broken header,
// a key given twice) would be lost without a word: such a file is refused
// with its first finding unless the command was given --force. So is a
// blank file (empty, or NUL bytes only), which reads as a station without
// boards: a commit would replace what is left of the configuration.
#ifndef QOR488CFG_CHANGE_SET_H
#define QOR488CFG_CHANGE_SET_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/library.h"
#include "store/gpib_ini_instance.h"

struct CommitOptions {
    bool dryRun = false;
    bool force = false;
    // Only the library is asked and nothing is finished: no copy of the
    // file is read (a report of a large file then costs no second document).
    bool reportOnly = false;
};

class ChangeSet {
public:
    ChangeSet(Library& library, CommitOptions options);
    ~ChangeSet();
    ChangeSet(const ChangeSet&) = delete;
    ChangeSet& operator=(const ChangeSet&) = delete;

    // Reads gpib.ini as the library loaded it for this lock. The exit code
    // of the failure after reporting it, or kExitOk.
    int start();

    // The library's status of each call.
    int32_t saveBoard(const tBoardConfig& record, int32_t selector);
    int32_t removeBoard(uint8_t board, int32_t selector);
    int32_t setDevice(uint8_t device, const tDeviceConfig& record);

    // Commits, or for a dry run prints the diff; the exit code. An edit
    // that changes nothing is reported as such and writes nothing.
    int finish();

private:
    int commit();
    int showDiff();
    void writeBoard(const tBoardConfig& record, int32_t selector);
    void touch(const std::string& section);
    bool changesNothing() const;

    Library& library_;
    CommitOptions options_;
    std::string path_;
    std::string before_;  // the file's bytes, for a dry run's diff only
    // Each section written to, with its content as read (empty: absent).
    std::vector<std::pair<std::string, std::string>> unchanged_;
    std::string guard_;  // why a commit needs --force (check's first such finding), or empty
    std::unique_ptr<GpibIniInstance> copy_;
};

#endif
