// The tool's open of gpib.ini, which every command that reads the file
// directly goes through.
#include "helpers/temp_folder.h"
#include "os/tool_os.h"
#include "store/gpib_ini_instance.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

// The limit is taken from the opened file itself, so that a larger file
// moved over the name after a look at its size is never read in.
TEST(ToolOpenRegularFile, OpensAFileALoadAcceptsAndRefusesALargerOne) {
    TempFolder folder;
    const std::string path = folder.file("gpib.ini");
    struct Case {
        uint64_t size;
        bool opens;
    } cases[] = {{0, true}, {kMaxGpibIniSize, true}, {kMaxGpibIniSize + 1, false}};
    for (const Case& c : cases) {
        writeFile(path, "");
        fs::resize_file(path, c.size);  // sparse: nothing is written
        std::string error;
        FILE* file = osOpenRegularFile(path, error);
        EXPECT_EQ(file != nullptr, c.opens) << c.size << ": " << error;
        if (file) std::fclose(file);
        if (!c.opens)
            EXPECT_EQ(error, "more than the " + std::to_string(kMaxGpibIniSize >> 20) + " MiB a load accepts");
    }
}
