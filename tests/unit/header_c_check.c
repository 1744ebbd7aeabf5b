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
