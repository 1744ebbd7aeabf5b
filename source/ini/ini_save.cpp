// Saving a document: write a fresh temporary file in the target's folder,
// make it durable, then move it over the target in one step, so that the
// target always holds either the old text or the new one.
#include "ini/ini_internal.h"
#include "ini/ini_memory.h"
#include "platform/file_system.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kTempNameCount = 1000;

// "<folder>ini$$<n>.TMP" for n in 0..999, created exclusively.
int32_t createNumberedTemp(PlatFileSystem& fs, const char* target, char** name, FILE** stream) {
    size_t folder = fs.folderLength(target);
    char* buffer = static_cast<char*>(iniAllocBytes(folder + 16));
    if (!buffer) return IniResultNoMemory;
    std::memcpy(buffer, target, folder);
    for (int counter = 0; counter < kTempNameCount; ++counter) {
        std::snprintf(buffer + folder, 16, "ini$$%d.%s", counter, "TMP");
        switch (fs.createExclusive(buffer, stream)) {
            case PlatFileSystem::CreateResult::Created:
                *name = buffer;
                return 0;
            case PlatFileSystem::CreateResult::NameTaken:
                continue;
            case PlatFileSystem::CreateResult::Failed:
                iniFreeBytes(buffer);
                return IniResultTempCreateFailed;
        }
    }
    iniFreeBytes(buffer);
    return IniResultNoTempName;
}

// The target's name with its extension replaced by TMP.
int32_t createSiblingTemp(PlatFileSystem& fs, const char* target, char** name, FILE** stream) {
    size_t length = std::strlen(target);
    const char* slash = nullptr;
    for (const char* p = target; *p; ++p)
        if (*p == '/' || *p == '\\') slash = p;
    const char* dot = slash ? std::strrchr(slash, '.') : nullptr;
    bool append = !slash || !dot || std::strcmp(dot + 1, "TMP") == 0;
    size_t keep = append ? length : static_cast<size_t>(dot - target);
    char* buffer = static_cast<char*>(iniAllocBytes(keep + 5));
    if (!buffer) return IniResultNoMemory;
    std::memcpy(buffer, target, keep);
    std::memcpy(buffer + keep, ".TMP", 5);
    PlatFileSystem::CreateResult created = fs.createExclusive(buffer, stream);
    if (created == PlatFileSystem::CreateResult::Created) {
        *name = buffer;
        return 0;
    }
    iniFreeBytes(buffer);
    return created == PlatFileSystem::CreateResult::NameTaken ? IniResultNoTempName : IniResultTempCreateFailed;
}

// The target must be writable (or creatable) before anything is made.
bool probeTarget(PlatFileSystem& fs, const char* path) {
    if (fs.exists(path)) {
        FILE* probe = fs.open(path, "r+b");
        if (!probe) return false;
        std::fclose(probe);
        return true;
    }
    FILE* probe = fs.open(path, "wb");
    if (!probe) return false;
    std::fclose(probe);
    fs.remove(path);
    return true;
}

int32_t saveDirect(IniDocument* doc, PlatFileSystem& fs, const char* path) {
    FILE* stream = fs.open(path, "wb");
    if (!stream) return IniResultOpenOutputFailed;
    int32_t result = iniWriteStream(doc, stream);
    if (result == 0 && (doc->writeOptions & IniFlushToDisk) && !fs.flushToDisk(stream)) result = IniResultWriteFailed;
    std::fclose(stream);
    if (result != 0) fs.remove(path);
    return result;
}

}  // namespace

int32_t iniSaveFile(IniDocument* doc, const char* path) {
    if (!path || !*path) return IniResultNoPath;
    if (!doc) return IniResultWriteFailed;
    PlatFileSystem& fs = platFileSystem();
    if (!(doc->writeOptions & IniSafeReplace)) return saveDirect(doc, fs, path);

    if (!probeTarget(fs, path)) return IniResultTargetFailed;
    char* tempName = nullptr;
    FILE* stream = nullptr;
    int32_t result = (doc->writeOptions & IniNumberedTempName) ? createNumberedTemp(fs, path, &tempName, &stream)
                                                              : createSiblingTemp(fs, path, &tempName, &stream);
    if (result != 0) return result;
    if (!stream) {
        fs.remove(tempName);
        iniFreeBytes(tempName);
        return IniResultOpenOutputFailed;
    }
    // The writer fills its own buffer: a second one in the stream would
    // only copy the text again and split its writes.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    fs.adoptPermissions(stream, path);
    result = iniWriteStream(doc, stream);
    // The move must never publish data that a power cut could still lose.
    if (result == 0 && !fs.flushToDisk(stream)) result = IniResultWriteFailed;
    std::fclose(stream);
    if (result == 0 && !fs.replace(tempName, path)) result = IniResultTargetFailed;
    if (result == 0) {
        fs.syncFolder(path);
    } else {
        fs.remove(tempName);
    }
    iniFreeBytes(tempName);
    return result;
}
