// Saving a document: write a fresh temporary file in the target's folder,
// make it durable, then move it over the target in one step, so that the
// target always holds either the old text or the new one. The target's
// name is looked at once, without following a link, and never opened for
// writing: what sits there is only ever replaced whole.
#include "ini/ini_internal.h"
#include "ini/ini_memory.h"
#include "platform/file_system.h"
#include "platform/plat_log.h"

#include <cstdio>
#include <cstring>

// Exactly as createNumberedTemp forms it: the only names a removal of
// leftovers may touch.
bool iniIsNumberedTempName(const char* name) {
    if (std::strncmp(name, "ini$$", 5) != 0) return false;
    const char* digits = name + 5;
    const char* end = digits;
    while (*end >= '0' && *end <= '9') ++end;
    size_t count = static_cast<size_t>(end - digits);
    if (count == 0 || count > 3 || (count > 1 && digits[0] == '0')) return false;
    return std::strcmp(end, ".TMP") == 0;
}

namespace {

using TargetFacts = PlatFileSystem::TargetFacts;

constexpr int kTempNameCount = 1000;

// "<folder>ini$$<n>.TMP" for n in 0..999, created exclusively. With
// `removeLeftovers`, a taken first name means leftovers: they are removed
// once and the names tried again from the first.
int32_t createNumberedTemp(PlatFileSystem& fs, const char* target, bool removeLeftovers, char** name,
                           FILE** stream) {
    size_t folder = fs.folderLength(target);
    // Room for any int, so that no counter can cut the name short.
    const size_t nameRoom = sizeof "ini$$-2147483648.TMP";
    char* buffer = static_cast<char*>(iniAllocBytes(folder + nameRoom));
    if (!buffer) return IniResultNoMemory;
    std::memcpy(buffer, target, folder);
    for (int counter = 0; counter < kTempNameCount; ++counter) {
        std::snprintf(buffer + folder, nameRoom, "ini$$%d.%s", counter, "TMP");
        switch (fs.createExclusive(buffer, stream)) {
            case PlatFileSystem::CreateResult::Created:
                *name = buffer;
                return 0;
            case PlatFileSystem::CreateResult::NameTaken:
                if (removeLeftovers) {
                    removeLeftovers = false;
                    if (fs.removeRegularFiles(target, iniIsNumberedTempName) > 0) counter = -1;
                }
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

// A regular file that may be written, or a name that may be created; a
// link, a FIFO, a device or a folder at the name is never replaced.
bool usableTarget(const TargetFacts& facts) {
    return facts.state == TargetFacts::State::Regular || facts.state == TargetFacts::State::Absent;
}

// Why a target that is not usable is refused, for the log.
const char* refusedTargetReason(const TargetFacts& facts) {
    if (facts.readOnlySystem) return "it is on a read-only file system";
    switch (facts.state) {
    case TargetFacts::State::ReadOnly:
        return "this account may not write it";
    case TargetFacts::State::FolderReadOnly:
        return "this account may not create files in its folder";
    case TargetFacts::State::NoFolder:
        return "its folder is missing or cannot be reached";
    default:
        return "a link, FIFO, device or folder stands at its name";
    }
}

int32_t saveDirect(PlatFileSystem& fs, const char* path, uint32_t writeOptions, IniContentWriter write,
                   void* context) {
    TargetFacts facts = fs.inspectTarget(path);
    if (!usableTarget(facts)) return IniResultOpenOutputFailed;
    FILE* stream = fs.openForWritingInPlace(path);
    if (!stream) return IniResultOpenOutputFailed;
    int32_t result = write(stream, context);
    if (result == 0 && facts.state == TargetFacts::State::Absent && !fs.adoptPermissions(stream, path, facts))
        result = IniResultTargetFailed;
    if (result == 0 && (writeOptions & IniFlushToDisk) && !fs.flushToDisk(stream)) result = IniResultWriteFailed;
    std::fclose(stream);
    if (result != 0) fs.remove(path);
    return result;
}

int32_t writeDocument(FILE* stream, void* doc) { return iniWriteStream(static_cast<IniDocument*>(doc), stream); }

// A save that did not happen names the file, the step and the system's
// reason; the file is left as it was.
// ": <the system's reason>" without its line end or full stop, or nothing
// when there is no error to name.
void osReasonSuffix(uint32_t osError, char* reason, size_t size) {
    reason[0] = 0;
    if (osError != 0 && platOsErrorText(osError, reason + 2, size - 2)) {
        reason[0] = ':';
        reason[1] = ' ';
    }
    size_t length = std::strlen(reason);
    while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r' || reason[length - 1] == '.'))
        reason[--length] = 0;
}

void logRefusedSave(const char* path, const char* step, uint32_t osError) {
    char reason[256];
    osReasonSuffix(osError, reason, sizeof reason);
    platLogEvent("ini", "iniSaveFile", 10, "", "%s: not replaced, the file is left as it was: %s%s\n", path, step, reason);
}

}  // namespace

int32_t iniReplaceFile(const char* path, uint32_t writeOptions, bool removeLeftovers, IniContentWriter write,
                       void* context, const IniSaveBounds* bounds) {
    const IniSaveBounds unbounded;
    if (!bounds) bounds = &unbounded;
    if (!path || !*path) return IniResultNoPath;
    PlatFileSystem& fs = platFileSystem();
    if (!(writeOptions & IniSafeReplace)) return saveDirect(fs, path, writeOptions, write, context);

    TargetFacts facts = fs.inspectTarget(path);
    if (!usableTarget(facts)) {
        logRefusedSave(path, refusedTargetReason(facts), 0);
        return IniResultTargetFailed;
    }
    char* tempName = nullptr;
    FILE* stream = nullptr;
    int32_t result = (writeOptions & IniNumberedTempName)
                         ? createNumberedTemp(fs, path, removeLeftovers, &tempName, &stream)
                         : createSiblingTemp(fs, path, &tempName, &stream);
    if (result != 0) {
        uint32_t osError = platLastOsError();
        logRefusedSave(path,
                       result == IniResultNoTempName ? "no temporary name in its folder is free"
                       : result == IniResultNoMemory ? "out of memory"
                                                     : "its temporary file could not be created in its folder",
                       result == IniResultTempCreateFailed ? osError : 0);
        return result;
    }
    if (!stream) {
        logRefusedSave(path, "its temporary file could not be opened", platLastOsError());
        fs.remove(tempName);
        iniFreeBytes(tempName);
        return IniResultOpenOutputFailed;
    }
    // The writer fills its own buffer: a second one in the stream would
    // only copy the text again and split its writes.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const char* failedStep = nullptr;
    uint32_t osError = 0;
    auto failed = [&](const char* step) {
        osError = platLastOsError();
        failedStep = step;
    };
    result = write(stream, context);
    if (result != 0) failed("writing its temporary file failed");
    // What is put in place must load again: a text past the bound is
    // never published (a failed position counts as past it).
    if (result == 0 && bounds->maxBytes != UINT64_MAX) {
        long written = std::ftell(stream);
        if (written < 0) {
            failed("the length of its temporary file could not be had");
            result = IniResultWriteFailed;
        } else if (static_cast<uint64_t>(written) > bounds->maxBytes) {
            failedStep = "its text would be larger than a load accepts";
            result = IniResultTooLarge;
        }
    }
    // Created for its creator alone, the file gets the rights of what it
    // replaces only now, once nobody else can have opened it meanwhile.
    if (result == 0 && !fs.adoptPermissions(stream, path, facts)) {
        failed("its temporary file could not be given the file's permissions");
        result = IniResultTargetFailed;
    }
    // The move must never publish data that a power cut could still lose.
    if (result == 0 && !fs.flushToDisk(stream)) {
        failed("its temporary file could not be flushed to disk");
        result = IniResultWriteFailed;
    }
    if (result == 0 && bounds->mayPublish && !bounds->mayPublish()) {
        failedStep = "the lock it was written under was lost meanwhile";
        result = IniResultTargetFailed;
    }
    if (result != 0) {
        fs.discard(stream, tempName);
    } else if (!fs.publish(stream, tempName, path, true)) {
        failed("its temporary file could not be moved over it");
        result = IniResultTargetFailed;
    }
    if (result == 0) {
        // The new text is in place, but until the folder is synced the move
        // itself may not survive a power cut: the caller must not take that
        // for a finished save.
        if (!fs.syncFolder(path)) {
            uint32_t syncError = platLastOsError();
            char reason[256] = "";
            osReasonSuffix(syncError, reason, sizeof reason);
            platLogEvent("ini", "iniSaveFile", 10, "",
                         "%s: replaced, but its folder could not be synced%s; a power cut may bring the old text "
                         "back\n",
                         path, reason);
            result = IniResultNotDurable;
        }
    } else {
        logRefusedSave(path, failedStep, osError);
    }
    iniFreeBytes(tempName);
    return result;
}

namespace {

int32_t saveDocument(IniDocument* doc, const char* path, bool removeLeftovers, const IniSaveBounds* bounds) {
    if (!path || !*path) return IniResultNoPath;
    if (!doc) return IniResultWriteFailed;
    return iniReplaceFile(path, doc->writeOptions, removeLeftovers, writeDocument, doc, bounds);
}

}  // namespace

int32_t iniSaveFile(IniDocument* doc, const char* path, const IniSaveBounds* bounds) {
    return saveDocument(doc, path, false, bounds);
}

int32_t iniCommitFile(IniDocument* doc, const char* path, const IniSaveBounds* bounds) {
    return saveDocument(doc, path, true, bounds);
}
