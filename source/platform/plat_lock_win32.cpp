// Win32 locks: the named lock is a mutex in the machine-wide (Global)
// namespace, so that services and desktop sessions share it, with a
// security descriptor of its own rather than its first creator's default
// (a service's would keep every desktop user out); the unnamed
// lock a critical section (recursive like a mutex, but without a kernel
// call when uncontended, which every export pays); the signal an
// auto-reset event.
#include "platform/plat_lock.h"
#include "platform/plat_log.h"
#include "platform/plat_memory.h"
#include "platform/plat_status.h"

#include <cstdio>
#include <windows.h>
#include <sddl.h>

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

// What the named mutex's users need: wait on it and release it.
constexpr DWORD kMutexUse = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// Every authenticated user may wait on and release the mutex; only SYSTEM
// and the Administrators may change or take it over; the low mandatory
// label (no write-up, which a wait is not) lets low-integrity processes in.
const char kMutexSecurity[] = "D:P(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)(A;;0x00100001;;;AU)S:(ML;;NW;;;LW)";

void logNamedFailure(const char* name, const char* call, DWORD error) {
    char text[256] = "";
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                    sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = 0;
    const char* why = error == ERROR_INVALID_HANDLE ? " (the name is taken by an object that is not a mutex)" : "";
    platLogEvent("platlock", "", 10, "", "configuration lock %s: %s failed with Windows error %lu%s: %s\n", name, call,
                 static_cast<unsigned long>(error), why, text);
}

// Creates the machine-wide mutex with its own descriptor, or opens the one
// another process made: asking only for the rights a user needs, so that a
// mutex created by a service or an administrator opens for everyone.
HANDLE openNamedMutex(const char* name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(kMutexSecurity, SDDL_REVISION_1, &descriptor,
                                                                 nullptr)) {
        logNamedFailure(name, "ConvertStringSecurityDescriptorToSecurityDescriptor", ::GetLastError());
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HANDLE handle = ::CreateMutexExA(&attributes, name, 0, kMutexUse);
    DWORD error = handle ? ERROR_SUCCESS : ::GetLastError();
    ::LocalFree(descriptor);
    if (handle) return handle;
    if (error == ERROR_ACCESS_DENIED) {
        handle = ::OpenMutexA(kMutexUse, FALSE, name);
        if (handle) return handle;
        logNamedFailure(name, "OpenMutex", ::GetLastError());
        return nullptr;
    }
    logNamedFailure(name, "CreateMutexEx", error);
    return nullptr;
}

}  // namespace

PlatLock* platLockOpen(const PlatSetup& setup, int32_t* status, const char*) {
    HANDLE handle = nullptr;
    bool signal = false;
    if (setup.kind == kPlatLockNamed && setup.name && *setup.name) {
        char name[MAX_PATH];
        if (std::snprintf(name, sizeof name, "Global\\%s", setup.name) < static_cast<int>(sizeof name))
            handle = openNamedMutex(name);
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

bool platIsNamedLockFile(const char*) { return false; }

// The kernel keeps named mutexes: there is no file.
bool platNamedLockFilePath(const char*, const char*, char*, size_t) { return false; }
