// The public header at its oldest C++, C++98, pedantic: the layout checks
// compile and the version functions link under both their names.
#include <cstdio>

#include "qor488config.h"

int main() {
    int32_t status = 0;
    PlatVersion current = nQOR488CONFIG_QOR4882::getCurrentVersion(status);
    PlatVersion byCName = qor488config_GetCurrentVersion(&status);
    nQOR488CONFIG_QOR4882::compareVersion(current, current, status, "c++98");
    char text[16];
    current.toString(text);
    std::printf("c++98 %s %ld\n", text, static_cast<long>(status));
    return status == 0 && byCName.packed == current.packed ? 0 : 1;
}
