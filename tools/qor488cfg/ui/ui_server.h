// The page's server: the security gate, the page's files, its JSON routes
// and the change feed, on the loopback interface only.
#ifndef QOR488CFG_UI_SERVER_H
#define QOR488CFG_UI_SERVER_H

#include "core/library.h"

#include <string>

struct UiOptions {
    int port = 0;  // 0: a free one
    bool openBrowser = true;
};

// Serves until Ctrl+C or the page's Quit; the exit code.
int serveUi(Library& library, const UiOptions& options);

#endif
