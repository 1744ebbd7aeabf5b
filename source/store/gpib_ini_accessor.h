// The only way into gpib.ini within a process: the machine-wide
// configuration lock, counted per process, and the store behind it.
#ifndef QOR488CONFIG_STORE_GPIB_INI_ACCESSOR_H
#define QOR488CONFIG_STORE_GPIB_INI_ACCESSOR_H

#include "platform/plat_lock.h"
#include "store/gpib_ini_store.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>

class cConfigChangeCallbackThread;

class CGpibIniAccessorException : public std::runtime_error {
public:
    explicit CGpibIniAccessorException(const char* message);
    CGpibIniAccessorException(int32_t status, const char* message);
    CGpibIniAccessorException(const CGpibIniAccessorException& other);
    ~CGpibIniAccessorException() override;
    const char* what() const noexcept override;

    int32_t status;

private:
    char message_[256];
};

class CGpibIniAccessor {
public:
    static int32_t InitInstance(int32_t stage);
    static void AcquireGpibIniExclusiveAccess(uint32_t timeoutMs, bool reload);
    static void ReleaseGpibIniExclusiveAccess();
    static GpibIniStore& GetGpibIniReference();
    // Whether an acquisition failed after taking the lock (its reload).
    static bool isFailedReload(const CGpibIniAccessorException& failure);
    static void _acquireGpibIniInstance(int32_t* status);
    // For a commit, just before its move: whether the configuration lock
    // this process holds still guards the folder; logs why not.
    static bool lockStillGuards();
    // Whether `path` names gpib.ini or the configuration lock's file, by
    // the file's identity: neither may be used as any other file.
    static bool namesConfigurationFile(const char* path);

    static PlatLock* configurationLock;
    // Raised and lowered only by the holder; read by any thread of the process.
    static std::atomic<uint32_t> lockCount;
    static cConfigChangeCallbackThread* changeThread;
};

#endif
