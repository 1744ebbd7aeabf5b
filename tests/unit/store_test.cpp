// The board cache and the accessor's checks on the internal library.
#include "helpers/temp_folder.h"
#include "store/default_contents.h"
#include "store/gpib_ini_accessor.h"
#include "store/gpib_ini_store.h"
#include "records/board_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the length along with the bytes, so the copy does not depend on a terminating NUL.
std::string defaults() { return std::string(defaultGpibIni().bytes, defaultGpibIni().length); }

// Replaces the first occurrence only. `from` has to be in the text: otherwise find gives npos and
// replace throws std::out_of_range, so a case that no longer fits the defaults fails instead of
// quietly testing unchanged text.
std::string withChange(const std::string& text, const std::string& from, const std::string& to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
}

// The store outlives each load, so a refresh compares the new text with what the load before it
// left in the cache.
struct LoadedStore {
    GpibIniStore store;
    TempFolder folder;

    // Loads `text` as the current instance; returns the refresh's result.
    bool load(const std::string& text, int32_t* status) {
        writeFile(folder.file("gpib.ini"), text);
        *status = 0;
        // When the load gives no instance, the former one stays current, and the refresh is still
        // called with the status the load left.
        GpibIniInstance* instance = loadGpibIniInstance(status, folder.file("gpib.ini").c_str());
        if (instance) store.replaceCurrent(instance);
        return _refreshBoardCache(store, status);
    }
};

// The first load only sets the starting point, so its result is not checked.
TEST(BoardCache, ReportsOnlyRealChangesOfWorkingBoards) {
    LoadedStore s;
    int32_t status;
    std::string text = defaults();
    s.load(text, &status);
    ASSERT_EQ(status, 0);
    struct Case {
        const char* what;
        std::string text;
        bool changed;
    };
    // The rows depend on their order, as each is compared with the one before. "GPIB2 still gone"
    // expects false only because the row above it already removed the board. The opening bracket
    // in "[GPIB2]" keeps the change away from [BACKUPGPIB2].
    const Case cases[] = {
        {"same text again", text, false},
        {"AUTOPOLL of GPIB2", withChange(text, "[GPIB2]\r\nAUTOPOLL=Yes", "[GPIB2]\r\nAUTOPOLL=No"), true},
        {"back to the defaults", text, true},
        {"GPIB2 gone", withChange(text, "[GPIB2]", "[OLDGPIB2]"), true},
        {"GPIB2 still gone", withChange(text, "[GPIB2]", "[OLDGPIB2]"), false},
        {"GPIB2 back", text, true},
        {"a device only", withChange(text, "DeviceName=DEV5", "DeviceName=SCOPE"), false},
        {"a backup board only", withChange(text, "[BACKUPGPIB0]\r\nAUTOPOLL=Yes", "[BACKUPGPIB0]\r\nAUTOPOLL=No"),
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.load(c.text, &status), c.changed) << c.what;
        EXPECT_EQ(status, 0) << c.what;
    }
    // A failed load changes nothing and reports nothing.
    int32_t failed = -1;
    EXPECT_FALSE(_refreshBoardCache(s.store, &failed));
}

// A slot is read from the section a lookup of "GPIB<n>" finds: names match
// without regard to case and outer blanks, and nothing else is that slot.
TEST(BoardCache, FillsTheSlotsWhoseSectionNamesMatch) {
    // Each section a whole board, its PAD telling which section it was.
    std::string all = defaults();
    // The header line has 9 characters, 7 for "[GPIB0]" and 2 for its line end, so `begin` is at
    // the first key. The + 2 below keeps the line end of the last key, so that the next header
    // starts a line of its own.
    size_t begin = all.find("[GPIB0]\r\n") + 9;
    std::string body = all.substr(begin, all.find("\r\n[", begin) + 2 - begin);
    // The % marks where each section's own PAD digit goes; the search for it below needs that no
    // other % comes first.
    body.replace(body.find("PAD=0"), 5, "PAD=%");
    auto board = [&](const char* header, char pad) {
        std::string section = std::string("[") + header + "]\r\n" + body;
        section[section.find('%')] = pad;
        return section;
    };
    // Only the first two may fill a slot. The distinct digits show a wrong match: were "GPIB07"
    // taken for slot 7, its pad would be 1 and not 7.
    std::string text = board("gpib7", '7') + board(" GPIB42 ", '9') + board("GPIB07", '1') + board("GPIB100", '2') +
                       board("GPIB5x", '3') + board("GPIB 3", '4') + board("GPIB", '5') + board("BACKUPGPIB1", '6') +
                       board("GPI", '8');
    LoadedStore s;
    int32_t status;
    EXPECT_TRUE(s.load(text, &status));
    ASSERT_EQ(status, 0);
    tBoardConfig absent;
    boardFullDefault(&absent);
    for (int n = 0; n < kBoardSlots; ++n) {
        const tBoardConfig& slot = s.store.boardCache[n];
        if (n == 7 || n == 42) {
            EXPECT_EQ(slot.pad, n == 7 ? 7 : 9) << n;
        } else {
            // Compares the whole record, not just the pad, with what a slot without a section
            // holds.
            EXPECT_TRUE(boardEqual(slot, absent)) << n;
        }
    }
}

// The count is static and so shared by the tests of one process. A lock left held by another test
// would keep the exception from coming, hence the assertion first.
TEST(Accessor, StoreNeedsTheLockAndAStrayUnlockChangesNothing) {
    ASSERT_EQ(CGpibIniAccessor::lockCount.load(), 0u);
    try {
        CGpibIniAccessor::GetGpibIniReference();
        FAIL() << "no exception";
    } catch (const CGpibIniAccessorException& failure) {
        EXPECT_EQ(failure.status, QOR488CONFIG_ERROR_NOT_LOCKED);
        EXPECT_STREQ(failure.what(),
                     "CGpibIniAccessor::GetGpibIniReference attempting to get instance without acquiring lock.");
    }
    // This release has no matching acquire; a plain decrement would leave the count off zero for
    // whatever runs next.
    CGpibIniAccessor::ReleaseGpibIniExclusiveAccess();
    EXPECT_EQ(CGpibIniAccessor::lockCount.load(), 0u);
}

// The checks are made on the copy, so both the status and the shortened text must survive copying.
TEST(Accessor, ExceptionKeepsAtMost255CharactersOfItsMessage) {
    std::string longMessage(400, 'm');
    CGpibIniAccessorException failure(-7, longMessage.c_str());
    CGpibIniAccessorException copy(failure);
    EXPECT_EQ(copy.status, -7);
    EXPECT_EQ(std::string(copy.what()), std::string(255, 'm'));
}

}  // namespace
