// Loading one configuration file. A file that exists but cannot be read is
// never rewritten: only an absent file, or one in a refused encoding, gets
// the default contents.
#include "store/gpib_ini_instance.h"

#include "platform/file_system.h"
#include "platform/plat_memory.h"
#include "platform/plat_thread.h"
#include "store/default_contents.h"
#include "store/gpib_ini_location.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kLoadFailed = -1;
constexpr size_t kReadBuffer = 16 * 1024;

bool fillPath(char (&path)[kGpibIniPathSize], const char* given) {
    if (!given) return configurationFile(path);
    size_t length = std::strlen(given);
    if (length > kMaxConfigPath) return false;
    std::memcpy(path, given, length + 1);
    return true;
}

// A start-up load runs without the configuration lock, so on Windows it can
// meet another process's replacing move, which refuses access for a moment.
// Such a refusal is retried briefly instead of failing the load.
FILE* openForReading(const char* path) {
    for (int attempt = 0;; ++attempt) {
        errno = 0;
        FILE* file = platFileSystem().open(path, "rb");
        if (file || errno != EACCES || attempt == 40) return file;
        platSleep(5, nullptr);
    }
}

int32_t writeDefaults(IniDocument* document, const char* path) {
    FILE* file = platFileSystem().open(path, "w+b");
    if (!file) return kLoadFailed;
    const DefaultContents& defaults = defaultGpibIni();
    int32_t status = kLoadFailed;
    if (std::fwrite(defaults.bytes, 1, defaults.length, file) == defaults.length && std::fflush(file) == 0 &&
        std::fseek(file, 0, SEEK_SET) == 0) {
        status = iniLoadStream(document, file);
    }
    std::fclose(file);
    return status;
}

}  // namespace

GpibIniInstance::GpibIniInstance(int32_t* status, const char* givenPath) {
    *status = kLoadFailed;
    document = iniCreate();
    if (!document) return;
    if (!fillPath(path, givenPath)) return;
    FILE* file = openForReading(path);
    if (!file) {
        if (errno == ENOENT) *status = writeDefaults(document, path);
        return;
    }
    // A buffer that holds a usual gpib.ini whole reads it in one go.
    char buffer[kReadBuffer];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    char* scratch = beginTextCopy();
    int32_t result = iniLoadStream(document, file);
    endTextCopy(scratch, result == 0);
    std::fclose(file);
    if (result == IniResultRefusedEncoding) {
        *status = writeDefaults(document, path);
        return;
    }
    *status = result;
}

GpibIniInstance::~GpibIniInstance() {
    iniFree(document);
    forgetBytes();
}

char* GpibIniInstance::beginTextCopy() {
    char* scratch = static_cast<char*>(platAlloc(kRememberedFileSize, PlatAllocNone, nullptr));
    document->textCopy = scratch;
    document->textCopyCapacity = scratch ? kRememberedFileSize : 0;
    return scratch;
}

void GpibIniInstance::endTextCopy(char* scratch, bool succeeded) {
    forgetBytes();
    size_t size = document->textCopySize;
    document->textCopy = nullptr;
    document->textCopyCapacity = 0;
    if (succeeded && scratch && size != SIZE_MAX && size > 0) {
        loadedBytes_ = static_cast<char*>(platAlloc(2 * size + 1, PlatAllocNone, nullptr));
        if (loadedBytes_) {
            std::memcpy(loadedBytes_, scratch, size);
            loadedSize_ = size;
            loadedChanges_ = document->changeCount;
        }
    }
    platFree(scratch);
}

void GpibIniInstance::forgetBytes() {
    platFree(loadedBytes_);
    loadedBytes_ = nullptr;
    loadedSize_ = 0;
}

int32_t GpibIniInstance::save() {
    // What the writer writes is what the file holds after a successful
    // save: parsing it again would give this same document.
    char* scratch = beginTextCopy();
    int32_t result = iniSaveFile(document, path);
    endTextCopy(scratch, result == 0);
    boardsRefreshed = false;
    return result;
}

bool GpibIniInstance::matchesFile() const {
    if (!loadedBytes_ || modified || document->changeCount != loadedChanges_) return false;
    FILE* file = openForReading(path);
    if (!file) return false;
    // One read into the remembered bytes' room; a stream buffer would add
    // a copy and split the read.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // One byte more than remembered tells a longer file.
    char* now = loadedBytes_ + loadedSize_;
    size_t read = std::fread(now, 1, loadedSize_ + 1, file);
    std::fclose(file);
    return read == loadedSize_ && std::memcmp(now, loadedBytes_, loadedSize_) == 0;
}
