// A blank gpib.ini: what it is, since the parser sees nothing wrong in it.
#include "check/check_findings.h"

Finding blankFileFinding(BlankFile blank, uint64_t size) {
    char what[64];
    describeBlankFile(blank, size, what, sizeof what);
    return {0, "", "",
            std::string("the file is ") + what +
                ": the library reads it as a configuration without boards or devices, but it is what a power cut "
                "leaves of a write that never reached the disk; restore gpib.ini from a backup (a commit would "
                "replace it with a file that holds only that commit's change)",
            true};
}
