// Loading one configuration file. A file that exists but cannot be read is
// never rewritten: only an absent file, or one in a refused encoding, gets
// the default contents, and those are put in place as a commit is. gpib.ini
// must be a regular file of at most kMaxGpibIniSize bytes: anything else at
// its name is refused, logged and left alone.
#include "store/gpib_ini_instance.h"

#include "ini/ini_memory.h"
#include "platform/file_system.h"
#include "platform/plat_log.h"
#include "platform/plat_memory.h"
#include "platform/plat_status.h"
#include "platform/plat_thread.h"
#include "store/blank_file.h"
#include "store/default_contents.h"
#include "store/gpib_ini_accessor.h"
#include "store/gpib_ini_location.h"

#include <cstdio>
#include <cstdint>
#include <cstring>

namespace {

using OpenRefusal = PlatFileSystem::OpenRefusal;

constexpr int32_t kLoadFailed = -1;
constexpr size_t kReadBuffer = 16 * 1024;
// Tries, 5 ms apart, of an open refused as busy.
constexpr int kBusyRetries = 40;
// The wait for the configuration lock around writing the default contents
// at start-up, the one load that runs without it.
constexpr uint32_t kDefaultsLockTimeoutMs = 5000;

bool fillPath(char (&path)[kGpibIniPathSize], const char* given) {
    if (!given) return configurationFile(path);
    size_t length = std::strlen(given);
    if (length > kMaxConfigPath) {
        platLogEvent("store", "GpibIniInstance", 10, "",
                     "%.80s...: the path is %lu characters long, longer than the %lu a configuration file's path may "
                     "have; the file was not used\n",
                     given, static_cast<unsigned long>(length), static_cast<unsigned long>(kMaxConfigPath));
        return false;
    }
    std::memcpy(path, given, length + 1);
    return true;
}

// Why a file was not opened, in words.
void describeRefusal(OpenRefusal refusal, char* out, size_t size) {
    switch (refusal) {
        case OpenRefusal::Link: std::snprintf(out, size, "a link stands in place of the file"); break;
        case OpenRefusal::NotRegular:
            std::snprintf(out, size, "not a regular file (a FIFO, device, socket or folder)");
            break;
        case OpenRefusal::TooLarge:
            std::snprintf(out, size, "larger than the %llu MiB a configuration file may have",
                          static_cast<unsigned long long>(kMaxGpibIniSize >> 20));
            break;
        case OpenRefusal::Denied: std::snprintf(out, size, "no permission to read it"); break;
        case OpenRefusal::Busy: std::snprintf(out, size, "kept open by another program"); break;
        default: std::snprintf(out, size, "it cannot be opened"); break;
    }
}

void logRefusal(const char* path, OpenRefusal refusal) {
    char why[96];
    describeRefusal(refusal, why, sizeof why);
    platLogEvent("store", "GpibIniInstance", 10, "", "%s: %s; the file was not loaded and is left as it is\n", path,
                 why);
}

// A start-up load runs without the configuration lock, so on Windows it can
// meet another process's replacing move, which refuses access for a moment.
// Such a refusal is retried briefly instead of failing the load.
template <typename Attempt>
bool retriedWhileBusy(const OpenRefusal& refusal, Attempt attempt) {
    for (int tried = 0;; ++tried) {
        if (attempt()) return true;
        if (refusal != OpenRefusal::Busy || tried == kBusyRetries) return false;
        platSleep(5, nullptr);
    }
}

// gpib.ini is the library's own file in a folder that others may write
// to: a link at its name is refused. A template file is the caller's
// choice of path, so a link there is followed; both must be regular files.
FILE* openForReading(const char* path, bool configuration, OpenRefusal* refusal) {
    FILE* file = nullptr;
    retriedWhileBusy(*refusal, [&] {
        file = platFileSystem().openForReading(path, !configuration, kMaxGpibIniSize, refusal);
        return file != nullptr;
    });
    return file;
}

struct DefaultsWrite {
    IniDocument* document;
    int32_t parse;
};

// Writes the default contents into the new file and parses them back from
// it, so that the document is exactly what the file holds.
int32_t writeAndParseDefaults(FILE* file, void* context) {
    DefaultsWrite* work = static_cast<DefaultsWrite*>(context);
    const DefaultContents& defaults = defaultGpibIni();
    if (std::fwrite(defaults.bytes, 1, defaults.length, file) != defaults.length || std::fflush(file) != 0 ||
        std::fseek(file, 0, SEEK_SET) != 0)
        return kLoadFailed;
    work->parse = iniLoadStream(work->document, file);
    return work->parse == 0 ? 0 : kLoadFailed;
}

// Every write of gpib.ini holds the configuration lock, so that a commit
// may take any numbered temporary it meets for a dead writer's; the
// holder takes it again at no cost.
class ConfigurationLockScope {
public:
    explicit ConfigurationLockScope(bool configuration) {
        PlatLock* lock = configuration ? CGpibIniAccessor::configurationLock : nullptr;
        if (!lock) return;
        int32_t status = 0;
        lock->acquire(kDefaultsLockTimeoutMs, &status);
        if (status >= 0) held_ = lock;
        status_ = status < 0 ? status : 0;
    }
    ~ConfigurationLockScope() {
        if (held_) held_->release(nullptr);
    }
    ConfigurationLockScope(const ConfigurationLockScope&) = delete;
    ConfigurationLockScope& operator=(const ConfigurationLockScope&) = delete;
    int32_t status() const { return status_; }

private:
    PlatLock* held_ = nullptr;
    int32_t status_ = 0;
};

// Every save puts in place only what a load accepts; gpib.ini's also only
// while the configuration lock it holds still guards the folder.
IniSaveBounds saveBounds(bool configuration) {
    IniSaveBounds bounds;
    bounds.maxBytes = kMaxGpibIniSize;
    if (configuration) bounds.mayPublish = CGpibIniAccessor::lockStillGuards;
    return bounds;
}

// Why the lock around writing the defaults was not had, in words.
const char* lockFailure(int32_t status) {
    if (status == kPlatErrorNotFound) return "the configuration folder is missing";
    if (status == kPlatErrorTimeout) return "the configuration lock stayed taken";
    return "the configuration lock could not be opened (the line before says why)";
}

int32_t writeDefaults(IniDocument* document, const char* path, bool configuration) {
    // Asked first: without the right to create the file, the lock (whose
    // file would be made there too) is not the cause worth naming.
    if (platFileSystem().inspectTarget(path).state == PlatFileSystem::TargetFacts::State::FolderReadOnly) {
        platLogEvent("store", "GpibIniInstance", 10, "",
                     "%s: there is no such file, and its folder is read-only or may not be written by this "
                     "account, so the default contents cannot be written; qor488cfg init creates the file\n",
                     path);
        return kLoadFailed;
    }
    ConfigurationLockScope lock(configuration);
    if (lock.status() < 0) {
        platLogEvent("store", "GpibIniInstance", 10, "", "%s: the default contents were not written: %s\n", path,
                     lockFailure(lock.status()));
        return kLoadFailed;
    }
    DefaultsWrite work = {document, kLoadFailed};
    IniSaveBounds bounds = saveBounds(configuration);
    int32_t result = iniReplaceFile(path, document->writeOptions | IniSafeReplace, configuration,
                                    writeAndParseDefaults, &work, &bounds);
    // Defaults that a power cut takes away again are simply written again
    // at the next load: nothing of the caller's is lost.
    if (result == IniResultNotDurable) result = 0;
    if (result != 0)
        platLogEvent("store", "GpibIniInstance", 10, "", "%s: the default contents could not be written (%d%s)\n", path,
                     result, result == IniResultTargetFailed ? ": its folder is missing or may not be written" : "");
    return result == 0 ? work.parse : kLoadFailed;
}

// A blank gpib.ini loads as a station without boards, which it never is:
// the load succeeds as it always has, and the log names the file, as it
// names every file a load refuses. True for a blank file.
bool noteBlankConfiguration(const char* path, FILE* file, const IniDocument* document) {
    if (document->sectionCount > 0) return false;
    BlankFile blank = BlankFile::No;
    uint64_t size = 0;
    if (!blankStreamOf(file, &blank, &size) || blank == BlankFile::No) return false;
    char what[64];
    describeBlankFile(blank, size, what, sizeof what);
    platLogEvent("store", "GpibIniInstance", 10, "",
                 "%s: the file is %s, which is what a power cut leaves of a write that never reached the disk; it "
                 "reads as a configuration without boards or devices: restore it from a backup (qor488cfg check "
                 "reports it)\n",
                 path, what);
    return true;
}

}  // namespace

GpibIniInstance::GpibIniInstance(int32_t* status, const char* givenPath) : isConfiguration_(!givenPath) {
    *status = kLoadFailed;
    document = iniCreate();
    if (!document) return;
    if (!fillPath(path, givenPath)) return;
    OpenRefusal refusal = OpenRefusal::None;
    FILE* file = openForReading(path, isConfiguration_, &refusal);
    if (!file) {
        if (refusal == OpenRefusal::Absent) {
            *status = writeDefaults(document, path, isConfiguration_);
        } else {
            logRefusal(path, refusal);
        }
        return;
    }
    // A buffer that holds a usual gpib.ini whole reads it in one go.
    char buffer[kReadBuffer];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    beginTextCopy();
    int32_t result = iniLoadStream(document, file);
    // A blank file is not remembered: every reload parses it again and so
    // names it again.
    bool blank = result == 0 && isConfiguration_ && noteBlankConfiguration(path, file, document);
    endTextCopy(result == 0 && !blank);
    std::fclose(file);
    if (result == IniResultRefusedEncoding) {
        *status = writeDefaults(document, path, isConfiguration_);
        return;
    }
    *status = result;
}

void GpibIniInstance::beginTextCopy() {
    // The remembered bytes' room takes the new copy: the last text's size
    // is the best guess at the next one's, and a second block as large
    // would double a commit's peak (a freed block inside the heap is not
    // given back to the system).
    char* room = loadedBytes_;
    size_t capacity = loadedSize_;
    loadedBytes_ = nullptr;
    loadedSize_ = 0;
    if (!room) {
        capacity = kTextCopyStart;
        room = static_cast<char*>(iniAllocBytes(capacity));
    }
    document->textCopy = room;
    document->textCopyCapacity = room ? capacity : 0;
    document->textCopyLimit = kMaxGpibIniSize;
}

void GpibIniInstance::endTextCopy(bool succeeded) {
    char* copy = document->textCopy;
    size_t size = document->textCopySize;
    document->textCopy = nullptr;
    document->textCopyCapacity = 0;
    if (!succeeded || !copy || size == SIZE_MAX || size == 0) {
        iniFreeBytes(copy);
        return;
    }
    // The copy becomes the remembered bytes; room it grew beyond the text
    // is given back.
    char* fitted = static_cast<char*>(iniReallocBytes(copy, size));
    loadedBytes_ = fitted ? fitted : copy;
    loadedSize_ = size;
    loadedChanges_ = document->changeCount;
}

int32_t GpibIniInstance::save() {
    // What the writer writes is what the file holds after a successful
    // save: parsing it again would give this same document.
    beginTextCopy();
    IniSaveBounds bounds = saveBounds(isConfiguration_);
    int32_t result =
        isConfiguration_ ? iniCommitFile(document, path, &bounds) : iniSaveFile(document, path, &bounds);
    endTextCopy(result == 0 || result == IniResultNotDurable);
    if (result == IniResultTooLarge)
        platLogEvent("store", "GpibIniInstance", 10, "",
                     "%s: not saved: its text would be larger than the %llu MiB a configuration file may have; "
                     "the file keeps its old text\n",
                     path, static_cast<unsigned long long>(kMaxGpibIniSize >> 20));
    boardsRefreshed = false;
    return result;
}

bool GpibIniInstance::matchesFile(bool keepOpen) const {
    if (!loadedBytes_ || modified || document->changeCount != loadedChanges_) return false;
    bool same = false;
    OpenRefusal refusal = OpenRefusal::None;
    bool compared = retriedWhileBusy(refusal, [&] {
        PlatFileSystem& fs = platFileSystem();
        return keepOpen ? fs.compareFileKept(path, !isConfiguration_, loadedBytes_, loadedSize_, &same, &refusal)
                        : fs.compareFile(path, !isConfiguration_, loadedBytes_, loadedSize_, &same, &refusal);
    });
    return compared && same;
}
