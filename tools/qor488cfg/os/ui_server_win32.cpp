// The Windows build has no page server: Debian builds cpp-httplib's
// implementation for Linux alone, and the cross build takes nothing from
// elsewhere. The command says so rather than being missing from the help.
#include "ui/ui_server.h"

#include "cli/errors.h"

int serveUi(Library&, const UiOptions&) {
    return fail(kExitUsage, "this Windows build of qor488cfg has no browser page (its HTTP library is built for "
                            "Linux only); every change the page makes is a qor488cfg command here, or use the page "
                            "of a Linux machine");
}
