// The small page through which the browser is given the page's address:
// the address carries the token, and a command line is seen by every
// account, so the browser is handed this page (readable by this account
// alone) instead.
#ifndef QOR488CFG_UI_LAUNCHER_PAGE_H
#define QOR488CFG_UI_LAUNCHER_PAGE_H

#include <string>

std::string launcherPage(const std::string& url);

#endif
