// check [FILE]: what an administrator needs to know after editing
// gpib.ini by hand, read with the library's own engine, key tables and
// text forms.
#include "check/check_findings.h"
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "core/output.h"
#include "os/tool_os.h"

#include "store/gpib_ini_instance.h"
#include "store/gpib_ini_location.h"
#include "core/output_writer.h"

#include <algorithm>
#include <cstdio>

namespace {

// The configuration lock, when the file checked is gpib.ini itself: held
// now is no fault of the file, but it is why commands wait.
struct LockNote {
    bool checked = false;
    std::string folder;
    LockHolder state;
};

std::string lockJson(const LockNote& lock) {
    if (!lock.checked) return "";
    return ", \"lock\": {\"held\": " + std::string(lock.state.held ? "true" : "false") +
           ", \"holder\": " + (lock.state.holder.empty() ? "null" : jsonString(lock.state.holder)) + "}";
}

// The note on a held lock.
std::string lockText(const std::string& path, const LockNote& lock) {
    std::string by = lock.state.holder.empty() ? "the system does not say by whom: " + osLockHolderHint(lock.folder)
                                               : "by " + lock.state.holder;
    return path + ": note: the configuration lock (" + osLockDescription(lock.folder) +
           ") is held now, " + by + "; commands wait for it up to their --timeout";
}

void print(bool json, const std::string& path, const Findings& findings, const LockNote& lock) {
    if (json) {
        std::string list;
        for (const Finding& f : findings)
            list += std::string(list.empty() ? "" : ",\n  ") + "{\"line\": " + std::to_string(f.line) +
                    ", \"section\": " + jsonString(f.section) + ", \"key\": " + jsonString(f.key) +
                    ", \"problem\": " + jsonString(f.problem) + "}";
        printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"file\": " + jsonString(path) +
                  ", \"findings\": [" + list + "]" + lockJson(lock) + "}");
        return;
    }
    for (const Finding& f : findings) printLine(findingText(path, f));
    if (lock.checked && lock.state.held) printLine(lockText(path, lock));
    if (findings.empty())
        printLine(path + ": no findings");
    else
        printLine(std::to_string(findings.size()) + " finding" + (findings.size() == 1 ? "" : "s"));
}

Finding tooLarge(const std::string& size) {
    return {0, "", "",
            "the file is " + size + " bytes, more than the " + std::to_string(kMaxGpibIniSize >> 20) +
                " MiB the library loads: the library refuses it and leaves it as it is, so drivers cannot start; "
                "it was not read further"};
}

// A stream has no size to look at first: it is copied into a private
// temporary, at most one byte past the limit, and checked from there.
FILE* copyOfStream(FILE* stream, bool& oversized) {
    FILE* copy = osPrivateTemporary();
    if (!copy) return nullptr;
    char chunk[65536];
    unsigned long long total = 0;
    for (size_t got; total <= kMaxGpibIniSize && (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0;) {
        total += got;
        if (std::fwrite(chunk, 1, got, copy) != got) {
            std::fclose(copy);
            return nullptr;
        }
    }
    oversized = total > kMaxGpibIniSize;
    if (std::ferror(stream) || std::fseek(copy, 0, SEEK_SET) != 0) {
        std::fclose(copy);
        return nullptr;
    }
    return copy;
}

class Check final : public Command {
public:
    explicit Check(CLI::App& node) {
        node.add_option("FILE", file_, "the file to check (default: gpib.ini; -: standard input)")->type_name("");
    }

    // The library and its lock are not used: run takes only the JSON setting from the context.
    Needs needs() const override { return Needs::Nothing; }

    int run(CommandContext& context) override {
        std::string path = file_;
        char configured[kMaxConfigPath + 1];
        bool haveConfigured = configurationFile(configured);
        if (path.empty()) {
            if (!haveConfigured) return usageError("no application-data folder; give the FILE to check");
            path = configured;
        }
        if (haveConfigured && path == configured) {
            lock_.checked = true;
            lock_.folder = osFolderOf(path);
            lock_.state = osConfigurationLockHolder(lock_.folder);
        }
        Findings findings;
        FILE* file = nullptr;
        // gpib.ini itself is read only as the regular file the library reads.
        bool stream = !file_.empty() && (file_ == "-" || osNamesStream(file_)) &&
                      !(haveConfigured && file_ == configured);
        std::string error;
        if (stream) {
            FILE* input = osOpenUserInput(path, stream, error);
            if (!input) return fail(kExitNoFile, "cannot read " + path + ": " + error);
            bool oversized = false;
            file = copyOfStream(input, oversized);
            std::fclose(input);
            if (!file) return fail(kExitNoFile, "cannot read " + path + ": a read failed, or no temporary file held it");
            if (oversized) {
                std::fclose(file);
                findings.push_back(tooLarge("more than " + std::to_string(kMaxGpibIniSize)));
                return report(context, path, findings);
            }
        } else {
            PathFacts facts = osPathFacts(path);
            if (!facts.exists) return fail(kExitNoFile, "cannot read " + path + ": no such file");
            if (facts.directory) return fail(kExitNoFile, "cannot check " + path + ": a folder, not a file");
            if (!checkPlacement(path, findings)) return report(context, path, findings);
            uint64_t size = 0;
            if (osFileSize(path, size) && size > kMaxGpibIniSize) {
                findings.push_back(tooLarge(std::to_string(size)));
                return report(context, path, findings);
            }
            file = osOpenRegularFile(path, error);
            if (!file) return fail(kExitNoFile, "cannot read " + path + ": " + error);
        }
        int32_t result = checkContents(file, findings);
        std::fclose(file);
        // Findings from a file read in part would pass the rest as sound.
        if (result == IniResultReadError) return fail(kExitNoFile, "cannot read " + path + ": a read failed");
        if (result != 0)
            return fail(kExitLibraryError, "cannot parse " + path + " (engine result " + std::to_string(result) + ")");
        return report(context, path, findings);
    }

private:
    static int32_t checkContents(FILE* file, Findings& findings) {
        IniDocument* doc = iniCreate();
        int32_t result = doc ? iniLoadStream(doc, file) : IniResultNoMemory;
        if (result == IniResultRefusedEncoding) {
            findings.push_back({1, "", "", "UTF-16 or UTF-32 text: the library replaces such a file with its defaults"});
            result = 0;
        } else if (result == 0) {
            checkSections(doc, findings);
            result = checkBlank(file, doc, findings);
            if (result == 0)
                result = std::fseek(file, 0, SEEK_SET) == 0 ? checkLayout(file, doc, findings) : IniResultReadError;
        }
        iniFree(doc);
        return result;
    }

    // Only a file without sections can be blank; no other reads it again.
    static int32_t checkBlank(FILE* file, IniDocument* doc, Findings& findings) {
        if (doc->sectionCount > 0) return 0;
        BlankFile blank = BlankFile::No;
        uint64_t size = 0;
        if (!blankStreamOf(file, &blank, &size)) return IniResultReadError;
        if (blank != BlankFile::No) findings.push_back(blankFileFinding(blank, size));
        return 0;
    }

    int report(CommandContext& context, const std::string& path, Findings& findings) const {
        std::stable_sort(findings.begin(), findings.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        print(context.global.json, path, findings, lock_);
        return findings.empty() ? kExitOk : kExitFindings;
    }

    std::string file_;
    LockNote lock_;
};

}  // namespace

void setupCheck(CommandRegistry& registry) {
    registry.add<Check>(registry.app(), "check", "find what the library would read differently than it looks");
}
