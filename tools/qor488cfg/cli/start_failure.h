// Why the library did not start or could not load gpib.ini, in the words
// of the cause: it gives one status for a missing folder, an unreadable
// file and a lock it could not open.
#ifndef QOR488CFG_START_FAILURE_H
#define QOR488CFG_START_FAILURE_H

#include <string>

// Reports the cause, found by looking at the folder and the file after the
// failed start; `loadError` is the loader's reason, when it gave one.
// Gives kExitNoLibrary.
int reportStartFailure(const std::string& loadError);

#endif
