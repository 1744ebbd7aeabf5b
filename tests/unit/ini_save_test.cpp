#include "helpers/faulty_file_system.h"
#include "helpers/ini_fixture.h"
#include "helpers/test_accounts.h"
#include "helpers/wine.h"
#include "platform/plat_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#ifdef _WIN32
#include "helpers/access_list.h"
#include "platform/account_sid_win32.h"

#include <io.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The value is unquoted here, while the writer puts quotes around the new one, so the two texts
// cannot be confused.
const std::string kOldText = "[S]\r\nk = old\r\n";

class IniSave : public ::testing::Test {
protected:
    // The change is made in memory only; the file keeps its old text until a test saves.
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

// A plain save passes over names in use, even those of regular files, and takes the next free
// number. Only the temporary really made is recorded, so created holds one name after three tries.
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

// The sibling name swaps the extension for TMP. For cfg.TMP that would be the target itself, so
// TMP is appended there instead.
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

// One failing step and the code the save must return for it. Several steps share a code, so the
// name tells a failed row apart.
struct FaultCase {
    const char* name;
    FaultyFileSystem::Fault fault;
    int32_t expected;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because IniSave already derives from Test; TestWithParam would bring in
// a second Test base.
class IniSaveFaults : public IniSave, public ::testing::WithParamInterface<FaultCase> {};

// Whatever step fails, the old text must stand, the temporary must be gone and the document must
// still hold the new value.
TEST_P(IniSaveFaults, FailsWithItsCodeAndLeavesTheTargetIntact) {
    FaultyFileSystem faulty(GetParam().fault);
    EXPECT_EQ(iniSaveFile(doc.get(), target.c_str()), GetParam().expected);
    EXPECT_EQ(readFile(target), kOldText);
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
    // The document keeps its content for a retry.
    EXPECT_EQ(dump(doc.get()), "[S]k=\"new\";");
}

// The faults are simulated, so with all names reported as taken there are no such files on disk
// and the folder listing stays at one name. A new step that can fail in a save needs a row here.
INSTANTIATE_TEST_SUITE_P(
    EveryFailurePath, IniSaveFaults,
    ::testing::Values(FaultCase{"TargetRefused", FaultyFileSystem::Fault::TargetRefused, -13},
                      FaultCase{"CreateFails", FaultyFileSystem::Fault::CreateFails, -5},
                      FaultCase{"AllNamesTaken", FaultyFileSystem::Fault::CreateNameTaken, -5003},
                      FaultCase{"AttachStream", FaultyFileSystem::Fault::AttachStream, -5004},
                      FaultCase{"WriteFails", FaultyFileSystem::Fault::WriteFails, -28},
                      FaultCase{"AdoptPermissions", FaultyFileSystem::Fault::Adopt, -13},
                      FaultCase{"FlushFails", FaultyFileSystem::Fault::Flush, -28},
                      FaultCase{"ReplaceFails", FaultyFileSystem::Fault::Replace, -13}),
    [](const auto& info) { return std::string(info.param.name); });

// The sink is a function without any context argument, so the lines gather in this global. Clear
// it before a capture and take the sink off afterwards, or lines of another test get mixed in.
std::string logged;
void keepLine(const char* line) { logged += line; }

// The new text is in place, but a power cut may still undo the move: the
// save says so instead of success.
TEST_F(IniSave, AFolderThatCannotBeSyncedIsLoggedAndReportedAsNotDurable) {
    FaultyFileSystem faulty(FaultyFileSystem::Fault::SyncFolder);
    logged.clear();
    platSetLogSink(keepLine);
    EXPECT_EQ(iniSaveFile(doc.get(), target.c_str()), IniResultNotDurable);
    platSetLogSink(nullptr);
    EXPECT_EQ(readFile(target), "[S]\r\nk = \"new\"\r\n");
    EXPECT_NE(logged.find(target + ": replaced, but its folder could not be synced"), std::string::npos) << logged;
}

// A temporary whose length cannot be had is not blamed on its size.
TEST_F(IniSave, ALengthThatCannotBeHadIsLoggedAsSuch) {
    FaultyFileSystem faulty(FaultyFileSystem::Fault::Unseekable);
    logged.clear();
    platSetLogSink(keepLine);
    IniSaveBounds bounds;
    bounds.maxBytes = 1 << 20;
    EXPECT_EQ(iniSaveFile(doc.get(), target.c_str(), &bounds), IniResultWriteFailed);
    platSetLogSink(nullptr);
    EXPECT_EQ(readFile(target), kOldText);
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
    EXPECT_NE(logged.find("the length of its temporary file could not be had"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("larger than a load accepts"), std::string::npos) << logged;
}

// A refused target is logged with what was found at its name, not as a
// planted file when the account merely may not write there.
TEST_F(IniSave, ARefusedTargetIsLoggedWithItsCause) {
    using State = PlatFileSystem::TargetFacts::State;
    const struct {
        State state;
        const char* reason;
        bool readOnlySystem = false;
    } cases[] = {
        {State::NotRegular, "a link, FIFO, device or folder stands at its name"},
        {State::ReadOnly, "this account may not write it"},
        {State::FolderReadOnly, "this account may not create files in its folder"},
        {State::NoFolder, "its folder is missing or cannot be reached"},
        {State::ReadOnly, "it is on a read-only file system", true},
        {State::FolderReadOnly, "it is on a read-only file system", true},
    };
    FaultyFileSystem faulty(FaultyFileSystem::Fault::TargetRefused);
    platSetLogSink(keepLine);
    for (const auto& c : cases) {
        faulty.refusedState = c.state;
        faulty.refusedOnReadOnlySystem = c.readOnlySystem;
        logged.clear();
        EXPECT_EQ(iniSaveFile(doc.get(), target.c_str()), -13) << c.reason;
        EXPECT_NE(logged.find(target + ": not replaced, the file is left as it was: " + c.reason + "\n"),
                  std::string::npos)
            << logged;
    }
    platSetLogSink(nullptr);
    EXPECT_EQ(readFile(target), kOldText);
}

// The whole list is compared, so the order counts too: the move comes first and the folder is
// synced after it. Any further recorded call would fail the test.
TEST_F(IniSave, TheMoveAsksForWriteThrough) {
    FaultyFileSystem spy(FaultyFileSystem::Fault::None);
    ASSERT_EQ(iniSaveFile(doc.get(), target.c_str()), 0);
    ASSERT_EQ(spy.created.size(), 1u);
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"replace " + spy.created[0] + " " + target + " write-through",
                                                   "syncFolder " + target}));
}

// Under the caller's lock, numbered temporaries are dead writers' leftovers:
// the regular ones go; links, folders and names of other forms stay.
TEST_F(IniSave, ACommitRemovesLeftoverTemporariesOnly) {
    // Numbers 0 to 999 without leading zeros are the form that gets removed, and 999 checks the
    // upper end. The names in the next loop each miss that form in one way: leading zeros, a
    // fourth digit, no number, or a lower-case extension.
    for (const char* name : {"ini$$0.TMP", "ini$$1.TMP", "ini$$999.TMP"}) writeFile(folder.file(name), "left");
    for (const char* name : {"ini$$007.TMP", "ini$$1000.TMP", "ini$$x.TMP", "ini$$2.tmp", "other.TMP"})
        writeFile(folder.file(name), "not ours");
    // The folder, and the link made below, have a matching name but are no regular files, so the
    // name alone must not decide.
    std::filesystem::create_directory(folder.file("ini$$3.TMP"));
    std::string kept = folder.file("kept.txt");
    writeFile(kept, "keep");
#ifndef _WIN32
    std::filesystem::create_symlink(kept, folder.file("ini$$4.TMP"));
    // The leading space lets the name drop into the expected listing, which separates names by
    // spaces. Where no link is made the string stays empty.
    const std::string link = " ini$$4.TMP";
#else
    const std::string link;
#endif
    ASSERT_EQ(iniCommitFile(doc.get(), target.c_str()), 0);
    EXPECT_EQ(listFolder(folder.path()),
              "gpib.ini ini$$007.TMP ini$$1000.TMP ini$$2.tmp ini$$3.TMP" + link + " ini$$x.TMP kept.txt other.TMP");
    // Removing or writing through the link would show here, since it points at this file.
    EXPECT_EQ(readFile(kept), "keep");
    EXPECT_EQ(readFile(target), "[S]\r\nk = \"new\"\r\n");
}

// Scanning the folder is left out of the usual case. The first commit finds number 0 free and
// makes two recorded calls, the move and the folder sync, at indexes 0 and 1. Index 2 is therefore
// the first call of the second commit, and it must be the removal, after which number 0 is used
// again.
TEST_F(IniSave, ACommitLooksForLeftoversOnlyWhenTheFirstNameIsTaken) {
    FaultyFileSystem spy(FaultyFileSystem::Fault::None);
    ASSERT_EQ(iniCommitFile(doc.get(), target.c_str()), 0);
    EXPECT_EQ(spy.created, (std::vector<std::string>{folder.file("ini$$0.TMP")}));
    writeFile(folder.file("ini$$0.TMP"), "left");
    ASSERT_EQ(iniCommitFile(doc.get(), target.c_str()), 0);
    EXPECT_EQ(spy.created.back(), folder.file("ini$$0.TMP"));
    EXPECT_EQ(spy.calls[2], "removeRegularFiles " + target);
}

// A save's bounds: past the size, or refused at the last moment, nothing is
// put in place and no temporary is left.
TEST_F(IniSave, ABoundedSaveThatPassesItsBoundsPublishesNothing) {
    // Static, so that the lambda given as mayPublish can read it without a capture.
    static bool allowed;
    const struct {
        const char* what;
        // The bound is inclusive. The new text has 16 bytes: 5 for the header line with its line
        // end and 11 for the key line with its own. So 16 passes and 15 is refused.
        uint64_t maxBytes;
        bool allow;
        int32_t result;
    } cases[] = {
        {"text one byte too long", 15, true, IniResultTooLarge},
        {"text exactly at the bound", 16, true, 0},
        {"publishing refused", UINT64_MAX, false, IniResultTargetFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh for each case, because the case at the bound replaces the old text.
        writeFile(target, kOldText);
        allowed = c.allow;
        IniSaveBounds bounds;
        bounds.maxBytes = c.maxBytes;
        bounds.mayPublish = [] { return allowed; };
        EXPECT_EQ(iniCommitFile(doc.get(), target.c_str(), &bounds), c.result);
        EXPECT_EQ(readFile(target), c.result == 0 ? "[S]\r\nk = \"new\"\r\n" : kOldText);
        EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
    }
}

#ifndef _WIN32
// A live writer's temporary (another process, which marks it while it has
// it open) is spared by a commit's removal of leftovers; once that writer
// has died, its file is a leftover like any other.
TEST_F(IniSave, ACommitSparesTheTemporaryOfALiveWriterAndRemovesADeadOnes) {
    // One pipe tells the parent that the file exists, the other tells the child when to go.
    // Without them the commit could run before the temporary is made or after its writer has
    // ended.
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    pid_t writer = ::fork();
    // The child leaves through _exit, so it does not run the destructors of the fixture, which
    // would act on the folder the parent still uses, nor carry on with the parent's tests.
    if (writer == 0) {
        FILE* stream = nullptr;
        bool made = platFileSystem().createExclusive(folder.file("ini$$0.TMP").c_str(), &stream) ==
                    PlatFileSystem::CreateResult::Created;
        char go = made ? 'y' : 'n';
        (void)!::write(toParent[1], &go, 1);
        (void)!::read(toChild[0], &go, 1);  // holds it open until told
        ::_exit(0);
    }
    char made = 0;
    // Blocks until the child has reported, so the commit below runs while the file is open in the
    // other process.
    ASSERT_EQ(::read(toParent[0], &made, 1), 1);
    ASSERT_EQ(made, 'y');
    ASSERT_EQ(iniCommitFile(doc.get(), target.c_str()), 0);
    // The commit had to use another name for its own temporary, and that one is gone again.
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini ini$$0.TMP");
    char go = 'x';
    ASSERT_EQ(::write(toChild[1], &go, 1), 1);
    int code = 0;
    // Waiting for the child's end makes sure that its hold on the file is over before the second
    // commit looks at it.
    ASSERT_EQ(::waitpid(writer, &code, 0), writer);
    iniPutString(doc.get(), "S", "k", "newer");
    ASSERT_EQ(iniCommitFile(doc.get(), target.c_str()), 0);
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
}

// Links to a missing file still occupy their names. The removal spares them because they are not
// regular files, so all numbers from 0 to 999 stay taken and the commit gives up with the code
// that the simulated case above expects.
TEST_F(IniSave, AllNamesTakenByWhatMayNotBeRemovedFails) {
    for (int n = 0; n < 1000; ++n)
        std::filesystem::create_symlink("nowhere", folder.file("ini$$" + std::to_string(n) + ".TMP"));
    EXPECT_EQ(iniCommitFile(doc.get(), target.c_str()), -5003);
    EXPECT_EQ(readFile(target), kOldText);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("ini$$999.TMP")));
}

// What stands at the target's name and is not a regular file is never
// written through, replaced or removed.
TEST_F(IniSave, ATargetThatIsNoRegularFileIsRefusedAndKept) {
    std::string elsewhere = folder.file("elsewhere");
    writeFile(elsewhere, "theirs");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"link to a file", [&](const std::string& at) { std::filesystem::create_symlink(elsewhere, at); }},
        {"dangling link", [&](const std::string& at) { std::filesystem::create_symlink(folder.file("new"), at); }},
        {"FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
        {"folder", [](const std::string& at) { std::filesystem::create_directory(at); }},
    };
    // The default options include IniSafeReplace, so each kind is tried twice: once through a
    // temporary, and once with that flag off, where the target is opened directly. The two ways
    // refuse with different codes.
    const uint32_t safe = doc->writeOptions;
    for (const Case& c : cases) {
        for (uint32_t options : {safe, uint32_t{IniSpacedEquals}}) {
            std::string at = folder.file("planted.ini");
            c.plant(at);
            doc->writeOptions = options;
            int32_t result = iniSaveFile(doc.get(), at.c_str());
            EXPECT_EQ(result, (options & IniSafeReplace) ? -13 : -5004) << c.what;
            struct stat info;
            // lstat looks at the link itself. stat would follow it and report on the file behind
            // it, or fail for the dangling one.
            ASSERT_EQ(::lstat(at.c_str(), &info), 0) << c.what;
            EXPECT_FALSE(S_ISREG(info.st_mode)) << c.what;
            EXPECT_EQ(readFile(elsewhere), "theirs") << c.what;
            // Opening a dangling link for writing would create the file it names, so its absence
            // shows that the link was not followed.
            EXPECT_FALSE(fileExists(folder.file("new"))) << c.what;
            // Clears the name for the next round; remove takes away a link itself and not what it
            // points to.
            std::filesystem::remove(at);
        }
        EXPECT_EQ(listFolder(folder.path()), "elsewhere gpib.ini") << c.what;
    }
}

TEST_F(IniSave, TheTemporaryIsTheCreatorsAloneUntilItIsComplete) {
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    FaultyFileSystem spy(FaultyFileSystem::Fault::None);
    unsigned modeAtCreation = 0;
    // Runs right after the temporary is made, while the save is still going on. This is the one
    // point where the mode of the unfinished file can be seen.
    spy.afterCreate = [&](const std::string& path) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) modeAtCreation = info.st_mode & 07777;
    };
    // With an empty umask nothing is masked off, so the 0600 seen below must have been asked for
    // at creation.
    mode_t old = ::umask(0);
    ASSERT_EQ(iniSaveFile(doc.get(), target.c_str()), 0);
    ::umask(old);
    EXPECT_EQ(modeAtCreation, 0600u);
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

// A new file's mode follows its folder, whatever the creator's umask.
TEST_F(IniSave, ANewFileTakesItsModeFromTheFolder) {
    // The file gets the folder's read and write bits without the execute and set-group-id bits,
    // and without writing for others. So 02775 gives 0664, 0750 gives 0640, and 0777 gives 0664
    // and not 0666.
    const struct {
        mode_t folder;
        unsigned file;
    } cases[] = {{02775, 0664}, {0775, 0664}, {0755, 0644}, {0750, 0640}, {0700, 0600}, {0777, 0664}};
    for (const auto& c : cases) {
        for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
            std::string sub = folder.file("sub");
            std::filesystem::create_directory(sub);
            // Set with chmod because a mode given when the folder is made would pass through the
            // umask.
            ASSERT_EQ(::chmod(sub.c_str(), c.folder), 0);
            // The umask belongs to the whole process, so it is changed just around the save and
            // put back before anything is asserted.
            mode_t old = ::umask(mask);
            int32_t result = iniSaveFile(doc.get(), (sub + "/new.ini").c_str());
            ::umask(old);
            ASSERT_EQ(result, 0);
            struct stat info;
            ASSERT_EQ(::stat((sub + "/new.ini").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.file) << std::oct << c.folder << " umask " << mask;
            std::filesystem::remove_all(sub);
        }
    }
}
#endif

#ifdef _WIN32
// The list is protected from inheritance and gives everyone full access and the built-in users
// read access. A new file put in the target's place would get the folder's list instead, unless
// the save carries this one over.
TEST_F(IniSave, AnExplicitAccessListOfTheTargetSurvivesTheSave) {
    ASSERT_TRUE(setProtectedAccessList(target, "D:P(A;;FA;;;WD)(A;;FR;;;BU)"));
    // Wine keeps what the host's file modes can hold of it; Windows all.
    const std::string before = accessList(target);
    writeFile(folder.file("plain.ini"), "");
    // Checks the test itself: if a plain new file had the same list, the comparison at the end
    // would prove nothing.
    ASSERT_NE(accessList(folder.file("plain.ini")), before) << "the list set is what any new file gets";
    ASSERT_EQ(iniSaveFile(doc.get(), target.c_str()), 0);
    EXPECT_EQ(readFile(target), "[S]\r\nk = \"new\"\r\n");
    EXPECT_EQ(accessList(target), before);
}

// The string form of this process's account.
std::string processAccount() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return "unknown";
    std::string sid;
    if (!platTokenAccountSid(token, sid)) sid = "unknown";
    ::CloseHandle(token);
    return sid;
}

// Who `path` lets in, and with which rights: the allowing entries of its
// access list by account; denying ones as "deny ACCOUNT".
std::map<std::string, DWORD> allowed(const std::string& path) {
    std::map<std::string, DWORD> result;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    // The list returned points into the descriptor, so the descriptor is freed after the loop and
    // not before.
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return {{"unreadable", 0}};
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        char* sid = nullptr;
        // An entry that denies access has the same layout as one that allows it, so one cast
        // serves both and the type in the header tells them apart.
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) ||
            !::ConvertSidToStringSidA(reinterpret_cast<PSID>(&ace->SidStart), &sid))
            continue;
        bool allows = ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE;
        // An account may have several entries, so their rights are combined.
        result[(allows ? "" : "deny ") + std::string(sid)] |= ace->Mask;
        ::LocalFree(sid);
    }
    ::LocalFree(descriptor);
    return result;
}

// From its creation until its rights are set, the temporary lets in its
// owner (whoever it is created for), this process's account and SYSTEM
// only, whatever the folder would give; a new file then
// gets the folder's inheritance (here: everyone may write), an existing
// target keeps its own list (above).
TEST_F(IniSave, TheTemporaryIsTheCreatorsAloneUntilItIsComplete) {
    const std::string everyone = "S-1-1-0";
    std::string sub = folder.file("shared");
    std::filesystem::create_directory(sub);
    // The folder passes full access for everyone on to new files and folders. A temporary made
    // without a list of its own would be open to all accounts.
    ASSERT_TRUE(setProtectedAccessList(sub, "D:P(A;OICI;FA;;;WD)"));
    FaultyFileSystem spy(FaultyFileSystem::Fault::None);
    std::vector<std::map<std::string, DWORD>> atCreation;
    spy.afterCreate = [&](const std::string& path) { atCreation.push_back(allowed(path)); };
    // The first round saves through a temporary, the second writes directly. Both must end with
    // the inherited rights, but just the first makes a temporary, hence the single record below.
    for (uint32_t options : {doc->writeOptions, uint32_t{IniSpacedEquals}}) {
        doc->writeOptions = options;
        std::string fresh = sub + "\\new.ini";
        ASSERT_EQ(iniSaveFile(doc.get(), fresh.c_str()), 0);
        std::map<std::string, DWORD> after = allowed(fresh);
        EXPECT_TRUE(after.count(everyone) && (after[everyone] & FILE_WRITE_DATA)) << options;
        std::filesystem::remove(fresh);
    }
    ASSERT_EQ(atCreation.size(), 1u);
    // Wine gives a new file the rights of the accounts its list names and
    // keeps no OWNER RIGHTS entry.
    std::map<std::string, DWORD> creatorOnly = {{processAccount(), FILE_ALL_ACCESS}, {"S-1-5-18", FILE_ALL_ACCESS}};
    // S-1-3-4 is the OWNER RIGHTS account and S-1-5-18 is SYSTEM. The maps are compared whole, so
    // an additional account or a missing right fails the test.
    if (!runningUnderWine()) creatorOnly["S-1-3-4"] = FILE_ALL_ACCESS;
    EXPECT_EQ(atCreation[0], creatorOnly);
}

TEST_F(IniSave, ALinkAtTheTargetIsRefusedWhereTheSystemMakesOne) {
    std::string elsewhere = folder.file("elsewhere.ini");
    writeFile(elsewhere, "theirs");
    std::string link = folder.file("link.ini");
    // Making a link can need a right that the account running the test lacks, so a failure here
    // skips the test.
    if (!::CreateSymbolicLinkA(link.c_str(), elsewhere.c_str(), 0))
        GTEST_SKIP() << "this system makes no symbolic links here (error " << ::GetLastError() << ")";
    DWORD attributes = ::GetFileAttributesA(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "the link made here does not show as a reparse point (Wine 8)";
    EXPECT_EQ(iniSaveFile(doc.get(), link.c_str()), -13);
    EXPECT_EQ(readFile(elsewhere), "theirs");
    PlatFileSystem::OpenRefusal refusal = PlatFileSystem::OpenRefusal::None;
    EXPECT_EQ(platFileSystem().openForReading(link.c_str(), false, UINT64_MAX, &refusal), nullptr);
    EXPECT_EQ(refusal, PlatFileSystem::OpenRefusal::Link);
}

// A reader without delete sharing refuses the move: one that lets go soon
// only delays the save; one that keeps the file open fails it, and the
// temporary is removed through its own handle.
TEST_F(IniSave, AReaderWithoutDeleteSharingDelaysOrFailsTheMove) {
    // The save must keep trying for longer than 50 ms and give up before 2000 ms. The threshold of
    // 100 below only tells the two cases apart; changing the save's waiting time may call for
    // other values here.
    for (const DWORD heldMs : {50u, 2000u}) {
        SCOPED_TRACE(heldMs);
        writeFile(target, kOldText);
        // Sharing is for reading alone. Replacing the file needs delete sharing from those who
        // have it open, so the move fails as long as this handle lives.
        HANDLE reader = ::CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        std::thread letGo([&] {
            ::Sleep(heldMs);
            ::CloseHandle(reader);
        });
        int32_t result = iniSaveFile(doc.get(), target.c_str());
        // Joined before any check, since destroying a running thread object ends the program. It
        // also makes sure the handle is closed before the next round rewrites the target.
        letGo.join();
        EXPECT_EQ(result, heldMs < 100 ? 0 : -13);
        EXPECT_EQ(readFile(target), heldMs < 100 ? "[S]\r\nk = \"new\"\r\n" : kOldText);
        EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
    }
}

// The move goes through the temporary's own handle: that handle must be
// one that writes through, or the move would sit in the system's cache
// (MoveFileEx gets its write-through the same way).
TEST_F(IniSave, TheTemporaryIsWrittenThroughSoThatItsMoveIsToo) {
    using QueryFile = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, ULONG);
    // Looked up in the loaded ntdll at run time, so the test needs no import library for it.
    auto query = reinterpret_cast<QueryFile>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
    ASSERT_NE(query, nullptr);
    FILE* stream = nullptr;
    ASSERT_EQ(platFileSystem().createExclusive(folder.file("ini$$0.TMP").c_str(), &stream),
              PlatFileSystem::CreateResult::Created);
    ASSERT_NE(stream, nullptr);
    // Two pointer-sized fields, the layout of the IO_STATUS_BLOCK that the call fills in.
    ULONG_PTR status[2] = {};
    ULONG mode = 0;
    const ULONG fileModeInformation = 16, fileWriteThrough = 0x2;
    EXPECT_EQ(query(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))), status, &mode, sizeof mode,
                    fileModeInformation),
              0);
    EXPECT_TRUE(mode & fileWriteThrough) << mode;
    // Gives up the temporary the way a failed save would; the listing then shows that the file is
    // gone.
    platFileSystem().discard(stream, folder.file("ini$$0.TMP").c_str());
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
}
#endif

// The key has 66 characters, and the save refuses it with a code of its own, -2, instead of
// writing a shortened line.
TEST_F(IniSave, KeyTooLongFailsAndRemovesTheTemporaryFile) {
    iniPutString(doc.get(), "S", std::string(66, 'k').c_str(), "a value that does not fit");
    EXPECT_EQ(iniSaveFile(doc.get(), target.c_str()), -2);
    EXPECT_EQ(readFile(target), kOldText);
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
}

// The library's own reading of a file, for paths that the runtime's
// streams would refuse.
std::string readThroughLibrary(const std::string& path) {
    // The size limit is set to the largest value, so size is no ground for refusal. A file that
    // cannot be opened gives a fixed word, which then shows up in the caller's failed comparison.
    PlatFileSystem::OpenRefusal refusal = PlatFileSystem::OpenRefusal::None;
    FILE* file = platFileSystem().openForReading(path.c_str(), false, UINT64_MAX, &refusal);
    if (!file) return "unreadable";
    std::string text;
    char buffer[256];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
    return text;
}

// A target of the longest path a configuration file may have (260
// characters): its temporary's name (ini$$0.TMP, or the sibling's) is
// longer than the target's, and the save must still go through it.
TEST_F(IniSave, TheLongestAllowedPathIsSavedThroughItsLongerTemporary) {
    // The numbered round must come first: the second clears the option in the document that both
    // share.
    for (bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered temporary" : "sibling temporary");
        TempFolder deep;
        // In both rounds the temporary is two characters longer than the target, 262 against 260:
        // ini$$0.TMP has 10 characters against 8 for gpib.ini, and t.TMP has 5 against 3 for t.x.
        std::string longest = deep.fileAtLength(numbered ? "gpib.ini" : "t.x", 260);
        if (!numbered) doc->writeOptions &= ~IniNumberedTempName;
        ASSERT_EQ(numbered ? iniCommitFile(doc.get(), longest.c_str()) : iniSaveFile(doc.get(), longest.c_str()), 0);
        EXPECT_EQ(readThroughLibrary(longest), "[S]\r\nk = \"new\"\r\n");
        // Saved again: the target is replaced, and no temporary is left.
        ASSERT_EQ(iniSaveFile(doc.get(), longest.c_str()), 0);
        EXPECT_EQ(listFolder(longest.substr(0, platFileSystem().folderLength(longest.c_str()))),
                  numbered ? "gpib.ini" : "t.x");
    }
}

// A null path and an empty one are treated alike and refused with a code of their own, before any
// file is touched.
TEST_F(IniSave, NoPath) {
    EXPECT_EQ(iniSaveFile(doc.get(), nullptr), -22);
    EXPECT_EQ(iniSaveFile(doc.get(), ""), -22);
}

// A missing folder gives the same -13 as any other refused target; the log is what tells the
// causes apart.
TEST_F(IniSave, MissingFolderFailsBeforeAnyTemporaryFile) {
    EXPECT_EQ(iniSaveFile(doc.get(), folder.file("missing/gpib.ini").c_str()), -13);
}

TEST_F(IniSave, DirectWriteWithoutSafeReplace) {
    // Without IniSafeReplace the target itself is opened and written, with no temporary and no
    // move.
    doc->writeOptions = IniSpacedEquals | IniFlushToDisk;
    ASSERT_EQ(iniSaveFile(doc.get(), target.c_str()), 0);
    EXPECT_EQ(readFile(target), "[S]\r\nk = \"new\"\r\n");
    // The same fault gives -13 in a safe save. Here it shows up as a stream that cannot be opened,
    // hence -5004, and the text of the first save stays.
    FaultyFileSystem faulty(FaultyFileSystem::Fault::TargetRefused);
    EXPECT_EQ(iniSaveFile(doc.get(), target.c_str()), -5004);
    EXPECT_EQ(readFile(target), "[S]\r\nk = \"new\"\r\n");
}

#ifndef _WIN32
TEST_F(IniSave, KeepsTheTargetsPermissions) {
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    // This umask would strip the rights of group and others from a new file, so 0664 at the end
    // can only have come from the old target.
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
// Refused, and logged as what it is: a file this account may not write.
TEST_F(IniSave, ReadOnlyTargetFailsBeforeAnyTemporaryFile) {
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    // Returns the save's code only if the log also names the right cause, and 1 otherwise, so one
    // number covers both checks.
    auto save = [&] {
        logged.clear();
        platSetLogSink(keepLine);
        int32_t result = iniSaveFile(doc.get(), target.c_str());
        platSetLogSink(nullptr);
        bool named = logged.find(target + ": not replaced, the file is left as it was: this account may not write it") !=
                     std::string::npos;
        return named ? result : 1;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(save(), -13) << logged;
    } else {
        std::string reason;
        const TestAccounts* accounts = testAccounts(&reason);
        if (!accounts) GTEST_SKIP() << reason;
        const TestAccount& owner = accounts->outsider;
        ASSERT_TRUE(openPathToOthers(folder.path()));
        ASSERT_EQ(::chown(folder.path().c_str(), owner.uid, owner.gid), 0);
        // The account owns the target too, so it is the read-only mode that refuses the write and
        // not a foreign owner.
        ASSERT_EQ(::chown(target.c_str(), owner.uid, owner.gid), 0);
        // The outcome is boiled down to 0 or 1 inside the other account's run, and the check is
        // made out here on that number.
        EXPECT_EQ(runAs(owner, [&] { return save() == -13 ? 0 : 1; }), 0);
    }
    EXPECT_EQ(listFolder(folder.path()), "gpib.ini");
}
#endif

}  // namespace
