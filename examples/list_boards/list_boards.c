/* Lists the configured GPIB boards: a driver component in a few lines,
 * linked against the installed qor488config package. */
#include <qor488config.h>

#include <stdio.h>

int main(void) {
    static tBoardConfig boards[QOR488CONFIG_BOARD_COUNT];
    uint8_t count = QOR488CONFIG_BOARD_COUNT;
    int32_t status = 0;
    uint8_t i;

    qor488config_LockQor488ConfigWithTimeout(5000, &status);
    qor488config_LoadAllBoards(boards, QOR488CONFIG_SELECT_WORKING, &count, &status);
    qor488config_UnlockQor488Config();
    if (status < 0) {
        fprintf(stderr, "list_boards: status %d\n", (int)status);
        return 1;
    }
    printf("%u configured board(s)\n", count);
    for (i = 0; i < count; ++i)
        printf("GPIB%u  %s  type 0x%02X  PAD %u\n", boards[i].boardIndex, boards[i].boardName, boards[i].boardType,
               boards[i].pad);
    return 0;
}
