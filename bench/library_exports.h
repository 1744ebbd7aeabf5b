// The exports the benchmark programs call, resolved from one loaded
// library by the caller's look-up (dlsym, GetProcAddress).
#ifndef QOR488CONFIG_BENCH_LIBRARY_EXPORTS_H
#define QOR488CONFIG_BENCH_LIBRARY_EXPORTS_H

#include "qor488config.h"

// Holds typed pointers to the library's exports, so that a benchmark calls them like members.
// resolve fills them through the caller's look-up, and resolved must be true before a call, since
// a missing export leaves its pointer null. The pointers do not keep the library loaded: they are
// good only while the caller's handle is open.
struct LibraryExports {
    decltype(&qor488config_LockQor488Config) lock = nullptr;
    decltype(&qor488config_LockQor488ConfigWithTimeout) lockWithTimeout = nullptr;
    decltype(&qor488config_UnlockQor488Config) unlock = nullptr;
    decltype(&qor488config_LoadBoard) loadBoard = nullptr;
    decltype(&qor488config_SaveBoard) saveBoard = nullptr;
    decltype(&qor488config_CommitChanges) commit = nullptr;

    // `lookUp(name)` gives the address of an export, or null.
    template <typename LookUp>
    void resolve(LookUp lookUp) {
        take(lock, lookUp("qor488config_LockQor488Config"));
        take(lockWithTimeout, lookUp("qor488config_LockQor488ConfigWithTimeout"));
        take(unlock, lookUp("qor488config_UnlockQor488Config"));
        take(loadBoard, lookUp("qor488config_LoadBoard"));
        take(saveBoard, lookUp("qor488config_SaveBoard"));
        take(commit, lookUp("qor488config_CommitChanges"));
    }
    bool resolved() const { return lock && lockWithTimeout && unlock && loadBoard && saveBoard && commit; }

private:
    template <typename Function, typename Address>
    static void take(Function& function, Address address) {
        // Going through void* lets one cast serve both look-ups: dlsym returns void*,
        // GetProcAddress a function pointer.
        function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    }
};

#endif
