// check [FILE]: what an administrator needs to know after editing
// gpib.ini by hand, read with the library's own engine, key tables and
// text forms.
#include "check/check_findings.h"
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "core/output.h"
#include "os/tool_os.h"

#include "store/gpib_ini_location.h"

#include <algorithm>
#include <cstdio>

namespace {

void print(bool json, const std::string& path, const Findings& findings) {
    if (json) {
        std::string list;
        for (const Finding& f : findings)
            list += std::string(list.empty() ? "" : ",\n  ") + "{\"line\": " + std::to_string(f.line) +
                    ", \"section\": " + jsonString(f.section) + ", \"key\": " + jsonString(f.key) +
                    ", \"problem\": " + jsonString(f.problem) + "}";
        std::printf("{\"schema\": %d, \"file\": %s, \"findings\": [%s]}\n", kJsonSchema, jsonString(path).c_str(),
                    list.c_str());
        return;
    }
    for (const Finding& f : findings) {
        std::string where = f.section.empty() ? "" : "[" + f.section + "]" + (f.key.empty() ? "" : " " + f.key) + ": ";
        std::string line = f.line > 0 ? std::to_string(f.line) + ":" : "";
        std::printf("%s:%s %s%s\n", path.c_str(), line.c_str(), where.c_str(), f.problem.c_str());
    }
    if (findings.empty())
        std::printf("%s: no findings\n", path.c_str());
    else
        std::printf("%zu finding%s\n", findings.size(), findings.size() == 1 ? "" : "s");
}

class Check final : public Command {
public:
    explicit Check(CLI::App& node) {
        node.add_option("FILE", file_, "the file to check (default: gpib.ini)")->type_name("");
    }

    Needs needs() const override { return Needs::Nothing; }

    int run(CommandContext& context) override {
        std::string path = file_;
        if (path.empty()) {
            char file[kMaxConfigPath + 1];
            if (!configurationFile(file)) return usageError("no application-data folder; give the FILE to check");
            path = file;
        }
        Findings findings;
        if (!osPathFacts(path).exists) return fail(kExitNoFile, "cannot read " + path + ": no such file");
        if (!checkPlacement(path, findings)) {
            print(context.global.json, path, findings);
            return kExitFindings;
        }
        std::string error;
        FILE* file = osOpenRegularFile(path, error);
        if (!file) return fail(kExitNoFile, "cannot read " + path + ": " + error);
        IniDocument* doc = iniCreate();
        int32_t result = doc ? iniLoadStream(doc, file) : IniResultNoMemory;
        if (result == IniResultRefusedEncoding) {
            findings.push_back({1, "", "", "UTF-16 or UTF-32 text: the library replaces such a file with its defaults"});
        } else if (result != 0) {
            iniFree(doc);
            std::fclose(file);
            return fail(kExitLibraryError, "cannot parse " + path + " (engine result " + std::to_string(result) + ")");
        } else {
            checkSections(doc, findings);
            std::rewind(file);
            checkLayout(file, doc, findings);
        }
        iniFree(doc);
        std::fclose(file);
        std::stable_sort(findings.begin(), findings.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        print(context.global.json, path, findings);
        return findings.empty() ? kExitOk : kExitFindings;
    }

private:
    std::string file_;
};

}  // namespace

void setupCheck(CommandRegistry& registry) {
    registry.add<Check>(registry.app(), "check", "find what the library would read differently than it looks");
}
