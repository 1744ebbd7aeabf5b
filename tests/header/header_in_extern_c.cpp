// Both headers included inside extern "C" { }, as C++ programmers often wrap
// C headers: the C++ functions keep their C++ names and link; the status
// texts compile without a C-style cast.
extern "C" {
#include "qor488config.h"
#include "qor488config_status.h"
}

#include <cstdio>

int main() {
    int32_t status = 0;
    PlatVersion current = nQOR488CONFIG_QOR4882::getCurrentVersion(status);
    PlatVersion oldest = nQOR488CONFIG_QOR4882::getOldestCompatibleVersion(status);
    nQOR488CONFIG_QOR4882::compareVersion(current, oldest, status, "wrapped");
    char text[16];
    current.toString(text);
    std::printf("extern-c %s %s\n", text, qor488config_StatusText(status));
    return status == 0 ? 0 : 1;
}
