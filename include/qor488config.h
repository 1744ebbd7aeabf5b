/*
 * qor488config: configuration library of the Qor-488.2 GPIB driver stack.
 * It owns gpib.ini, gives typed, serialised access to it and tells callers
 * when it changed. Usable from C and C++ on Linux and Windows: it compiles
 * as C89 (C90) or later and as C++98 or later, also inside extern "C" { },
 * with GCC, Clang and Visual Studio (which links to the import library
 * qor488config.lib and calls the version functions by their C names).
 * Texts for the status codes are in qor488config_status.h (C99, C++11);
 * the version macros in qor488config_version.h (included here), which
 * also shows how to check the loaded library's version.
 *
 * Where the file lives. <application data>/Varnholt/Qor-488.2/gpib.ini:
 *   Linux    $PROGRAMDATA when set and not empty, else /var/lib:
 *            /var/lib/Varnholt/Qor-488.2/gpib.ini
 *   Windows  the shell's common application-data folder:
 *            C:\ProgramData\Varnholt\Qor-488.2\gpib.ini
 * The installer creates the folder (qor488cfg init); the library never
 * does. A folder without a usable gpib.ini gets the built-in default file
 * on load. gpib.ini must be a regular file of at most 64 MiB: a link, FIFO,
 * device or folder at its name, or a larger file, fails the load and is
 * left as it is.
 *
 * Status. Every function takes a status pointer last (the version functions
 * take it by reference). A function does nothing when the pointer is null
 * or the status is not 0 on entry, warning or error alike, and leaves the
 * status as it was; so a chain of calls stops at the first failure and the
 * status is tested once at the end. 0 is success, negative an error,
 * positive a warning. Where a function merges statuses, the first error
 * stays, an error replaces a warning, and a warning fills a 0.
 *
 * Example (set_timeout in examples/change_board/change_board.c): lock,
 * load, change, save, commit, unlock, one status for the whole chain.
 *
 *     static int32_t set_timeout(uint8_t board, uint8_t tmo) {
 *         tBoardConfig record;
 *         int32_t status = 0;
 *         qor488config_LockQor488ConfigWithTimeout(5000, &status);
 *         qor488config_LoadBoard(board, QOR488CONFIG_SELECT_WORKING, &record, &status);
 *         record.tmo = tmo;
 *         qor488config_SaveBoard(&record, QOR488CONFIG_SELECT_BOTH, &status);
 *         qor488config_CommitChanges(&status);
 *         qor488config_UnlockQor488Config();
 *         return status;
 *     }
 *
 * The unlock comes after every call, failed or not: an unlock without a
 * lock changes nothing.
 *
 * The configuration lock. Take it with qor488config_LockQor488Config (or
 * ...WithTimeout), call any board, device and commit functions, give it
 * back with qor488config_UnlockQor488Config. Every process that loads the
 * library shares it: while one process holds it, the lock calls of every
 * other process wait. Within a process it belongs to the thread that took
 * it: another thread's lock call waits too, until the holder's last unlock;
 * a thread may lock again while it holds the lock, and each lock is matched
 * by one unlock of that same thread (an unlock by another thread, or
 * without a lock, changes nothing). Functions that need the lock fail with
 * -50102 (QOR488CONFIG_ERROR_NOT_LOCKED) only while no thread of the process
 * holds it: a thread that calls them without taking the lock itself, while
 * another thread holds it, is not refused, but its calls fall between the
 * holder's, each serialised on its own. So every thread takes the lock
 * around its own sequence of calls.
 *
 * Changes stay in memory until qor488config_CommitChanges. The outermost
 * lock reloads gpib.ini from disk, so changes not committed before the
 * last unlock are gone at the next lock.
 *
 * Change notification. qor488config_RegisterForChangeNotification starts a
 * worker thread that watches the configuration folder. After a change it
 * waits 1000 ms for the burst of changes to settle, then takes the
 * configuration lock, waiting at most 5000 ms, reloads gpib.ini and calls
 * the callback when a board [GPIB0]..[GPIB99] differs from the boards the
 * process read last: commits of this process count as much as any other's.
 * The outermost lock of any thread of the process reads the boards too, so
 * a change that such a lock reads before the worker does calls nothing
 * back. If the lock stays taken for those 5000 ms, that reload is given up
 * without a call; the boards are compared again after the next change of
 * the folder, so the change is reported with that one. Taking the lock
 * touches its file in the folder; that alone never calls back. The rules of
 * the callback are at ChangeCallback below. Example (on_boards_changed in
 * examples/watch_boards/watch_boards.c):
 *
 *     static void on_boards_changed(void* context) {
 *         int* changes = (int*)context;
 *         uint32_t configured[QOR488CONFIG_BOARD_COUNT];
 *         int32_t status = 0;
 *         int n;
 *         qor488config_LockQor488ConfigWithTimeout(5000, &status);
 *         qor488config_GetConfiguredInterfaces(configured, &status);
 *         qor488config_UnlockQor488Config();
 *         if (status != 0) return;
 *         printf("boards changed; configured:");
 *         for (n = 0; n < QOR488CONFIG_BOARD_COUNT; ++n)
 *             if (configured[n]) printf(" %d", n);
 *         printf("\n");
 *         fflush(stdout);
 *         ++*changes;
 *     }
 *
 * registered with qor488config_RegisterForChangeNotification(on_boards_changed,
 * &changes, &status) and switched off with a null callback, which returns
 * once a running call has ended.
 *
 * Diagnostics. The status says what failed; the library's diagnostic lines
 * say why, naming the file and the operating system's reason (the lock file
 * refused, gpib.ini a link, unreadable or too large, a commit the file
 * system refused, a version check that failed). They go to standard error,
 * or to a handler set with qor488config_SetDiagnosticHandler. A failed
 * start writes its lines before any function can be called: the
 * environment variable QOR488CONFIG_LOG, read when the library is loaded,
 * keeps them off standard error with "none" ("stderr" is the default);
 * the handler, once set, still receives every line. After a failed call,
 * qor488config_GetLastFailureText gives the calling thread the cause, e.g.
 * "/var/lib/Varnholt/Qor-488.2/gpib.ini: a link stands in place of the
 * file; the file was not loaded and is left as it is". Example (diagnostics in
 * examples/change_board/change_board.c):
 *
 *     static void log_library_line(void* context, const char* line) {
 *         fprintf(stderr, "%s: library: %s\n", (const char*)context, line);
 *     }
 *     static void report_failure(const char* what, int32_t status) {
 *         char detail[512];
 *         uint32_t length = qor488config_GetLastFailureText(detail, sizeof detail);
 *         fprintf(stderr, "change_board: %s failed with status %d: %s%s\n", what, (int)status,
 *                 length ? detail : "(no detail)", length >= sizeof detail ? "..." : "");
 *     }
 *
 * with qor488config_SetDiagnosticHandler(log_library_line, (void*)"change_board")
 * before the first call.
 *
 * Board types (boardType, compatibleType). 0xFF: no board in the slot (or,
 * as compatibleType, compatible with none). The hardware lookup knows:
 *   0x5B  PCI: Qor Vantrel 10 and 11; Vessor, Quilla and Drammel Link 1
 *   0x61  PCI: Qor Vantrel 20 (compatibleType 0x5B)
 *   0x62  PCI: Qor Vantrel 30 (compatibleType 0x5B)
 *   0xD7  PCI: Qor Vantrel 40 and 41 (compatibleType 0x5B)
 *   0xD6  USB: Qor Vantrel 50; Vessor, Quilla and Drammel Link 2
 *   0xD8  USB: Qor Vantrel 60 (compatibleType 0xD6)
 *   0xDA  USB: Qor Vantrel 51
 *   0xDB  USB: Qor Vantrel 51 while it initialises
 *   0xD0  network: Qor Vantrel 70 (compatibleType 0x72)
 *   0xD9  network: Qor Vantrel 71
 * 0xD0 and 0xD9, as boardType or compatibleType, are the network types:
 * such a board needs its URL (or IPAddress) key and is never looked up.
 *
 * hardwareVendor, set when a board is loaded: the vendor of the present
 * hardware that matches the record's boardType, compatibleType and
 * serialNumber. 0 none found (the value passed in is kept when nothing
 * matches), 1 Qor (and every network board that loads), 2 Drammel,
 * 4 Vessor, 5 Quilla. It is never stored in gpib.ini.
 */
#ifndef QOR488CONFIG_H
#define QOR488CONFIG_H

#include <stddef.h>
#include <stdint.h>

#include "qor488config_version.h"

#if defined(_WIN32)
#if defined(QOR488CONFIG_BUILDING)
#define QOR488CONFIG_API __declspec(dllexport)
#else
#define QOR488CONFIG_API __declspec(dllimport)
#endif
#else
#define QOR488CONFIG_API __attribute__((visibility("default")))
#endif

/* A packed version: major (8 bits), minor (4), update (4), phase (8),
 * build (8), as QOR488CONFIG_VERSION_PACK makes it. */
#ifdef __cplusplus
extern "C++" {
struct PlatVersion {
    uint32_t packed;
#if !defined(_MSC_VER)
    /* Writes e.g. "25.5.0f98" into 16 bytes. Not for Visual Studio, whose
     * C++ names the library does not export. */
    QOR488CONFIG_API void toString(char text[16]) const;
#endif
};
}  // extern "C++"
#else
typedef struct PlatVersion {
    uint32_t packed;
} PlatVersion;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes the library sets. */
#define QOR488CONFIG_SUCCESS 0
/* SaveBoard, RemoveBoard, SetDeviceTemplate: a value out of range or a failed
 * put (keys before it stay written in memory); CommitChanges: writing the
 * file failed; every template function: the template operation failed. */
#define QOR488CONFIG_ERROR_WRITE (-1)
/* CommitChanges: the file or its temporary copy could not be opened,
 * created or moved into place, or no free temporary name was found. */
#define QOR488CONFIG_ERROR_FILE (-2)
/* CommitChanges, SetBoardTemplate: the file now holds the new text, but its
 * folder could not be synced to the disk, so a power cut may still bring
 * the old text back. Negative, so that no caller takes it for a finished
 * save; the changes stay, and the next CommitChanges writes them again. */
#define QOR488CONFIG_ERROR_NOT_DURABLE (-3)
/* A selector the function does not take (see "Section selectors"). */
#define QOR488CONFIG_ERROR_SELECTOR (-50003)
/* A null record, array or count pointer, or a count of 0. */
#define QOR488CONFIG_ERROR_NULL_POINTER (-50004)
/* A function that needs the configuration lock was called without it. */
#define QOR488CONFIG_ERROR_NOT_LOCKED (-50102)
/* LoadBoard: the section is absent or lacks a key; NewBoard: all 100 boards
 * are configured; lock: gpib.ini could not be reloaded (the lock is then
 * not held) or the library did not start; registration: the folder cannot
 * be watched, or the call came from inside the callback. */
#define QOR488CONFIG_ERROR_GENERAL (-50150)

/* Status codes passed on from the platform layer. */
/* The lock was taken over from a holder that died. The lock functions do
 * not pass it on: after a dead holder they take the lock and set 0. */
#define QOR488CONFIG_PLATFORM_WARNING_ABANDONED 50551
#define QOR488CONFIG_PLATFORM_ERROR_TIMEOUT (-50560)  /* the lock was not had within the time-out; nothing is held */
#define QOR488CONFIG_PLATFORM_ERROR_LOCK (-50561)     /* a lock could not be opened, taken or given back */
#define QOR488CONFIG_PLATFORM_ERROR_THREAD (-50562)   /* a thread could not be started or joined */
#define QOR488CONFIG_PLATFORM_ERROR_MEMORY (-50563)   /* memory exhausted */
#define QOR488CONFIG_PLATFORM_ERROR_NOT_FOUND (-50564) /* no such attribute or object */
/* compareVersion: the installed library is older than the oldest version wanted. */
#define QOR488CONFIG_PLATFORM_ERROR_VERSION_OLD (-50570)
/* compareVersion: the installed library no longer serves the newest version wanted. */
#define QOR488CONFIG_PLATFORM_ERROR_VERSION_NEW (-50571)
/* compareVersion: a range whose newest version is older than its oldest. */
#define QOR488CONFIG_PLATFORM_ERROR_VERSION_RANGE (-50572)

/* Section selectors: which section of board n a function works on. Any
 * other value, or one the function does not take, gives -50003 (the list
 * loaders report it as no boards). */
#define QOR488CONFIG_SELECT_WORKING 0 /* [GPIBn]: load, save, remove */
#define QOR488CONFIG_SELECT_BACKUP 1  /* [BACKUPGPIBn]: loading only */
#define QOR488CONFIG_SELECT_BOTH 2    /* [GPIBn] then [BACKUPGPIBn]: saving and removing only */

/* Board numbers 0 to 99 are the boards: the list functions, NewBoard and
 * change notification walk only these. LoadBoard, SaveBoard and RemoveBoard
 * take any number 0 to 255; 100 to 255 name sections [GPIB100] and up,
 * which nothing else reads. */
#define QOR488CONFIG_BOARD_COUNT 100
/* A lock time-out that waits without limit. */
#define QOR488CONFIG_TIMEOUT_INFINITE 0xFFFFFFFFu

/* Time codes of tmo, pPollTime and sPollTime, 0 to 17:
 *   0 None (pPollTime: the board's default, written "Default"), 1 10usec,
 *   2 30usec, 3 100usec, 4 300usec, 5 1msec, 6 3msec, 7 10msec, 8 30msec,
 *   9 100msec, 10 300msec, 11 1sec, 12 3sec, 13 10sec, 14 30sec,
 *   15 100sec, 16 300sec, 17 1000sec.
 * A code above 17 is refused when saved (-1).
 * Timing codes of tBoardConfig.timing: 1 2usec, 2 500nsec, 3 350nsec; there
 * is no 0. */

#pragma pack(push, 1)

/* One board configuration ([GPIBn] or [BACKUPGPIBn]), 427 bytes, packed,
 * little-endian; arrays hold records back to back. Text fields hold a
 * NUL-terminated text; yes/no fields 0 or 1. Saving refuses (-1) pad above
 * 30, sad other than 0 or 0x60..0x7E, hsCableLength above 15, timing
 * outside 1..3, tmo and pPollTime above 17. */
typedef struct tBoardConfig {
    uint8_t autoPoll;        /* yes/no */
    uint8_t boardIndex;      /* board number n: read from the section name; selects the sections when saved */
    uint32_t hardwareVendor; /* vendor of the present hardware that matched when read; 0: none; not stored */
    /* Board type code; 0xFF: no board in this slot (not configured).
     * 0xD0 and 0xD9, here or in compatibleType, are network boards: url
     * and the cached fields are loaded for them only, a URL (or IPAddress)
     * key is required to load them, and their hardwareVendor loads as 1. */
    uint8_t boardType;
    uint8_t cicProtocol;    /* yes/no */
    uint8_t compatibleType; /* board type code it is compatible with; 0xFF: none */
    uint8_t reserved1;
    uint8_t reserved2;
    uint8_t eosChar;        /* end-of-string byte */
    uint8_t eosCompare8Bit; /* 1: compare 8 bits of the EOS byte, 0: 7 bits */
    uint8_t eosRead;        /* yes/no */
    uint8_t eosWrite;       /* yes/no */
    uint8_t eot;            /* yes/no: EOI with the last byte written */
    uint8_t hsCableLength;  /* 1..15; 0: off */
    uint8_t reserved3;
    uint8_t reserved4;
    uint8_t pad;            /* primary address 0..30 */
    uint8_t reserved5;
    uint8_t reserved6;
    uint8_t pPollTime;      /* time code; 0: the board's default */
    uint8_t reserved7;
    uint8_t sad;            /* secondary address 0x60..0x7E; 0: none */
    uint8_t systemController; /* yes/no */
    uint8_t reserved8;
    uint32_t serialNumber;  /* 0xFFFFFFFF: none */
    uint8_t reserved9;
    uint8_t sre;            /* yes/no */
    uint8_t timing;         /* timing code 1..3 */
    uint8_t tmo;            /* I/O time code 0..17 */
    char url[256];          /* network boards: address, up to 255 characters */
    char boardName[50];     /* saved whole; loading gives at most its first 31 characters */
    char cachedIpAddress[46];       /* network boards, up to 45 characters */
    char cachedMacAddress[24];      /* network boards, up to 23 characters */
    char cachedFirmwareVersion[16]; /* network boards, up to 15 characters */
} tBoardConfig;

/* One device template ([DEVn]), 23 bytes, packed. Saving refuses (-1) pad
 * above 30, sad other than 0 or 0x60..0x7E, sPollTime and tmo above 17. */
typedef struct tDeviceConfig {
    uint8_t connectBoard; /* number n of the board GPIBn it is attached to */
    uint8_t deviceIndex;  /* number n of the section, set when read */
    char deviceName[9];   /* up to 8 characters and the NUL, which must be within the 9 bytes */
    uint8_t eosChar;
    uint8_t eosCompare8Bit;
    uint8_t eosRead;
    uint8_t eosWrite;
    uint8_t eot;
    uint8_t pad;          /* primary address 0..30 */
    uint8_t reserved1;
    uint8_t readdressing; /* yes/no */
    uint8_t sad;          /* secondary address 0x60..0x7E; 0: none */
    uint8_t sPollTime;    /* time code 0..17 */
    uint8_t tmo;          /* I/O time code 0..17 */
    uint8_t reserved2;
} tDeviceConfig;

#pragma pack(pop)

/* Called on the library's worker thread, with the context given at
 * registration, 1000 ms after a burst of changes of the configuration
 * folder has settled, when a reload of gpib.ini changed a board
 * [GPIB0]..[GPIB99] (this process's own commits included). One call at a
 * time. It runs with no lock of the library held and may take the
 * configuration lock like any caller; it must not register or unregister
 * (that is refused with -50150). An exception it throws is caught and
 * dropped. Unregistering, or registering another, returns only after a
 * running call has ended. */
typedef void (*ChangeCallback)(void* context);

/* Configuration lock. */

/* Takes the configuration lock, waiting without limit: ...WithTimeout with
 * QOR488CONFIG_TIMEOUT_INFINITE. */
QOR488CONFIG_API void qor488config_LockQor488Config(int32_t* status);
/* Takes the configuration lock, waiting at most timeoutMs milliseconds
 * (QOR488CONFIG_TIMEOUT_INFINITE: without limit; 0: only tries). The
 * outermost lock of the process reloads gpib.ini; a nested one neither
 * waits nor reloads. Status: 0 when held, also after taking it over from a
 * holder that died (the platform's 50551 is not passed on); -50560 when
 * another process held it for the whole time-out, -50561 when it could not
 * be taken (its file refused or not creatable by this account), -50150
 * when gpib.ini could not be loaded (the folder missing included); after
 * any failure the lock is not held. */
QOR488CONFIG_API void qor488config_LockQor488ConfigWithTimeout(uint32_t timeoutMs, int32_t* status);
/* Gives back one lock of the calling thread. Reports nothing. */
QOR488CONFIG_API void qor488config_UnlockQor488Config(void);

/* Boards. Every function here needs the lock, except as noted. */

/* Fills record from [GPIBn] (selector 0) or [BACKUPGPIBn] (1) of board 0..255.
 * -50004 null record; -50003 other selector; -50150 the section is absent
 * or lacks a key (record then holds the defaults with the keys read before). */
QOR488CONFIG_API void qor488config_LoadBoard(uint8_t board, int32_t selector, tBoardConfig* record, int32_t* status);
/* Fills records[0..] with the configured boards among 0..99, in board
 * order. count: in, the capacity of records; out, the number filled.
 * -50004 null array or count, or a count of 0 (count becomes 0). A board
 * that fails to load is skipped and not reported: without the lock, or
 * with a bad selector, the result is count 0 and status 0, and the
 * diagnostic handler gets a line saying that the lock was not held (or
 * that the selector is wrong). */
QOR488CONFIG_API void qor488config_LoadAllBoards(tBoardConfig* records, int32_t selector, uint8_t* count,
                                                 int32_t* status);
/* As LoadAllBoards; with arrayType 1 element n is board n, configured or
 * not, and count becomes at most 100. Any other arrayType: as LoadAllBoards. */
QOR488CONFIG_API void qor488config_LoadAllBoardsForArrayType(tBoardConfig* records, int32_t selector,
                                                             int32_t arrayType, uint8_t* count, int32_t* status);
/* Proposes a free board and writes nothing: the first n of 0..99 whose
 * [GPIBn] is absent (record: defaults, hardwareVendor as passed in) or not
 * configured (record: as read), boardIndex n. -50004 null record; -50150
 * all 100 are configured. */
QOR488CONFIG_API void qor488config_NewBoard(tBoardConfig* record, int32_t* status);
/* Stores record as [GPIBn] of n = record->boardIndex (selector 0), or as
 * [GPIBn] and then [BACKUPGPIBn] (2), in memory until CommitChanges.
 * -50004 null record; -50003 other selector; -1 a value out of range
 * (see tBoardConfig) or a failed put: the keys before it stay in memory. */
QOR488CONFIG_API void qor488config_SaveBoard(const tBoardConfig* record, int32_t selector, int32_t* status);
/* Saves the defaults of a slot without a board (boardType 0xFF) as board n,
 * with selector 0 or 2 as SaveBoard; the sections stay in the file. */
QOR488CONFIG_API void qor488config_RemoveBoard(uint8_t board, int32_t selector, int32_t* status);
/* flags[n] = 1 when [GPIBn] of board 0..99 has a BoardType text other than
 * exactly "0xFF" (so "0xff" counts as configured), else 0. -50004 null flags. */
QOR488CONFIG_API void qor488config_GetConfiguredInterfaces(uint32_t flags[QOR488CONFIG_BOARD_COUNT], int32_t* status);
/* Writes the changes to gpib.ini: a temporary file in the same folder,
 * flushed, then moved over gpib.ini in one step, so the file holds either
 * the old text or the new one. Nothing changed: writes nothing, status 0.
 * -2 the file or its temporary could not be opened, created or moved into
 * place; -1 writing failed otherwise (the changes stay for the next try);
 * -3 the new text is in place but its folder could not be synced, so it
 * may not survive a power cut (the changes stay for the next try). */
QOR488CONFIG_API void qor488config_CommitChanges(int32_t* status);

/* Device and board templates. */

/* Needs the lock. Fills record from the first of [DEV1]..[DEV32] whose
 * DeviceName equals name turned to upper case (a stored name with lower-case
 * letters is never found). -1 no such device or an incomplete section;
 * -50004 null name or record. */
QOR488CONFIG_API void qor488config_GetDeviceTemplateByName(const char* name, tDeviceConfig* record, int32_t* status);
/* Needs the lock. Fills record from [DEVn], n 0..32. -1 n above 32, or the
 * section is absent or incomplete; -50004 null record. */
QOR488CONFIG_API void qor488config_GetDeviceTemplateById(uint8_t device, tDeviceConfig* record, int32_t* status);
/* Needs the lock. Stores record as [DEVn] (any n 0..255; only 1..32 are
 * found by name) in memory until CommitChanges. -1 a value out of range
 * (see tDeviceConfig); -50004 null record. */
QOR488CONFIG_API void qor488config_SetDeviceTemplate(uint8_t device, const tDeviceConfig* record, int32_t* status);
/* Takes no lock. Fills record from the section named section (any case) of
 * the file path; a missing file is created with the default gpib.ini
 * contents. A null path names the shared gpib.ini: hold the lock then.
 * -1 the file cannot be loaded or the section is absent or incomplete;
 * -50004 null section or record. */
QOR488CONFIG_API void qor488config_GetBoardTemplate(const char* section, tBoardConfig* record, const char* path,
                                                    int32_t* status);
/* Takes no lock. Stores record as the section named section (upper case) of
 * the file path and writes that file at once (path null: as above). -1 a
 * value out of range, the file left unchanged, or it cannot be loaded or
 * written; -3 written, but its folder could not be synced (see
 * CommitChanges); -50004 null section or record. */
QOR488CONFIG_API void qor488config_SetBoardTemplate(const char* section, const tBoardConfig* record,
                                                    const char* path, int32_t* status);

/* Change notification. Takes no lock. Registers callback with context
 * (null: notification off) and returns the callback registered before;
 * registering again replaces it, after the old one's running call has
 * ended. Null status or not 0 on entry: nothing happens, returns null.
 * -50150 the configuration folder cannot be watched, or is missing (the
 * callback stays registered without a worker; register again to retry: a
 * library that started without its folder watches it once it exists), the
 * library could not set up its worker, or the call came from inside the
 * callback. A watched folder that is removed or replaced is watched again
 * when it is back. Calls from several threads are serialised. */
QOR488CONFIG_API ChangeCallback qor488config_RegisterForChangeNotification(ChangeCallback callback, void* context,
                                                                           int32_t* status);

/* Diagnostics (see "Diagnostics" above). Both functions take no lock and
 * may be called from any thread at any time, before the first lock too. */

/* Receives one diagnostic line of the library, without its line end. It
 * may be called on any thread that calls the library and on the change
 * worker, one call at a time, possibly while the library holds its locks:
 * so it must not call this library's functions (a line they would write
 * goes to the default place instead) nor wait for a thread that does. */
typedef void (*qor488config_DiagnosticHandler)(void* context, const char* line);
/* Sends every diagnostic line the library writes from now on to handler,
 * with context, instead of standard error; null restores standard error
 * (nothing under QOR488CONFIG_LOG=none). Once it returns, the handler set
 * before is not called any more, so its context may be freed. */
QOR488CONFIG_API void qor488config_SetDiagnosticHandler(qor488config_DiagnosticHandler handler, void* context);
/* Copies the calling thread's last failure detail into buffer, NUL-terminated
 * and cut to size bytes (nothing is copied when buffer is null or size 0),
 * and returns the detail's whole length, as snprintf does: a result of size
 * or more means it was cut; 0 when there is none. Every function with a
 * status that fails sets the detail (a cause the library logged, or else
 * the function's name and status), and one that succeeds clears it; a call
 * that does nothing because the status was not 0 on entry leaves it, as do
 * the unlock, the version getters and these two, so after a chain of calls
 * it names the failure that stopped the chain. */
QOR488CONFIG_API uint32_t qor488config_GetLastFailureText(char* buffer, uint32_t size);
/* Why the library did not start, or cannot load gpib.ini now, in words
 * that name the path: the configuration folder missing, gpib.ini not a
 * regular file, unreadable or too large, or a folder this account may not
 * create it in, found by looking at them as the library opens them. For a
 * call that failed with -50150, which stands for all of these. Copied and
 * returned as qor488config_GetLastFailureText does; 0 when the folder and
 * the file look usable (the lock file or the folder's watch failed). */
QOR488CONFIG_API uint32_t qor488config_GetStartFailureCause(char* buffer, uint32_t size);

/* The version functions under C names, for C and for every compiler
 * (Visual Studio included): the same functions as the C++ ones below,
 * references passed as pointers. */

/* The loaded library's version; status is not read or changed (may be null). */
QOR488CONFIG_API PlatVersion qor488config_GetCurrentVersion(int32_t* status);
/* The oldest version the loaded library still serves; status as above. */
QOR488CONFIG_API PlatVersion qor488config_GetOldestCompatibleVersion(int32_t* status);
/* compareVersion: whether the loaded library serves wantedOldest..
 * wantedNewest. A null status or null versions: nothing happens. */
QOR488CONFIG_API void qor488config_CompareVersion(const PlatVersion* wantedNewest, const PlatVersion* wantedOldest,
                                                  int32_t* status, const char* componentName);

#ifdef __cplusplus
}
#endif

/* The records' layout, checked wherever the header is compiled. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define QOR488CONFIG_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define QOR488CONFIG_STATIC_ASSERT_NAME(line) qor488config_layout_check_##line
#define QOR488CONFIG_STATIC_ASSERT_AT(condition, line) \
    typedef char QOR488CONFIG_STATIC_ASSERT_NAME(line)[(condition) ? 1 : -1]
#define QOR488CONFIG_STATIC_ASSERT_LINE(condition, line) QOR488CONFIG_STATIC_ASSERT_AT(condition, line)
#define QOR488CONFIG_STATIC_ASSERT(condition) QOR488CONFIG_STATIC_ASSERT_LINE(condition, __LINE__)
#endif

QOR488CONFIG_STATIC_ASSERT(sizeof(tBoardConfig) == 427);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, boardIndex) == 1);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, hardwareVendor) == 2);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, boardType) == 6);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, compatibleType) == 8);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, reserved2) == 10);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, eosChar) == 11);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, eot) == 15);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, hsCableLength) == 16);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, pad) == 19);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, pPollTime) == 22);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, sad) == 24);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, systemController) == 25);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, serialNumber) == 27);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, reserved9) == 31);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, sre) == 32);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, timing) == 33);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, tmo) == 34);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, url) == 35);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, boardName) == 291);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, cachedIpAddress) == 341);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, cachedMacAddress) == 387);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, cachedFirmwareVersion) == 411);
QOR488CONFIG_STATIC_ASSERT(sizeof(tDeviceConfig) == 23);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, deviceIndex) == 1);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, deviceName) == 2);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, eosChar) == 11);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, eot) == 15);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, pad) == 16);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, readdressing) == 18);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, sad) == 19);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, sPollTime) == 20);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, tmo) == 21);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, reserved2) == 22);

/* The C++ names the version functions are exported under (GCC's, the same
 * on Linux and MinGW), for programs that resolve them at run time as a
 * driver component loading the library does; their C names above are
 * exported as they stand. */
#define QOR488CONFIG_EXPORT_GET_CURRENT_VERSION "_ZN21nQOR488CONFIG_QOR488217getCurrentVersionERi"
#define QOR488CONFIG_EXPORT_GET_OLDEST_COMPATIBLE_VERSION "_ZN21nQOR488CONFIG_QOR488226getOldestCompatibleVersionERi"
#define QOR488CONFIG_EXPORT_COMPARE_VERSION "_ZN21nQOR488CONFIG_QOR488214compareVersionERK11PlatVersionS2_RiPKc"
#define QOR488CONFIG_EXPORT_VERSION_TO_STRING "_ZNK11PlatVersion8toStringEPc"

#ifdef __cplusplus
/* C++ linkage even where the header is included inside extern "C" { }. */
extern "C++" {
/* Version functions (C++ names). The getters neither read nor change the
 * status. */
namespace nQOR488CONFIG_QOR4882 {
#if defined(_MSC_VER)
/* Visual Studio decorates C++ names its own way, unlike the library's
 * exports: here they are the C exports under their C++ names. */
inline PlatVersion getCurrentVersion(int32_t& status) { return qor488config_GetCurrentVersion(&status); }
inline PlatVersion getOldestCompatibleVersion(int32_t& status) {
    return qor488config_GetOldestCompatibleVersion(&status);
}
inline void compareVersion(const PlatVersion& wantedNewest, const PlatVersion& wantedOldest, int32_t& status,
                           const char* componentName) {
    qor488config_CompareVersion(&wantedNewest, &wantedOldest, &status, componentName);
}
#else
/* 0x1950C062, 25.5.0f98. */
QOR488CONFIG_API PlatVersion getCurrentVersion(int32_t& status);
/* 0x0F000019, the oldest version this one still serves. */
QOR488CONFIG_API PlatVersion getOldestCompatibleVersion(int32_t& status);
/* Checks that the installed range serves the range wantedOldest..
 * wantedNewest. Does nothing when status is negative on entry; a warning
 * does not stop it. A range that does not fit merges -50570, -50571 or
 * -50572 into status and writes one diagnostic line naming componentName
 * (may be null); a fitting one writes nothing. */
QOR488CONFIG_API void compareVersion(const PlatVersion& wantedNewest, const PlatVersion& wantedOldest,
                                     int32_t& status, const char* componentName);
#endif
}  // namespace nQOR488CONFIG_QOR4882
}  // extern "C++"
#endif

#endif /* QOR488CONFIG_H */
