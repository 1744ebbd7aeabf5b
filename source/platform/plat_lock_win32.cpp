// Win32 locks: the named lock is a mutex in the machine-wide (Global)
// namespace, so that services and desktop sessions share it; the unnamed
// lock a critical section (recursive like a mutex, but without a kernel
// call when uncontended, which every export pays); the signal an
// auto-reset event.
#include "platform/plat_lock.h"
#include "platform/plat_memory.h"
#include "platform/plat_status.h"

#include <cstdio>
#include <windows.h>

namespace {

int32_t waitStatus(DWORD result) {
    switch (result) {
        case WAIT_OBJECT_0:
            return 0;
        case WAIT_ABANDONED:
            return kPlatWarningAbandoned;
        case WAIT_TIMEOUT:
            return kPlatErrorTimeout;
        default:
            return kPlatErrorLock;
    }
}

class MutexLock final : public PlatLock {
public:
    explicit MutexLock(HANDLE handle) : handle_(handle) {}
    ~MutexLock() override { ::CloseHandle(handle_); }

    void acquire(uint32_t timeoutMs, int32_t* status) override {
        int32_t result = waitStatus(::WaitForSingleObject(handle_, timeoutMs));
        if (result != 0) platMergeStatus(status, result);
    }
    void release(int32_t* status) override {
        if (!::ReleaseMutex(handle_)) platMergeStatus(status, kPlatErrorLock);
    }

private:
    HANDLE handle_;
};

class CriticalSectionLock final : public PlatLock {
public:
    CriticalSectionLock() { ::InitializeCriticalSection(&section_); }
    ~CriticalSectionLock() override { ::DeleteCriticalSection(&section_); }

    void acquire(uint32_t timeoutMs, int32_t* status) override {
        if (timeoutMs == INFINITE) return ::EnterCriticalSection(&section_);
        // Timed waits poll, with a pause that grows to 2 ms.
        DWORD start = ::GetTickCount();
        DWORD pause = 0;
        while (!::TryEnterCriticalSection(&section_)) {
            if (::GetTickCount() - start >= timeoutMs) return platMergeStatus(status, kPlatErrorTimeout);
            ::Sleep(pause);
            if (pause < 2) ++pause;
        }
    }
    void release(int32_t*) override { ::LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

class Signal final : public PlatLock {
public:
    explicit Signal(HANDLE handle) : handle_(handle) {}
    ~Signal() override { ::CloseHandle(handle_); }

    void acquire(uint32_t timeoutMs, int32_t* status) override {
        int32_t result = waitStatus(::WaitForSingleObject(handle_, timeoutMs));
        if (result != 0) platMergeStatus(status, result < 0 ? result : kPlatErrorLock);
    }
    void release(int32_t*) override { ::SetEvent(handle_); }

private:
    HANDLE handle_;
};

}  // namespace

PlatLock* platLockOpen(const PlatSetup& setup, int32_t* status) {
    HANDLE handle = nullptr;
    bool signal = false;
    if (setup.kind == kPlatLockNamed && setup.name && *setup.name) {
        char name[MAX_PATH];
        if (std::snprintf(name, sizeof name, "Global\\%s", setup.name) < static_cast<int>(sizeof name))
            handle = ::CreateMutexA(nullptr, FALSE, name);
    } else if (setup.kind == kPlatLockUnnamed) {
        PlatLock* lock = platNew<CriticalSectionLock>();
        if (!lock) platMergeStatus(status, kPlatErrorLock);
        return lock;
    } else if (setup.kind == kPlatLockSignal) {
        handle = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
        signal = true;
    }
    PlatLock* lock = nullptr;
    if (handle) {
        lock = signal ? static_cast<PlatLock*>(platNew<Signal>(handle)) : platNew<MutexLock>(handle);
        if (!lock) ::CloseHandle(handle);
    }
    if (!lock) platMergeStatus(status, kPlatErrorLock);
    return lock;
}

void platLockClose(PlatLock* lock, int32_t*) { platDelete(lock); }
