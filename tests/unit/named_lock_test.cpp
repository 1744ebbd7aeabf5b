// The machine-wide named lock as the platform opens it: what it accepts at
// its name, the rights it gives, and what the next holder learns.
#include "helpers/temp_folder.h"
#include "helpers/wine.h"
#include "platform/plat_lock.h"
#include "platform/plat_log.h"
#include "platform/plat_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The sink given to platSetLogSink is a plain function with no context argument, so the text it
// collects has to live outside LogCapture. The mutex is held while a line is appended and while
// the text is copied out.
std::mutex logLock;
std::string logged;

// Lines are joined as they come with nothing added between them, so the tests search the text for
// a substring.
void collect(const char* line) {
    std::lock_guard<std::mutex> hold(logLock);
    logged += line;
}

// Captures share one buffer and one sink: a second one alive at the same time would clear the
// first one's text, and its end would switch off the sink for both. Make it before the call whose
// messages are wanted.
struct LogCapture {
    LogCapture() {
        logged.clear();
        platSetLogSink(collect);
    }
    ~LogCapture() { platSetLogSink(nullptr); }
    std::string text() const {
        std::lock_guard<std::mutex> hold(logLock);
        return logged;
    }
};

PlatLock* openNamed(const char* name, const std::string& folder, int32_t* status) {
    PlatSetup setup = {1, 0, kPlatLockNamed, name, 0};
    return platLockOpen(setup, status, folder.c_str());
}

#ifndef _WIN32

const char kName[] = "QorUnitLock";
// Has to follow kName: a dot, the name, then ".lock". If the two drifted apart, the entries
// planted below would stand at a path the lock does not open.
const char kFileName[] = ".QorUnitLock.lock";

// Each entry is planted before the lock's first use. Opening still succeeds, because the file is
// looked at in acquire; that is where the error and the logged reason are expected.
TEST(NamedLock, PlantedEntriesAtTheLockNameAreRefusedWithTheReason) {
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain pointer. A failed ASSERT
        // inside one returns from the lambda alone, and the case goes on.
        void (*plant)(const std::string& path, const std::string& outside);
        const char* reason;
    } cases[] = {
        {"link", [](const std::string& path, const std::string& outside) { ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0); },
         "is a symbolic link, refused"},
        {"dangling link", [](const std::string& path, const std::string& outside) {
             // Nothing exists under the ".none" name, so an open with O_CREAT that followed the
             // link would create a file there.
             ASSERT_EQ(::symlink((outside + ".none").c_str(), path.c_str()), 0);
         },
         "is a symbolic link, refused"},
        {"fifo", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); },
         "is not a regular file, refused"},
        {"folder", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkdir(path.c_str(), 0777), 0); },
         "is a folder, refused"},
        // Taking the lock writes its marker: never into another file.
        {"hard link to another file",
         [](const std::string& path, const std::string& outside) { ASSERT_EQ(::link(outside.c_str(), path.c_str()), 0); },
         "has more than one link (it may be another file's), refused"},
        {"socket",
         [](const std::string& path, const std::string&) {
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // A path longer than sun_path is cut here and the socket would land at another name,
             // so the temporary folder's path has to be short.
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
             // The entry bind makes outlives the closed descriptor. Linux refuses to open a
             // socket's path at all, which is why this case expects "cannot be opened" and not the
             // reason given for the fifo.
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::string outside = folder.file("outside.txt");
        writeFile(outside, "untouched");
        std::string path = folder.file(kFileName);
        c.plant(path, outside);
        LogCapture log;
        int32_t status = 0;
        PlatLock* lock = openNamed(kName, folder.path(), &status);
        ASSERT_NE(lock, nullptr);  // opened on first use
        // Asks to wait without limit: a refusal has to come back as an error, not as a wait that
        // would hang the test.
        lock->acquire(0xFFFFFFFF, &status);
        EXPECT_EQ(status, kPlatErrorLock);
        EXPECT_NE(log.text().find(path + ": " + c.reason), std::string::npos) << log.text();
        // Matters most for the links: a marker written through one would replace the "u" of
        // "untouched".
        EXPECT_EQ(readFile(outside), "untouched");
        // Cleared so that the error checked next can only come from release.
        status = 0;
        lock->release(&status);
        EXPECT_EQ(status, kPlatErrorLock);  // nothing was held
        platLockClose(lock, nullptr);
    }
}

// With a umask of 077 a plain create with mode 0666 would leave 0600, and other accounts could not
// open the file. The mask stays in force until after acquire, since that call creates the file.
TEST(NamedLock, ItsFileIsCreatedForEveryReaderWhateverTheUmask) {
    TempFolder folder;
    mode_t old = ::umask(077);
    int32_t status = 0;
    PlatLock* lock = openNamed(kName, folder.path(), &status);
    ASSERT_NE(lock, nullptr);
    lock->acquire(0, &status);
    ::umask(old);
    EXPECT_EQ(status, 0);
    // lstat does not follow links, so S_ISREG speaks of the entry at the name itself.
    struct stat info;
    ASSERT_EQ(::lstat(folder.file(kFileName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    lock->release(&status);
    platLockClose(lock, nullptr);
}

// Whether another open file description could lock the file at `path` now.
bool lockableFromOutside(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR);
    // An OFD lock belongs to the open file description, not to the process, so this probe can
    // conflict with a lock held by the same process. The zeroed struct also gives the l_pid of 0
    // that F_OFD_SETLK demands.
    struct flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 1;
    // F_OFD_SETLK fails at once instead of waiting. If it succeeds, the close below drops the
    // probe's own lock again.
    bool free = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &range) == 0;
    if (fd >= 0) ::close(fd);
    return free;
}

// The first acquire and release let the lock meet the old file. Had it gone on locking that one, a
// process that opens the name afresh would lock the new file, and both would hold the lock.
TEST(NamedLock, AReplacedFileIsTheOneLockedNext) {
    TempFolder folder;
    std::string path = folder.file(kFileName);
    int32_t status = 0;
    PlatLock* lock = openNamed(kName, folder.path(), &status);
    lock->acquire(0, &status);
    lock->release(&status);
    ASSERT_EQ(status, 0);
    // Someone who may write the folder puts another file at the name.
    writeFile(folder.file("next"), std::string(1, '\0'));
    ASSERT_EQ(::rename(folder.file("next").c_str(), path.c_str()), 0);
    lock->acquire(0, &status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(lockableFromOutside(path));  // the file the name gives now is held
    lock->release(&status);
    EXPECT_TRUE(lockableFromOutside(path));
    platLockClose(lock, nullptr);
}

// Every account may write the lock's file: bytes written there are no
// reason to refuse it, or one account could lock out all the others.
TEST(NamedLock, WhatItsFileHoldsLocksNobodyOut) {
    TempFolder folder;
    std::string path = folder.file(kFileName);
    // The first byte is "w", not the marker 1 that a hold leaves, so the acquire below expects
    // plain success and no abandoned warning.
    writeFile(path, "written by anybody");
    // chmod is not subject to the umask, so the file gets the same 0666 as one the lock creates.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    int32_t status = 0;
    PlatLock* lock = openNamed(kName, folder.path(), &status);
    lock->acquire(0, &status);
    EXPECT_EQ(status, 0);
    lock->release(&status);
    platLockClose(lock, nullptr);
}

// A link made to the held file, or the file replaced, while the lock is
// held: the holder learns that its hold guards nothing before it publishes,
// and writes no marker into the linked file on release.
TEST(NamedLock, TheHolderLearnsWhenItsFileIsNoLongerTheLocksOwn) {
    for (const bool linkIt : {true, false}) {
        SCOPED_TRACE(linkIt ? "linked" : "replaced");
        TempFolder folder;
        std::string path = folder.file(kFileName), other = folder.file("other");
        int32_t status = 0;
        PlatLock* lock = openNamed(kName, folder.path(), &status);
        lock->acquire(0, &status);
        ASSERT_EQ(status, 0);
        EXPECT_TRUE(lock->stillGuards());
        LogCapture log;
        if (linkIt) {
            ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        } else {
            // The held file loses its name here and the name leads to a different, empty file.
            writeFile(other, "");
            ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
        }
        // Linked, the held file has two names; replaced, the name no longer leads to it. Either
        // way the answer changes while the lock is still held.
        EXPECT_FALSE(lock->stillGuards());
        lock->release(&status);
        // The marker of the hold stays: it is not cleared through the link.
        if (linkIt) {
            // Reading through the second name shows the held file itself: byte 0 is still the 1
            // written by acquire. The replaced file has no name left to read it by.
            EXPECT_EQ(readFile(other).substr(0, 1), std::string(1, '\1'));
        }
        platLockClose(lock, nullptr);
    }
}

TEST(NamedLock, TheNextHolderAfterADeadOneIsWarned) {
    TempFolder folder;
    pid_t child = ::fork();
    // The child ends through _exit, which runs no destructors, so nothing releases the lock. The
    // kernel drops the file lock with the process, but the marker stays in the file.
    if (child == 0) {
        int32_t status = 0;
        PlatLock* lock = openNamed(kName, folder.path(), &status);
        lock->acquire(0, &status);
        ::_exit(status == 0 ? 0 : 1);  // dies holding it
    }
    int code = -1;
    // Waiting for the child's end comes first, or the acquire below, with its timeout of 0, could
    // find the lock still held.
    ASSERT_EQ(::waitpid(child, &code, 0), child);
    ASSERT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0);
    int32_t status = 0;
    PlatLock* lock = openNamed(kName, folder.path(), &status);
    lock->acquire(0, &status);
    // The warning comes with the lock held, so a release has to follow as after a plain success.
    EXPECT_EQ(status, kPlatWarningAbandoned);
    lock->release(&status);
    status = 0;
    lock->acquire(0, &status);
    EXPECT_EQ(status, 0);  // given back properly this time
    lock->release(&status);
    platLockClose(lock, nullptr);
}

// A folder that nobody can change needs no lock against other processes:
// readers there still get it.
TEST(NamedLock, AFolderOnAReadOnlyFileSystemStillLetsReadersLock) {
    TempFolder folder;
    std::string mounted = folder.file("ro");
    ASSERT_EQ(::mkdir(mounted.c_str(), 0755), 0);
    // The user check stands first, so without root no mount is tried.
    if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=64k tmpfs " + mounted + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    int32_t status = 0;
    PlatLock* lock = openNamed(kName, mounted, &status);
    lock->acquire(0, &status);  // made while the file system is writable
    lock->release(&status);
    ASSERT_EQ(status, 0);
    // Closed before the remount, because Linux refuses to make a file system read-only while a
    // file on it is open for writing.
    platLockClose(lock, nullptr);
    bool readOnly = std::system(("mount -o remount,ro " + mounted).c_str()) == 0;
    for (bool withFile : {true, false}) {
        // Leaves the loop instead of skipping the test here, so that the umount below is still
        // reached.
        if (!readOnly) break;
        SCOPED_TRACE(withFile ? "lock file there" : "no lock file");
        // The second name was not used while the file system was writable, so its lock file is
        // missing and cannot be created now.
        lock = openNamed(withFile ? kName : "QorUnitLockNever", mounted, &status);
        lock->acquire(0, &status);
        EXPECT_EQ(status, 0);
        lock->release(&status);
        EXPECT_EQ(status, 0);
        platLockClose(lock, nullptr);
    }
    EXPECT_EQ(std::system(("umount " + mounted).c_str()), 0) << mounted << " stays mounted";
    if (!readOnly) GTEST_SKIP() << "the tmpfs cannot be made read-only here";
}

TEST(NamedLock, NamesThatWouldLeaveTheFolderAreRefused) {
    TempFolder folder;
    // These are refused by platLockOpen itself, with no handle returned, unlike a planted entry,
    // which shows at the first acquire.
    for (const char* name : {"", "a/b", "../up"}) {
        int32_t status = 0;
        EXPECT_EQ(openNamed(name, folder.path(), &status), nullptr) << name;
        EXPECT_EQ(status, kPlatErrorLock);
    }
    int32_t status = 0;
    EXPECT_EQ(openNamed(kName, "", &status), nullptr);
}

#else

// Failures come back as text too, so a failed search in the caller prints the Windows error in
// place of the descriptor.
std::string securityOf(const char* name) {
    HANDLE handle = ::OpenMutexA(READ_CONTROL, FALSE, name);
    if (!handle) return "not opened: " + std::to_string(::GetLastError());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The descriptor is a separate allocation that outlives the handle and is freed with
    // LocalFree. The error is the return value here, not GetLastError.
    DWORD error = ::GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr, &descriptor);
    ::CloseHandle(handle);
    if (error != ERROR_SUCCESS) return "no descriptor: " + std::to_string(error);
    char* text = nullptr;
    std::string result = "no text";
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION, &text, nullptr)) {
        result = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return result;
}

TEST(NamedLock, TheMutexCarriesItsOwnDescriptor) {
    int32_t status = 0;
    PlatLock* lock = openNamed("QorUnitLockDescriptor", "", &status);
    ASSERT_NE(lock, nullptr);
    // Read before the first acquire: on Windows the mutex exists as soon as the lock is opened.
    // The library puts "Global\\" before the name it is given.
    std::string security = securityOf("Global\\QorUnitLockDescriptor");
    std::printf("descriptor: %s\n", security.c_str());
    // Authenticated users wait and release; SYSTEM and Administrators own it.
    EXPECT_NE(security.find("(A;;0x100001;;;AU)"), std::string::npos) << security;
    EXPECT_NE(security.find(";;;SY)"), std::string::npos) << security;
    EXPECT_NE(security.find(";;;BA)"), std::string::npos) << security;
    // WD is Everyone, a wider group than the authenticated users (AU) granted above.
    EXPECT_EQ(security.find(";;;WD)"), std::string::npos) << security;
    // Wine keeps no mandatory labels on kernel objects.
    if (!runningUnderWine()) {
        // A low integrity label (LW) with no-write-up (NW), so that processes of low integrity can
        // still open the mutex with the right to release it.
        EXPECT_NE(security.find("(ML;;NW;;;LW)"), std::string::npos) << security;
    }
    lock->acquire(0, &status);
    EXPECT_EQ(status, 0);
    lock->release(&status);
    platLockClose(lock, nullptr);
}

TEST(NamedLock, AMutexMadeFirstWithFullControlForSystemAloneStillOpens) {
    // As a service's default descriptor leaves it: a user may only use it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // 0x001F0001 is MUTEX_ALL_ACCESS; 0x00100001 is SYNCHRONIZE plus MUTEX_MODIFY_STATE, just
    // enough to wait and release. An ordinary user's request for full access does not fit the
    // second entry.
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;0x001F0001;;;SY)(A;;0x00100001;;;WD)",
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HANDLE first = ::CreateMutexA(&attributes, FALSE, "Global\\QorUnitLockFirst");
    ::LocalFree(descriptor);
    ASSERT_NE(first, nullptr);
    // Whether this Wine refuses full access to such a mutex, for the record.
    HANDLE full = ::OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Global\\QorUnitLockFirst");
    // Printed without an expectation, since the answer depends on the account and on the system.
    std::printf("full access to the first creator's mutex: %s\n", full ? "granted" : "refused");
    if (full) ::CloseHandle(full);
    int32_t status = 0;
    PlatLock* lock = openNamed("QorUnitLockFirst", "", &status);
    ASSERT_NE(lock, nullptr);
    lock->acquire(0, &status);
    EXPECT_EQ(status, 0);
    // The extra wait is undone by the ReleaseMutex below; the library's own hold ends with
    // lock->release.
    EXPECT_EQ(::WaitForSingleObject(first, 0), WAIT_OBJECT_0);  // recursive: the same thread may
    ::ReleaseMutex(first);
    lock->release(&status);
    EXPECT_EQ(status, 0);
    platLockClose(lock, nullptr);
    ::CloseHandle(first);
}

TEST(NamedLock, ANameTakenByAnotherKindOfObjectIsLoggedWithTheCall) {
    // Events and mutexes share one namespace, so the event blocks the name. Its handle stays open
    // through the test, because the name goes with the last handle.
    HANDLE squatter = ::CreateEventA(nullptr, TRUE, FALSE, "Global\\QorUnitLockSquatted");
    ASSERT_NE(squatter, nullptr);
    LogCapture log;
    int32_t status = 0;
    EXPECT_EQ(openNamed("QorUnitLockSquatted", "", &status), nullptr);
    EXPECT_EQ(status, kPlatErrorLock);
    std::string text = log.text();
    EXPECT_NE(text.find("configuration lock Global\\QorUnitLockSquatted: CreateMutexEx failed with Windows error 6 "
                        "(the name is taken by an object that is not a mutex)"),
              std::string::npos)
        << text;
    ::CloseHandle(squatter);
}

#endif

}  // namespace
