// Why the library did not start, in the words of the cause: it refuses to
// start without its folder, with an unreadable gpib.ini or without its
// lock, and gives the same status for each.
#ifndef QOR488CFG_START_FAILURE_H
#define QOR488CFG_START_FAILURE_H

#include <string>

// Reports the cause, found by looking at the folder and the file after the
// failed start; `loadError` is the loader's reason, when it gave one.
// Gives kExitNoLibrary.
int reportStartFailure(const std::string& loadError);

#endif
