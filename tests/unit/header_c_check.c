/* The public header compiles as C99, with its layout checks. */
#include "qor488config.h"

int qor488configHeaderIsC(void) {
    tBoardConfig board;
    tDeviceConfig device;
    ChangeCallback callback = 0;
    (void)callback;
    return (int)(sizeof board + sizeof device);
}
