// The generated version macros, and the version functions under their C
// names, agree with what the library reports.
#include "qor488config.h"

#include <gtest/gtest.h>

#include <string>

// C linkage gives the function its plain C name to link by. That name carries no parameter types,
// so the linker would not notice if this declaration and the definition drifted apart.
extern "C" uint32_t qor488configVersionsFromC(uint32_t* oldest, uint32_t wantedNewest, uint32_t wantedOldest,
                                              int32_t* compared);

namespace {

// Major, minor and update come from their own macros, whereas the last two fields are cut from the
// low 16 bits of the packed value itself.
static_assert(QOR488CONFIG_VERSION ==
                  QOR488CONFIG_VERSION_PACK(QOR488CONFIG_VERSION_MAJOR, QOR488CONFIG_VERSION_MINOR,
                                            QOR488CONFIG_VERSION_UPDATE, (QOR488CONFIG_VERSION >> 8) & 0xFFu,
                                            QOR488CONFIG_VERSION & 0xFFu),
              "the packed version holds the macros' fields");
#if QOR488CONFIG_VERSION < QOR488CONFIG_VERSION_PACK(25, 5, 0, 0xC0, 0)
#error "the packed version compares in #if"
#endif

TEST(VersionHeader, TheMacrosAreTheLibrarysVersion) {
    int32_t status = 0;
    PlatVersion current = nQOR488CONFIG_QOR4882::getCurrentVersion(status);
    EXPECT_EQ(current.packed, QOR488CONFIG_VERSION);
    char text[16];
    current.toString(text);
    EXPECT_EQ(std::string(text), QOR488CONFIG_VERSION_TEXT);
    // A search limited to position 0 returns 0 only for a prefix, so the text must begin with
    // major.minor.update and may go on after it.
    EXPECT_EQ(std::string(text).rfind(std::to_string(QOR488CONFIG_VERSION_MAJOR) + "." +
                                          std::to_string(QOR488CONFIG_VERSION_MINOR) + "." +
                                          std::to_string(QOR488CONFIG_VERSION_UPDATE),
                                      0),
              0u);
}

TEST(VersionHeader, CCallsTheVersionFunctionsByTheirCNames) {
    uint32_t oldest = 0;
    int32_t compared = 0;
    // The newest wanted version comes before the oldest. With both set to the header's own version
    // the range is that single version, which must compare as 0.
    EXPECT_EQ(qor488configVersionsFromC(&oldest, QOR488CONFIG_VERSION, QOR488CONFIG_VERSION, &compared),
              QOR488CONFIG_VERSION);
    // Written as a literal, so that a change of the oldest version served shows up here.
    EXPECT_EQ(oldest, 0x0F000019u);
    EXPECT_EQ(compared, 0);
    // A range the library no longer serves.
    qor488configVersionsFromC(&oldest, QOR488CONFIG_VERSION_PACK(1, 0, 0, 0xC0, 0),
                              QOR488CONFIG_VERSION_PACK(1, 0, 0, 0xC0, 0), &compared);
    EXPECT_EQ(compared, QOR488CONFIG_PLATFORM_ERROR_VERSION_NEW);
}

}  // namespace
