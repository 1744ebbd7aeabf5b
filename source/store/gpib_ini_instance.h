// One loaded configuration file: its document, its path and whether it
// holds changes that a commit must write.
#ifndef QOR488CONFIG_STORE_GPIB_INI_INSTANCE_H
#define QOR488CONFIG_STORE_GPIB_INI_INSTANCE_H

#include "ini/ini.h"

#include <cstdint>

constexpr size_t kGpibIniPathSize = 261;  // at most 260 characters

struct GpibIniInstance {
    IniDocument* document = nullptr;
    char path[kGpibIniPathSize] = {};
    uint8_t modified = 0;

    // Loads `path` (null: the default gpib.ini); *status is 0 when a
    // document was loaded, otherwise not 0.
    GpibIniInstance(int32_t* status, const char* path);
    ~GpibIniInstance();
    GpibIniInstance(const GpibIniInstance&) = delete;
    GpibIniInstance& operator=(const GpibIniInstance&) = delete;

    // For the record code's tests: an instance around a document.
    explicit GpibIniInstance(IniDocument* doc) : document(doc) {}

    // Whether the store's board cache was refreshed from this document as
    // it now stands (a commit of its changes clears it).
    bool boardsRefreshed = false;

    // True when the file still holds exactly the bytes this document was
    // parsed from, or last saved as, and nothing changed the document
    // since: a fresh load would give the same document, so a reload may
    // keep this one. With `keepOpen` (the outermost configuration lock),
    // the file read stays open until the lock ends or a commit replaces
    // it, where the platform keeps it (see compareFileKept).
    bool matchesFile(bool keepOpen) const;

    // Saves the document to its path and remembers the text written; the
    // engine's result. gpib.ini itself is saved under the configuration
    // lock (iniCommitFile), a template file as any file (iniSaveFile).
    int32_t save();

private:
    // Loaded from the default location: gpib.ini, not a template file.
    bool isConfiguration_ = false;

    // Around a load or a save: the engine's copy of the text, kept as the
    // remembered bytes when the operation succeeded. A save writes its copy
    // into the room of the bytes remembered before: once it starts they no
    // longer tell anything, and a second copy would double a commit's peak.
    void beginTextCopy();
    void endTextCopy(bool succeeded);
    void forgetBytes();

    // The loaded or saved bytes, whole, for any file a load accepts: the
    // comparison reads the file in pieces against them.
    char* loadedBytes_ = nullptr;
    size_t loadedSize_ = 0;
    uint32_t loadedChanges_ = 0;
};

// The engine's copy starts at a usual gpib.ini's size and grows as needed.
constexpr size_t kTextCopyStart = 64 * 1024;
// Far above any real configuration; a larger file is refused unread.
constexpr uint64_t kMaxGpibIniSize = 64ull * 1024 * 1024;


#endif
