// Board operations on the store's document.
#include "api/call_frame.h"
#include "platform/plat_log.h"
#include "records/board_record.h"
#include "records/board_section.h"
#include "records/section_names.h"

#include <cstdio>
#include <cstring>

namespace {

// Loads, saves, lists and resets the board sections of the store's current document, and saves
// that document when it is marked as modified. Each export reports through a status that must hold
// 0 on entry, because the call frame skips the work otherwise. Reads and writes of one section go
// through two helpers that take the document lock for that section alone, so an export that
// touches several sections does not hold it throughout. The flag query and the commit take the
// lock themselves and keep it to their end.
constexpr int32_t kNullPointer = QOR488CONFIG_ERROR_NULL_POINTER;
constexpr int32_t kSelector = QOR488CONFIG_ERROR_SELECTOR;
constexpr int32_t kGeneral = QOR488CONFIG_ERROR_GENERAL;
constexpr int32_t kNotLocked = QOR488CONFIG_ERROR_NOT_LOCKED;

// Returned by value, so the text lives in the caller's temporary: it lasts to the end of the full
// expression, long enough for a call that takes it as an argument, but a pointer kept beyond that
// would dangle.
struct SectionName {
    char text[kSectionNameSize];
};

SectionName workingSection(int board) {
    SectionName name;
    writeSectionName(SectionKind::Board, static_cast<unsigned>(board), name.text);
    return name;
}

SectionName backupSection(int board) {
    SectionName name;
    writeSectionName(SectionKind::BackupBoard, static_cast<unsigned>(board), name.text);
    return name;
}

// Gives 0 only for a complete read. A store without a current document gives -1, which callers
// treat like an absent section.
int readSection(GpibIniStore& store, const char* section, tBoardConfig* record) {
    DocumentLockGuard guard(store);
    if (!store.current) return -1;
    return ReadBoardSection(*store.current, section, record);
}

// SaveBoard hands this result on as its status, so without a current document its caller sees -1.
int writeSection(GpibIniStore& store, const char* section, const tBoardConfig* record) {
    DocumentLockGuard guard(store);
    if (!store.current) return -1;
    return WriteBoardSection(*store.current, section, record);
}

// Both list loaders: `indexed` keeps element n for board n.
void loadAll(tBoardConfig* records, int32_t selector, bool indexed, uint8_t* count, int32_t* status,
             const char* exportName = __builtin_FUNCTION()) {
    // The name is passed on explicitly, since the frame's own default would record the failure
    // under loadAll instead of the export.
    runInCallFrame(status, [&] {
        // The count goes in as the capacity of the array and comes out as the number of elements
        // filled.
        if (!records || !count || *count == 0) {
            if (count) *count = 0;
            *status = kNullPointer;
            return;
        }
        // With indexed set, every pass fills an element, so a count above kBoardSlots is cut to
        // it. Otherwise the loop's bound on n is limit enough.
        uint8_t capacity = indexed && *count > kBoardSlots ? kBoardSlots : *count;
        uint8_t filled = 0;
        // Here n is the board and filled the next free element. Without indexed, a board that does
        // not count leaves filled alone and the next load reuses its element: with only boards 0
        // and 2 configured, they land in elements 0 and 1 and the count becomes 2.
        for (int n = 0; n < kBoardSlots && filled < capacity; ++n) {
            int32_t boardStatus = 0;
            qor488config_LoadBoard(static_cast<uint8_t>(n), selector, &records[filled], &boardStatus);
            // Callers rely on status 0 here; the line tells the one who
            // forgot the lock (or chose a wrong selector) why no board came.
            if (n == 0 && (boardStatus == kNotLocked || boardStatus == kSelector))
                platLogEvent("api", exportName, 10, "",
                             boardStatus == kNotLocked
                                 ? "no board was loaded: the configuration lock is not held "
                                   "(take it with qor488config_LockQor488Config first)\n"
                                 : "no board was loaded: selector %d is not one a board is loaded with (0 or 1)\n",
                             static_cast<int>(selector));
            // An indexed element counts even if its load failed, or later boards would slip out of
            // their positions.
            if (indexed || (boardStatus >= 0 && boardConfigured(records[filled]))) ++filled;
        }
        *count = filled;
        *status = 0;
    }, exportName);
}

}  // namespace

extern "C" {

QOR488CONFIG_API void qor488config_LoadBoard(uint8_t board, int32_t selector, tBoardConfig* record,
                                             int32_t* status) {
    runInCallFrame(status, [&] {
        if (!record) return void(*status = kNullPointer);
        if (selector != QOR488CONFIG_SELECT_WORKING && selector != QOR488CONFIG_SELECT_BACKUP)
            return void(*status = kSelector);
        SectionName name = selector == QOR488CONFIG_SELECT_WORKING ? workingSection(board) : backupSection(board);
        GpibIniStore& store = CGpibIniAccessor::GetGpibIniReference();
        if (readSection(store, name.text, record) == 0) return void(*status = 0);
        char why[64];
        int length = std::snprintf(why, sizeof why, "[%s] is absent or lacks a key", name.text);
        platNoteFailure(why, length > 0 ? static_cast<size_t>(length) : 0);
        *status = kGeneral;
    });
}

QOR488CONFIG_API void qor488config_LoadAllBoards(tBoardConfig* records, int32_t selector, uint8_t* count,
                                                 int32_t* status) {
    loadAll(records, selector, false, count, status);
}

// Only arrayType 1 places board n in element n; any other value gives the packed list of
// LoadAllBoards.
QOR488CONFIG_API void qor488config_LoadAllBoardsForArrayType(tBoardConfig* records, int32_t selector,
                                                             int32_t arrayType, uint8_t* count, int32_t* status) {
    loadAll(records, selector, arrayType == 1, count, status);
}

// Offers the lowest free board without reserving it: nothing is written, so a second call before a
// save can offer the same one. If no board is free, the record is left with the last one read.
QOR488CONFIG_API void qor488config_NewBoard(tBoardConfig* record, int32_t* status) {
    runInCallFrame(status, [&] {
        if (!record) return void(*status = kNullPointer);
        GpibIniStore& store = CGpibIniAccessor::GetGpibIniReference();
        for (int n = 0; n < kBoardSlots; ++n) {
            // An absent or incomplete section counts as free and gets a reset record with its
            // number. A complete but unconfigured section is returned as read.
            if (readSection(store, workingSection(n).text, record) != 0) {
                boardReset(record);
                record->boardIndex = static_cast<uint8_t>(n);
                return void(*status = 0);
            }
            if (!boardConfigured(*record)) return void(*status = 0);
        }
        *status = kGeneral;
    });
}

QOR488CONFIG_API void qor488config_SaveBoard(const tBoardConfig* record, int32_t selector, int32_t* status) {
    runInCallFrame(status, [&] {
        if (!record) return void(*status = kNullPointer);
        if (selector != QOR488CONFIG_SELECT_WORKING && selector != QOR488CONFIG_SELECT_BOTH)
            return void(*status = kSelector);
        GpibIniStore& store = CGpibIniAccessor::GetGpibIniReference();
        *status = writeSection(store, workingSection(record->boardIndex).text, record);
        // The backup is written only after the working section succeeded. If the backup then
        // fails, the working section keeps its new values.
        if (*status == 0 && selector == QOR488CONFIG_SELECT_BOTH)
            *status = writeSection(store, backupSection(record->boardIndex).text, record);
    });
}

// The section is not deleted but overwritten with defaults. The number is set after the defaults
// so that they cannot replace it. SaveBoard checks selector and status, and a failure is recorded
// under its name.
QOR488CONFIG_API void qor488config_RemoveBoard(uint8_t board, int32_t selector, int32_t* status) {
    tBoardConfig record;
    boardFullDefault(&record);
    record.boardIndex = board;
    qor488config_SaveBoard(&record, selector, status);
}

QOR488CONFIG_API void qor488config_GetConfiguredInterfaces(uint32_t flags[QOR488CONFIG_BOARD_COUNT], int32_t* status) {
    runInCallFrame(status, [&] {
        if (!flags) return void(*status = kNullPointer);
        GpibIniStore& store = CGpibIniAccessor::GetGpibIniReference();
        // One lock spans the loop, so all flags describe the same state of the document.
        DocumentLockGuard guard(store);
        IniDocument* doc = store.current ? store.current->document : nullptr;
        for (int n = 0; n < kBoardSlots; ++n) {
            const char* text = nullptr;
            // The file's text decides: "0xff" in lower case counts as configured.
            flags[n] = 0;
            // Only BoardType is looked at, so a board can be flagged 1 although LoadBoard fails
            // because another key is missing.
            if (iniGetString(doc, workingSection(n).text, "BoardType", &text) == 1)
                flags[n] = std::strcmp(text, "0xFF") == 0 ? 0 : 1;
        }
        *status = 0;
    });
}

QOR488CONFIG_API void qor488config_CommitChanges(int32_t* status) {
    runInCallFrame(status, [&] {
        GpibIniStore& store = CGpibIniAccessor::GetGpibIniReference();
        DocumentLockGuard guard(store);
        GpibIniInstance* instance = store.current;
        *status = 0;
        // Without a document or changes, the commit succeeds and writes nothing.
        if (!instance || !instance->modified) return;
        int32_t result = instance->save();
        // Only a full success clears the mark, while the lock is still held; after any error a
        // later commit tries again.
        if (result == 0) {
            instance->modified = 0;
        } else if (result == IniResultNotDurable) {
            // In place but perhaps not on the disk: the changes stay marked,
            // so that the next commit writes and syncs them again.
            *status = QOR488CONFIG_ERROR_NOT_DURABLE;
        } else if (result == IniResultTargetFailed || result == IniResultNoTempName ||
                   result == IniResultOpenOutputFailed) {
            *status = QOR488CONFIG_ERROR_FILE;
        } else {
            *status = QOR488CONFIG_ERROR_WRITE;
        }
    });
}

}  // extern "C"
