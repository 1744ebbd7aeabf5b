#include "core/expected_values.h"

#include "core/record_keys.h"

std::string changedSinceRead(const SectionKeys& keys, const void* record, const std::vector<std::string>& expected) {
    KeyTexts now = recordTexts(keys, record);
    std::string problems;
    for (const std::string& pair : expected) {
        size_t equals = pair.find('=');
        std::string name = pair.substr(0, equals);
        std::string was = equals == std::string::npos ? "" : pair.substr(equals + 1);
        std::string problem = "no key " + name + " in this kind of section";
        for (const auto& [key, text] : now) {
            if (!sameName(name, key.c_str())) continue;
            problem = text == was ? "" : key + " is " + (text.empty() ? "empty" : text) + ", not " +
                                             (was.empty() ? "empty" : was);
            break;
        }
        if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
    }
    return problems;
}
