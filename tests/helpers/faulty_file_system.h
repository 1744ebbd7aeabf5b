// A file system that forwards to the real one, records what was asked of
// it and fails a chosen operation, installed for the lifetime of the object.
#ifndef QOR488CONFIG_TESTS_FAULTY_FILE_SYSTEM_H
#define QOR488CONFIG_TESTS_FAULTY_FILE_SYSTEM_H

#include "platform/file_system.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

class FaultyFileSystem final : public PlatFileSystem {
public:
    enum class Fault {
        None,
        TargetRefused,
        CreateFails,
        CreateNameTaken,
        AttachStream,
        WriteFails,
        Adopt,
        Flush,
        Replace,
        SyncFolder,
        Unseekable,  // the temporary's stream writes into a pipe, so its position cannot be had
    };

    explicit FaultyFileSystem(Fault fault) : fault_(fault), real_(platFileSystem()) { platSetFileSystem(this); }
    ~FaultyFileSystem() override {
        platSetFileSystem(nullptr);
#ifdef _WIN32
        if (pipeReader_ >= 0) _close(pipeReader_);
#else
        if (pipeReader_ >= 0) ::close(pipeReader_);
#endif
    }

    std::vector<std::string> created;  // every temporary name that was created
    std::vector<std::string> calls;    // "replace FROM TO write-through", "removeRegularFiles PATH", ...
    std::function<void(const std::string&)> afterCreate;  // sees each temporary as it was created
    TargetFacts::State refusedState = TargetFacts::State::NotRegular;  // what TargetRefused finds
    bool refusedOnReadOnlySystem = false;                             // ... and why

    FILE* openForReading(const char* path, bool followLink, uint64_t sizeLimit, OpenRefusal* refusal) override {
        return real_.openForReading(path, followLink, sizeLimit, refusal);
    }
    bool compareFile(const char* path, bool followLink, const char* bytes, size_t size, bool* same,
                     OpenRefusal* refusal) override {
        return real_.compareFile(path, followLink, bytes, size, same, refusal);
    }
    bool compareFileKept(const char* path, bool followLink, const char* bytes, size_t size, bool* same,
                         OpenRefusal* refusal) override {
        return real_.compareFileKept(path, followLink, bytes, size, same, refusal);
    }
    void releaseKept() override { real_.releaseKept(); }
    TargetFacts inspectTarget(const char* path) override {
        if (fault_ == Fault::TargetRefused) {
            TargetFacts refused;
            refused.state = refusedState;
            refused.readOnlySystem = refusedOnReadOnlySystem;
            return refused;
        }
        return real_.inspectTarget(path);
    }
    CreateResult createExclusive(const char* path, FILE** stream) override {
        if (fault_ == Fault::CreateFails) return CreateResult::Failed;
        if (fault_ == Fault::CreateNameTaken) return CreateResult::NameTaken;
        CreateResult result = real_.createExclusive(path, stream);
        if (result == CreateResult::Created) {
            created.push_back(path);
            if (afterCreate) afterCreate(path);
            if (fault_ == Fault::AttachStream) {
                std::fclose(*stream);
                *stream = nullptr;
            } else if (fault_ == Fault::Unseekable) {
                std::fclose(*stream);
                *stream = pipeStream();
            } else if (fault_ == Fault::WriteFails) {
                // A stream that cannot be written makes every write fail.
                std::fclose(*stream);
                OpenRefusal ignored;
                *stream = real_.openForReading(path, false, UINT64_MAX, &ignored);
            }
        }
        return result;
    }
    FILE* openForWritingInPlace(const char* path) override {
        if (fault_ == Fault::TargetRefused) return nullptr;
        return real_.openForWritingInPlace(path);
    }
    bool adoptPermissions(FILE* stream, const char* target, const TargetFacts& facts) override {
        return fault_ != Fault::Adopt && real_.adoptPermissions(stream, target, facts);
    }
    bool flushToDisk(FILE* stream) override { return fault_ != Fault::Flush && real_.flushToDisk(stream); }
    bool replace(const char* from, const char* to, bool writeThrough) override {
        calls.push_back(std::string("replace ") + from + " " + to + (writeThrough ? " write-through" : ""));
        return fault_ != Fault::Replace && real_.replace(from, to, writeThrough);
    }
    bool remove(const char* path) override { return real_.remove(path); }
    bool syncFolder(const char* path) override {
        calls.push_back(std::string("syncFolder ") + path);
        return fault_ != Fault::SyncFolder && real_.syncFolder(path);
    }
    int removeRegularFiles(const char* path, bool (*matches)(const char* name)) override {
        calls.push_back(std::string("removeRegularFiles ") + path);
        return real_.removeRegularFiles(path, matches);
    }
    size_t folderLength(const char* path) override { return real_.folderLength(path); }

private:
    // The write end of a pipe whose read end stays open until this is
    // destroyed, so that writes succeed and only the position fails (a
    // closed read end would fail the first write instead); the document
    // fits the pipe's buffer.
    FILE* pipeStream() {
        int ends[2];
#ifdef _WIN32
        if (_pipe(ends, 1 << 16, _O_BINARY) != 0) return nullptr;
        pipeReader_ = ends[0];
        return _fdopen(ends[1], "wb");
#else
        if (::pipe(ends) != 0) return nullptr;
        pipeReader_ = ends[0];
        return ::fdopen(ends[1], "wb");
#endif
    }

    Fault fault_;
    PlatFileSystem& real_;
    int pipeReader_ = -1;
};

#endif
