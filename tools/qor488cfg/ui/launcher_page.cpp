#include "ui/launcher_page.h"

// The address is the server's own (digits and hex), never markup.
std::string launcherPage(const std::string& url) {
    return "<!DOCTYPE html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=" + url +
           "\"><title>Qor-488.2 configuration</title><a href=\"" + url + "\">Open the page</a>\n";
}
