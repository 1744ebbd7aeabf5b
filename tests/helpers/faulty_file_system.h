// A file system that forwards to the real one but fails a chosen operation,
// installed for the lifetime of the object.
#ifndef QOR488CONFIG_TESTS_FAULTY_FILE_SYSTEM_H
#define QOR488CONFIG_TESTS_FAULTY_FILE_SYSTEM_H

#include "platform/file_system.h"

#include <string>
#include <vector>

class FaultyFileSystem final : public PlatFileSystem {
public:
    enum class Fault { None, ProbeOpen, CreateFails, CreateNameTaken, AttachStream, WriteFails, Flush, Replace };

    explicit FaultyFileSystem(Fault fault) : fault_(fault), real_(platFileSystem()) { platSetFileSystem(this); }
    ~FaultyFileSystem() override { platSetFileSystem(nullptr); }

    std::vector<std::string> created;  // every temporary name that was created

    bool exists(const char* path) override { return real_.exists(path); }
    FILE* open(const char* path, const char* mode) override {
        if (fault_ == Fault::ProbeOpen) return nullptr;
        return real_.open(path, mode);
    }
    CreateResult createExclusive(const char* path, FILE** stream) override {
        if (fault_ == Fault::CreateFails) return CreateResult::Failed;
        if (fault_ == Fault::CreateNameTaken) return CreateResult::NameTaken;
        CreateResult result = real_.createExclusive(path, stream);
        if (result == CreateResult::Created) {
            created.push_back(path);
            if (fault_ == Fault::AttachStream) {
                std::fclose(*stream);
                *stream = nullptr;
            } else if (fault_ == Fault::WriteFails) {
                // A stream that cannot be written makes every write fail.
                std::fclose(*stream);
                *stream = real_.open(path, "rb");
            }
        }
        return result;
    }
    void adoptPermissions(FILE* stream, const char* target) override { real_.adoptPermissions(stream, target); }
    bool flushToDisk(FILE* stream) override { return fault_ != Fault::Flush && real_.flushToDisk(stream); }
    bool replace(const char* from, const char* to) override {
        return fault_ != Fault::Replace && real_.replace(from, to);
    }
    bool remove(const char* path) override { return real_.remove(path); }
    void syncFolder(const char* path) override { real_.syncFolder(path); }
    size_t folderLength(const char* path) override { return real_.folderLength(path); }

private:
    Fault fault_;
    PlatFileSystem& real_;
};

#endif
