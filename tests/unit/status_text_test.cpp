// Every status constant that the headers define has a text of its own; the
// constants are read from the headers, so a new code without a text fails.
#include "qor488config_status.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Status constants: #define QOR488CONFIG_<status name> value, where the
// status names are SUCCESS and those of errors and warnings.
std::map<std::string, long> definedStatusCodes(const std::string& header) {
    static const std::regex define(
        R"(#define\s+(QOR488CONFIG_(SUCCESS|(\w+_)?(ERROR|WARNING)_\w+))\s+\(?\s*(-?\d+)\s*\)?)");
    std::map<std::string, long> codes;
    for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it)
        codes[(*it)[1]] = std::stol((*it)[5]);
    return codes;
}

// The internal names of the same codes: constexpr int32_t kName = value;
// where value is a number or a public constant.
std::set<long> internalStatusCodes(const std::string& source, const std::map<std::string, long>& publicCodes) {
    static const std::regex constant(R"(constexpr\s+int32_t\s+k\w+\s*=\s*([\w-]+)\s*;)");
    std::set<long> codes;
    for (std::sregex_iterator it(source.begin(), source.end(), constant), end; it != end; ++it) {
        std::string value = (*it)[1];
        auto named = publicCodes.find(value);
        if (named != publicCodes.end()) {
            codes.insert(named->second);
        } else {
            EXPECT_TRUE(std::regex_match(value, std::regex("-?\\d+"))) << "unresolved status constant " << value;
            codes.insert(std::stol(value));
        }
    }
    return codes;
}

bool hasText(long code) {
    return std::strncmp(qor488config_StatusText(static_cast<int32_t>(code)), "unknown", 7) != 0;
}

TEST(StatusText, EveryStatusConstantOfTheHeadersHasAText) {
    std::map<std::string, long> codes = definedStatusCodes(readSource("include/qor488config.h"));
    std::map<std::string, long> notify = definedStatusCodes(readSource("include/qor488config_status.h"));
    codes.insert(notify.begin(), notify.end());
    // The library's, the platform's and the change worker's codes.
    for (const char* expected : {"QOR488CONFIG_ERROR_NOT_LOCKED", "QOR488CONFIG_PLATFORM_ERROR_TIMEOUT",
                                 "QOR488CONFIG_PLATFORM_WARNING_ABANDONED", "QOR488CONFIG_NOTIFY_ERROR_OS_FAULT"})
        EXPECT_EQ(codes.count(expected), 1u) << expected << " not found: the header parse is broken";
    std::set<std::string> texts;
    for (const auto& [name, code] : codes) {
        EXPECT_TRUE(hasText(code)) << name << " (" << code << ") has no text";
        EXPECT_TRUE(texts.insert(qor488config_StatusText(static_cast<int32_t>(code))).second)
            << name << " shares its text with another code";
    }
}

TEST(StatusText, EveryInternalStatusConstantHasAText) {
    std::map<std::string, long> codes = definedStatusCodes(readSource("include/qor488config.h"));
    std::map<std::string, long> notify = definedStatusCodes(readSource("include/qor488config_status.h"));
    codes.insert(notify.begin(), notify.end());
    for (const char* file : {"source/platform/plat_status.h", "source/notify/directory_monitor.h"}) {
        std::set<long> internal = internalStatusCodes(readSource(file), codes);
        EXPECT_FALSE(internal.empty()) << file;
        for (long code : internal) EXPECT_TRUE(hasText(code)) << file << ": " << code << " has no text";
    }
}

TEST(StatusText, UnknownCodesAreNamedWithTheirNumber) {
    const struct {
        int32_t status;
        const char* text;
    } cases[] = {
        {12345, "unknown status 12345"},
        {-4, "unknown status -4"},
        {INT32_MIN, "unknown status -2147483648"},
        {INT32_MAX, "unknown status 2147483647"},
    };
    for (const auto& c : cases) EXPECT_STREQ(qor488config_StatusText(c.status), c.text);
    EXPECT_STREQ(qor488config_StatusText(QOR488CONFIG_ERROR_NOT_LOCKED), "the configuration lock is not held");
}

TEST(StatusText, ThreadsKeepTheirOwnTextOfAnUnknownCode) {
    const char* mine = qor488config_StatusText(111);
    std::string theirs;
    std::thread other([&] {
        const char* text = qor488config_StatusText(222);
        theirs = text;
        // Its next unknown code reuses its own buffer, not this thread's.
        EXPECT_STREQ(qor488config_StatusText(333), "unknown status 333");
    });
    other.join();
    EXPECT_EQ(theirs, "unknown status 222");
    EXPECT_STREQ(mine, "unknown status 111");
}

}  // namespace
