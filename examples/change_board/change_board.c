/* Sets one board's I/O time-out: the read-modify-commit of a driver
 * component, with the library's diagnostics routed to the program's own
 * log and the cause of a failure named. Builds as C99 and as C++.
 *
 *   change_board BOARD TMO     e.g. change_board 0 11 (11: 1sec)
 */
#include <qor488config.h>

#include <stdio.h>
#include <stdlib.h>

/* example: set_timeout */
/* Sets the I/O time-out of board `board` in [GPIBn] and [BACKUPGPIBn].
 * Each call does nothing once the status is not 0, so the status is tested
 * once, after the unlock (which is harmless when the lock was not had). */
static int32_t set_timeout(uint8_t board, uint8_t tmo) {
    tBoardConfig record;
    int32_t status = 0;
    qor488config_LockQor488ConfigWithTimeout(5000, &status);
    qor488config_LoadBoard(board, QOR488CONFIG_SELECT_WORKING, &record, &status);
    record.tmo = tmo;
    qor488config_SaveBoard(&record, QOR488CONFIG_SELECT_BOTH, &status);
    qor488config_CommitChanges(&status);
    qor488config_UnlockQor488Config();
    return status;
}
/* end of example */

/* example: diagnostics */
/* The library's lines in the program's own log: here, standard error with
 * the program's name in front. */
static void log_library_line(void* context, const char* line) {
    fprintf(stderr, "%s: library: %s\n", (const char*)context, line);
}

/* After a failed call: the status, and the cause in words. */
static void report_failure(const char* what, int32_t status) {
    char detail[512];
    uint32_t length = qor488config_GetLastFailureText(detail, sizeof detail);
    fprintf(stderr, "change_board: %s failed with status %d: %s%s\n", what, (int)status,
            length ? detail : "(no detail)", length >= sizeof detail ? "..." : "");
}
/* end of example */

/* example: version */
/* Built for this header's version: the loaded library must serve it. */
static int32_t check_version(void) {
    int32_t status = 0;
    PlatVersion built = {QOR488CONFIG_VERSION};
    PlatVersion oldest = {QOR488CONFIG_VERSION_PACK(QOR488CONFIG_VERSION_MAJOR, 0, 0, 0xC0, 0)};
    qor488config_CompareVersion(&built, &oldest, &status, "change_board");
    return status;
}
/* end of example */

#if QOR488CONFIG_VERSION < QOR488CONFIG_VERSION_PACK(25, 5, 0, 0xC0, 0)
#error "change_board needs the qor488config 25.5 headers or later"
#endif

int main(int argc, char** argv) {
    int32_t status;
    long board, tmo;
    if (argc != 3) {
        fprintf(stderr, "usage: change_board BOARD TMO\n");
        return 2;
    }
    board = strtol(argv[1], NULL, 10);
    tmo = strtol(argv[2], NULL, 10);
    if (board < 0 || board >= QOR488CONFIG_BOARD_COUNT || tmo < 0 || tmo > 17) {
        fprintf(stderr, "change_board: board 0 to 99, TMO 0 to 17\n");
        return 2;
    }
    qor488config_SetDiagnosticHandler(log_library_line, (void*)"change_board");
    status = check_version();
    if (status < 0) {
        report_failure("the version check", status);
        return 1;
    }
    status = set_timeout((uint8_t)board, (uint8_t)tmo);
    if (status != 0) {
        report_failure("setting the time-out", status);
        return 1;
    }
    printf("GPIB%ld: TMO code %ld\n", board, tmo);
    return 0;
}
