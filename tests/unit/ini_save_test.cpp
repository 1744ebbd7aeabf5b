#include "helpers/faulty_file_system.h"
#include "helpers/ini_fixture.h"
#include "helpers/test_accounts.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const std::string kOldText = "[S]\r\nk = old\r\n";

class IniSave : public ::testing::Test {
protected:
    void SetUp() override {
        target = folder.file("gpib.ini");
        writeFile(target, kOldText);
        doc = parse(kOldText);
        iniPutString(doc.get(), "S", "k", "new");
    }

    TempFolder folder;
    std::string target;
    IniDocumentPtr doc;
};

TEST_F(IniSave, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    ASSERT_EQ(iniSaveFile(doc.get(), target.c_str()), 0);
    EXPECT_EQ(readFile(target), "[S]\r\nk = \"new\"\r\n");
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
}

TEST_F(IniSave, CreatesAMissingTarget) {
    std::string fresh = folder.file("fresh.ini");
    ASSERT_EQ(iniSaveFile(doc.get(), fresh.c_str()), 0);
    EXPECT_EQ(readFile(fresh), "[S]\r\nk = \"new\"\r\n");
}

TEST_F(IniSave, SkipsTakenTemporaryNamesWithoutTouchingThem) {
    writeFile(folder.file("ini$$0.TMP"), "zero");
    writeFile(folder.file("ini$$1.TMP"), "one");
    FaultyFileSystem spy(FaultyFileSystem::Fault::None);
    ASSERT_EQ(iniSaveFile(doc.get(), target.c_str()), 0);
    ASSERT_EQ(spy.created.size(), 1u);
    EXPECT_EQ(spy.created[0], folder.file("ini$$2.TMP"));
    EXPECT_EQ(readFile(folder.file("ini$$0.TMP")), "zero");
    EXPECT_EQ(readFile(folder.file("ini$$1.TMP")), "one");
}

TEST_F(IniSave, SiblingTemporaryNameWithoutNumbering) {
    doc->writeOptions &= ~IniNumberedTempName;
    FaultyFileSystem spy(FaultyFileSystem::Fault::None);
    ASSERT_EQ(iniSaveFile(doc.get(), target.c_str()), 0);
    std::string tmpTarget = folder.file("cfg.TMP");
    ASSERT_EQ(iniSaveFile(doc.get(), tmpTarget.c_str()), 0);
    ASSERT_EQ(spy.created.size(), 2u);
    EXPECT_EQ(spy.created[0], folder.file("gpib.TMP"));
    EXPECT_EQ(spy.created[1], folder.file("cfg.TMP.TMP"));
}

struct FaultCase {
    const char* name;
    FaultyFileSystem::Fault fault;
    int32_t expected;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class IniSaveFaults : public IniSave, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(IniSaveFaults, FailsWithItsCodeAndLeavesTheTargetIntact) {
    FaultyFileSystem faulty(GetParam().fault);
    EXPECT_EQ(iniSaveFile(doc.get(), target.c_str()), GetParam().expected);
    EXPECT_EQ(readFile(target), kOldText);
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
    // The document keeps its content for a retry.
    EXPECT_EQ(dump(doc.get()), "[S]k=\"new\";");
}

INSTANTIATE_TEST_SUITE_P(
    EveryFailurePath, IniSaveFaults,
    ::testing::Values(FaultCase{"ProbeOpen", FaultyFileSystem::Fault::ProbeOpen, -13},
                      FaultCase{"CreateFails", FaultyFileSystem::Fault::CreateFails, -5},
                      FaultCase{"AllNamesTaken", FaultyFileSystem::Fault::CreateNameTaken, -5003},
                      FaultCase{"AttachStream", FaultyFileSystem::Fault::AttachStream, -5004},
                      FaultCase{"WriteFails", FaultyFileSystem::Fault::WriteFails, -28},
                      FaultCase{"FlushFails", FaultyFileSystem::Fault::Flush, -28},
                      FaultCase{"ReplaceFails", FaultyFileSystem::Fault::Replace, -13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniSave, KeyTooLongFailsAndRemovesTheTemporaryFile) {
    iniPutString(doc.get(), "S", std::string(66, 'k').c_str(), "a value that does not fit");
    EXPECT_EQ(iniSaveFile(doc.get(), target.c_str()), -2);
    EXPECT_EQ(readFile(target), kOldText);
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
}

TEST_F(IniSave, NoPath) {
    EXPECT_EQ(iniSaveFile(doc.get(), nullptr), -22);
    EXPECT_EQ(iniSaveFile(doc.get(), ""), -22);
}

TEST_F(IniSave, MissingFolderFailsBeforeAnyTemporaryFile) {
    EXPECT_EQ(iniSaveFile(doc.get(), folder.file("missing/gpib.ini").c_str()), -13);
}

TEST_F(IniSave, DirectWriteWithoutSafeReplace) {
    doc->writeOptions = IniSpacedEquals | IniFlushToDisk;
    ASSERT_EQ(iniSaveFile(doc.get(), target.c_str()), 0);
    EXPECT_EQ(readFile(target), "[S]\r\nk = \"new\"\r\n");
    FaultyFileSystem faulty(FaultyFileSystem::Fault::ProbeOpen);
    EXPECT_EQ(iniSaveFile(doc.get(), target.c_str()), -5004);
}

#ifndef _WIN32
TEST_F(IniSave, KeepsTheTargetsPermissions) {
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    mode_t old = ::umask(077);
    ASSERT_EQ(iniSaveFile(doc.get(), target.c_str()), 0);
    ::umask(old);
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0664u);
}

// Root may write to read-only files, so as root the save runs as an
// account of its own that owns the folder, where it could make a
// temporary file.
TEST_F(IniSave, ReadOnlyTargetFailsBeforeAnyTemporaryFile) {
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    auto save = [&] { return iniSaveFile(doc.get(), target.c_str()); };
    if (::geteuid() != 0) {
        EXPECT_EQ(save(), -13);
    } else {
        std::string reason;
        const TestAccounts* accounts = testAccounts(&reason);
        if (!accounts) GTEST_SKIP() << reason;
        const TestAccount& owner = accounts->outsider;
        ASSERT_TRUE(openPathToOthers(folder.path()));
        ASSERT_EQ(::chown(folder.path().c_str(), owner.uid, owner.gid), 0);
        ASSERT_EQ(::chown(target.c_str(), owner.uid, owner.gid), 0);
        EXPECT_EQ(runAs(owner, [&] { return save() == -13 ? 0 : 1; }), 0);
    }
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
}
#endif

}  // namespace
