/* The public header at its oldest C, C89, pedantic: the layout checks
 * compile and the library is called by the C names, versions included. */
#include <stdio.h>

#include "qor488config.h"

int main(void) {
    int32_t status = 0;
    PlatVersion current;
    PlatVersion wanted;
    tBoardConfig board;
    current = qor488config_GetCurrentVersion(&status);
    wanted.packed = QOR488CONFIG_VERSION;
    qor488config_CompareVersion(&wanted, &wanted, &status, "c89");
    printf("c89 %lu %ld %lu\n", (unsigned long)current.packed, (long)status, (unsigned long)sizeof board);
    return status == 0 && current.packed == QOR488CONFIG_VERSION ? 0 : 1;
}
