/* The public headers compile as C99, with their layout checks. */
#include "qor488config.h"
#include "qor488config_status.h"

int qor488configHeaderIsC(void) {
    tBoardConfig board;
    tDeviceConfig device;
    ChangeCallback callback = 0;
    (void)callback;
    (void)qor488config_StatusText(0);
    return (int)(sizeof board + sizeof device);
}

/* The version functions under their C names, as a C driver calls them. */
uint32_t qor488configVersionsFromC(uint32_t* oldest, uint32_t wantedNewest, uint32_t wantedOldest, int32_t* compared) {
    int32_t status = 0;
    PlatVersion version = qor488config_GetCurrentVersion(&status);
    PlatVersion newest = {0}, oldestWanted = {0};
    newest.packed = wantedNewest;
    oldestWanted.packed = wantedOldest;
    *oldest = qor488config_GetOldestCompatibleVersion(&status).packed;
    *compared = 0;
    qor488config_CompareVersion(&newest, &oldestWanted, compared, "a C driver");
    return version.packed;
}
