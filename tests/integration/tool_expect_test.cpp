// set --expect: an edit made from an earlier reading is refused, under the
// same lock as its commit, when the section no longer holds what was read.
#include "helpers/tool_fixture.h"

#include <gtest/gtest.h>

namespace {

// Seeds one board and one device, runs edits whose expectations fail, then edits whose
// expectations hold, all against the same gpib.ini.
TEST_F(ToolTest, SetWithExpectCommitsOnlyOverWhatWasRead) {
    // BoardName is left out on purpose: the refusals below rely on it reading as None, which
    // differs from an empty value.
    ASSERT_EQ(tool({"set", "board", "2", "BoardType=0x5B", "PAD=3", "TMO=3sec"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "device", "4", "PAD=9"}).exitCode, 0);
    const std::string before = readFile(iniPath());
    // One mismatch is enough to refuse: in the second case PAD=3 holds, yet TMO and BoardName
    // still block PAD=5.
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } refused[] = {
        {{"set", "board", "2", "--expect", "PAD=4", "PAD=5"}, "[GPIB2] changed since it was read: PAD is 3, not 4"},
        {{"set", "board", "2", "--expect", "PAD=3", "--expect", "TMO=1sec", "--expect", "BoardName=x", "PAD=5"},
         "TMO is 3sec, not 1sec; BoardName is None, not x"},
        {{"set", "board", "2", "--expect", "pad=3", "--expect", "Colour=red", "PAD=5"},
         "no key Colour in this kind of section"},
        {{"set", "board", "2", "--expect", "URL=", "--expect", "BoardName=", "PAD=5"}, "BoardName is None, not empty"},
        {{"set", "device", "4", "--expect", "PAD=4", "PAD=5"}, "[DEV4] changed since it was read: PAD is 9, not 4"},
    };
    for (const Case& c : refused) {
        ToolRun r = tool(c.arguments);
        // A stale value and an unknown key both exit with 5.
        EXPECT_EQ(r.exitCode, 5) << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << r.output;
        EXPECT_TRUE(contains(r.output, "nothing was written")) << r.output;
    }
    // Comparing the whole file also catches a partial write or a change to another section.
    EXPECT_EQ(readFile(iniPath()), before);

    ToolRun board = tool({"set", "board", "2", "--expect", "PAD=3", "--expect", "tmo=3sec", "PAD=5"});
    EXPECT_EQ(board.exitCode, 0) << board.output;
    // DeviceName was never set above, yet expecting DEV4 for device 4 holds.
    ToolRun device = tool({"set", "device", "4", "--expect", "PAD=9", "--expect", "DeviceName=DEV4", "PAD=6"});
    EXPECT_EQ(device.exitCode, 0) << device.output;
    EXPECT_TRUE(contains(tool({"show", "board", "2"}).output, "  PAD                     5\n"));
    EXPECT_TRUE(contains(tool({"show", "device", "4"}).output, "  PAD         6\n"));
}

}  // namespace
