/* Prints the configured boards whenever they change, for SECONDS: a
 * change callback. Builds as C99 and as C++.
 *
 *   watch_boards SECONDS
 */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <qor488config.h>

#include <stdio.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

static void sleep_ms(unsigned ms) {
#ifdef _WIN32
    Sleep(ms);
#else
    struct timespec pause;
    pause.tv_sec = ms / 1000;
    pause.tv_nsec = (long)(ms % 1000) * 1000000L;
    nanosleep(&pause, NULL);
#endif
}

/* example: on_boards_changed */
/* Runs on the library's worker thread, about a second after the folder
 * settled, when a board changed (commits of this process included). It
 * takes the lock like any caller; it must not register or unregister. */
static void on_boards_changed(void* context) {
    int* changes = (int*)context;
    uint32_t configured[QOR488CONFIG_BOARD_COUNT];
    int32_t status = 0;
    int n;
    qor488config_LockQor488ConfigWithTimeout(5000, &status);
    qor488config_GetConfiguredInterfaces(configured, &status);
    qor488config_UnlockQor488Config();
    if (status != 0) return;
    printf("boards changed; configured:");
    for (n = 0; n < QOR488CONFIG_BOARD_COUNT; ++n)
        if (configured[n]) printf(" %d", n);
    printf("\n");
    fflush(stdout);
    ++*changes;
}
/* end of example */

int main(int argc, char** argv) {
    static int changes = 0;
    int32_t status = 0;
    long seconds;
    if (argc != 2) {
        fprintf(stderr, "usage: watch_boards SECONDS\n");
        return 2;
    }
    seconds = strtol(argv[1], NULL, 10);
    qor488config_RegisterForChangeNotification(on_boards_changed, &changes, &status);
    if (status != 0) {
        char detail[512];
        qor488config_GetLastFailureText(detail, sizeof detail);
        fprintf(stderr, "watch_boards: status %d: %s\n", (int)status, detail);
        return 1;
    }
    printf("watching\n");
    fflush(stdout);
    sleep_ms((unsigned)seconds * 1000u);
    /* Off: returns once a running callback has ended, so `changes` is
     * the callback's no more. */
    status = 0;
    qor488config_RegisterForChangeNotification(NULL, NULL, &status);
    printf("%d change(s)\n", changes);
    return 0;
}
