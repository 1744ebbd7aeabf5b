// Whether the configuration lock, a machine-wide mutex, is held: Windows
// tells no owner of a mutex to other processes.
#include "os/tool_os.h"

#include "store/gpib_ini_location.h"

#include <windows.h>

namespace {

std::string mutexName() { return std::string("Global\\") + kConfigurationLockName; }

}  // namespace

std::string osLockDescription(const std::string&) { return "the mutex " + mutexName(); }

LockHolder osConfigurationLockHolder(const std::string&) {
    LockHolder state;
    // No process has it open: nobody holds it.
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutexName().c_str());
    if (!mutex) return state;
    DWORD waited = WaitForSingleObject(mutex, 0);
    state.held = waited == WAIT_TIMEOUT;
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return state;
}

std::string osLockHolderHint(const std::string&) {
    return "Sysinternals' handle -a " + std::string(kConfigurationLockName) +
           " (as an administrator) lists the processes that have the mutex open, the holder among them";
}
