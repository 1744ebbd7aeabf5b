#include "core/lab_document.h"

#include <set>

#include "core/json_reader.h"
#include "core/output.h"
#include "core/record_readback.h"
#include "records/board_record.h"

namespace {

using Kind = JsonValue::Kind;

bool isDecimal(const std::string& text) {
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos &&
           (text == "0" || text[0] != '0');
}

class DocumentReader {
public:
    explicit DocumentReader(std::string& error) : error_(error) {}

    bool read(const JsonValue& root, LabDocument& document) {
        if (root.kind != Kind::Object) return fail(root, "the document is not a JSON object");
        if (!onlyMembers(root, {"schema", "boards", "devices"}, "the document")) return false;
        const JsonValue* schema = root.member("schema");
        if (!schema) return fail(root, "the document has no \"schema\"");
        if (schema->kind != Kind::Number || schema->text != std::to_string(kLabSchema))
            return fail(*schema, "schema " + schema->text + " is not known; this qor488cfg reads schema " +
                                     std::to_string(kLabSchema));
        if (const JsonValue* boards = root.member("boards")) {
            document.hasBoards = true;
            if (!list(*boards, "boards")) return false;
            for (const JsonValue& item : boards->items) {
                document.boards.emplace_back();
                if (!board(item, document.boards.back())) return false;
            }
        }
        if (const JsonValue* devices = root.member("devices")) {
            document.hasDevices = true;
            if (!list(*devices, "devices")) return false;
            for (const JsonValue& item : devices->items) {
                document.devices.emplace_back();
                if (!device(item, document.devices.back())) return false;
            }
        }
        return true;
    }

private:
    bool fail(const JsonValue& at, const std::string& why) {
        error_ = "line " + std::to_string(at.line) + ": " + why;
        return false;
    }

    bool list(const JsonValue& value, const char* name) {
        return value.kind == Kind::Array || fail(value, std::string("\"") + name + "\" is not an array");
    }

    bool onlyMembers(const JsonValue& object, std::set<std::string> known, const std::string& where) {
        for (const auto& [name, value] : object.members)
            if (!known.count(name)) return fail(value, where + " has an unknown member \"" + name + "\"");
        return true;
    }

    bool number(const JsonValue& object, const char* name, long low, long high, const std::string& where, long& out) {
        const JsonValue* value = object.member(name);
        if (!value) return fail(object, where + " has no \"" + name + "\"");
        if (value->kind != Kind::Number || !isDecimal(value->text) || std::stol(value->text) < low ||
            std::stol(value->text) > high)
            return fail(*value, where + ": \"" + name + "\" must be a whole number from " + std::to_string(low) +
                                    " to " + std::to_string(high));
        out = std::stol(value->text);
        return true;
    }

    // KEY: VALUE members as the edits `set` takes, onto the record.
    bool keys(const JsonValue* object, const SectionKeys& sectionKeys, const std::string& where, void* record,
              size_t size) {
        if (!object || object->kind != Kind::Object)
            return fail(object ? *object : *current_, where + " is not an object of keys");
        std::vector<std::string> edits;
        for (const auto& [name, value] : object->members) {
            if (value.kind != Kind::String && value.kind != Kind::Number)
                return fail(value, where + ": " + name + " must be a string or a number");
            edits.push_back(name + "=" + value.text);
        }
        std::string error;
        if (!applyEdits(sectionKeys, edits, record, size, error)) return fail(*object, where + ": " + error);
        return true;
    }

    // The item's number under `name`, once in the document, and its
    // members all known; `where` names it for later messages.
    bool numbered(const JsonValue& item, const char* name, long high, std::set<long>& seen,
                  std::set<std::string> members, long& n, std::string& where) {
        current_ = &item;
        std::string kind = std::string("a ") + name;
        if (item.kind != Kind::Object) return fail(item, kind + " is not an object");
        if (!number(item, name, name[0] == 'b' ? 0 : 1, high, kind, n)) return false;
        where = std::string(name) + " " + std::to_string(n);
        if (!seen.insert(n).second) return fail(item, where + " appears twice");
        return onlyMembers(item, members, where);
    }

    bool board(const JsonValue& item, LabBoard& out) {
        long n;
        std::string where;
        if (!numbered(item, "board", 99, seenBoards_, {"board", "working", "backup"}, n, where)) return false;
        out.board = static_cast<uint8_t>(n);
        if (!record(item.member("working"), where + " working", out.board, out.working)) return false;
        const JsonValue* backup = item.member("backup");
        out.hasBackup = backup && backup->kind != Kind::Null;
        return !out.hasBackup || record(backup, where + " backup", out.board, out.backup);
    }

    // Keys the document leaves out take the defaults, so that the result
    // does not depend on what the station held before.
    bool record(const JsonValue* object, const std::string& where, uint8_t n, tBoardConfig& out) {
        boardFullDefault(&out);
        out.boardIndex = n;
        if (!keys(object, boardSectionKeys(), where, &out, sizeof out)) return false;
        std::string problem = boardReadBackProblem(out);
        return problem.empty() || fail(*object, where + ": " + problem);
    }

    bool device(const JsonValue& item, LabDevice& out) {
        long n;
        std::string where;
        if (!numbered(item, "device", 32, seenDevices_, {"device", "keys"}, n, where)) return false;
        out.device = static_cast<uint8_t>(n);
        deviceDefault(&out.record, out.device);
        if (!keys(item.member("keys"), deviceSectionKeys(), where, &out.record, sizeof out.record)) return false;
        std::string problem = deviceReadBackProblem(out.device, out.record);
        return problem.empty() || fail(item, where + ": " + problem);
    }

    std::string& error_;
    const JsonValue* current_ = nullptr;
    std::set<long> seenBoards_, seenDevices_;
};

}  // namespace

bool readLabDocument(const std::string& text, LabDocument& document, std::string& error) {
    JsonValue root;
    return readJson(text, root, error) && DocumentReader(error).read(root, document);
}
