// A Windows build made without cpp-httplib's whole header (Debian builds
// its implementation for Linux only) has no page server. The command says
// so rather than being missing from the help.
#include "ui/ui_server.h"

#include "cli/errors.h"

int serveUi(Library&, const UiOptions&) {
    return fail(kExitUsage, "this Windows build of qor488cfg has no browser page (it was built without cpp-httplib's "
                            "source, which tools/fetch-httplib-source fetches); every change the page makes is a "
                            "qor488cfg command here, or use the page of a Linux machine");
}
