/*
 * Turns the text of a lab document into board and device records, or stops at the first fault with
 * a message that says where it lies. The parsed tree is checked at the top level, then its boards
 * are read before its devices. Each item starts from a default record, takes its keys as KEY=VALUE
 * edits and is then tried in a scratch section, so a value that would change in storage is refused
 * here. After a failure the output may hold the items read so far, so it counts only when the
 * result is true.
 */
#include "core/lab_document.h"

#include "core/json.h"
#include "core/record_readback.h"
#include "records/board_record.h"
#include "records/section_names.h"

#include <map>
#include <set>

namespace {

// Reads the tree, naming the place of a fault by its JSON path
// ("boards[1].working").
class DocumentReader {
public:
    explicit DocumentReader(std::string& error) : error_(error) {}

    bool read(const Json& root, LabDocument& document) {
        if (!root.is_object()) return fail("", "the document is not a JSON object");
        // Unknown members are looked for before the schema number, so a document with both faults
        // is reported for the member.
        if (!onlyMembers(root, {"schema", "boards", "devices"}, "", "the document")) return false;
        if (!root.contains("schema")) return fail("", "the document has no \"schema\"");
        const Json& schema = root["schema"];
        if (!schema.is_number_integer() || schema != kLabSchema)
            return fail("schema", schema.dump() + " is not known; this qor488cfg reads schema " +
                                      std::to_string(kLabSchema));
        // The && keeps the first fault: when a board fails, the devices are not read and cannot
        // overwrite the message.
        return items(root, "boards", document.hasBoards, document.boards, &DocumentReader::board) &&
               items(root, "devices", document.hasDevices, document.devices, &DocumentReader::device);
    }

private:
    // A part of the document ("boards"), when it has one: each item read.
    template <typename Item>
    bool items(const Json& root, const char* name, bool& has, std::vector<Item>& out,
               bool (DocumentReader::*readItem)(const Json&, const std::string&, Item&)) {
        // A missing part is no fault and leaves `has` as it was. An empty array sets `has` and
        // adds no items, so the two cases stay apart for the caller.
        if (!root.contains(name)) return true;
        has = true;
        const Json& list = root[name];
        if (!list.is_array()) return fail(name, std::string("\"") + name + "\" is not an array");
        for (size_t i = 0; i < list.size(); ++i) {
            // The item is added first and filled in place, so one that fails stays in the list
            // partly read. The second board gets the path "boards[1]", since the index counts from
            // 0.
            out.emplace_back();
            if (!(this->*readItem)(list[i], std::string(name) + "[" + std::to_string(i) + "]", out.back()))
                return false;
        }
        return true;
    }

    // Returns false in each case, so that a check can store its message and leave in one
    // statement.
    bool fail(const std::string& path, const std::string& why) {
        error_ = path.empty() ? why : path + ": " + why;
        return false;
    }

    bool onlyMembers(const Json& object, const std::set<std::string>& known, const std::string& path,
                     const std::string& where) {
        for (const auto& member : object.items())
            if (!known.count(member.key()))
                return fail(path, where + " has an unknown member \"" + member.key() + "\"");
        return true;
    }

    // Joins a path for messages: "boards[1]" and "working" give "boards[1].working", and an empty
    // path gives the name alone.
    static std::string member(const std::string& path, const std::string& name) {
        return path.empty() ? name : path + "." + name;
    }

    bool number(const Json& object, const char* name, long low, long high, const std::string& path,
                const std::string& where, long& out) {
        if (!object.contains(name)) return fail(path, where + " has no \"" + name + "\"");
        const Json& value = object[name];
        // The type is tested before the range, so 2.5 or "2" is refused without being compared.
        // Both limits are allowed values. A missing member is reported at the object's path, a bad
        // one at its own.
        bool whole = value.is_number_integer();
        if (!whole || value < low || value > high)
            return fail(member(path, name), where + ": \"" + name + "\" must be a whole number from " +
                                                std::to_string(low) + " to " + std::to_string(high));
        out = value.get<long>();
        return true;
    }

    // KEY: VALUE members as the edits `set` takes, onto the record.
    bool keys(const Json& item, const char* name, const std::string& path, const std::string& where,
              const SectionKeys& sectionKeys, void* record, size_t size) {
        std::string at = member(path, name);
        // A missing section is a fault too, which is what makes "working" and "keys" required. Its
        // message carries the item's path, as the member has none of its own.
        if (!item.contains(name) || !item[name].is_object())
            return fail(item.contains(name) ? at : path, where + " is not an object of keys");
        std::vector<std::string> edits;
        std::map<const void*, std::string> given;  // each key of the section, under the name first used
        for (const auto& key : item[name].items()) {
            const std::string& keyName = key.key();
            const Json& value = key.value();
            if (!value.is_string() && !value.is_number())
                return fail(member(at, keyName), where + ": " + keyName + " must be a string or a number");
            // The edit would end the key's name at the first '=' and take the rest for the value.
            if (keyName.find('=') != std::string::npos)
                return fail(member(at, keyName), where + ": \"" + keyName + "\" is no key name: a key holds no '='");
            // The address of the table entry stands for the key however its name is written. "PAD"
            // and "pad" find the same entry, so the one met second is refused; otherwise the later
            // edit would silently win. A name found in neither table is left for applyEdits to
            // refuse.
            const void* sectionKey = findField(sectionKeys, keyName);
            if (!sectionKey) sectionKey = findText(sectionKeys, keyName);
            auto first = sectionKey ? given.emplace(sectionKey, keyName).first : given.end();
            if (first != given.end() && first->second != keyName)
                return fail(member(at, keyName), where + ": \"" + keyName + "\" is the key \"" + first->second +
                                                     "\" again: gpib.ini's keys do not depend on case");
            // A number goes in as its JSON text, so 5 under PAD becomes "PAD=5" and meets the same
            // checks as a typed edit. A string value may itself hold '=', because the edit is
            // split at the first one.
            edits.push_back(keyName + "=" + (value.is_string() ? value.get<std::string>() : value.dump()));
        }
        std::string error;
        // The edits are applied all or none. The message from applyEdits names the key, so the
        // path stops at the section.
        if (!applyEdits(sectionKeys, edits, record, size, error)) return fail(at, where + ": " + error);
        return true;
    }

    // The item's number under `name`, once in the document, and its
    // members all known; `where` names it for later messages.
    bool numbered(const Json& item, const std::string& path, const char* name, long low, long high,
                  std::set<long>& seen, const std::set<std::string>& members, long& n, std::string& where) {
        std::string kind = std::string("a ") + name;
        if (!item.is_object()) return fail(path, kind + " is not an object");
        // The number is read before the other members are checked, so that later messages can say
        // "board 3" instead of "a board".
        if (!number(item, name, low, high, path, kind, n)) return false;
        where = std::string(name) + " " + std::to_string(n);
        if (!seen.insert(n).second) return fail(path, where + " appears twice");
        return onlyMembers(item, members, path, where);
    }

    bool board(const Json& item, const std::string& path, LabBoard& out) {
        long n;
        std::string where;
        if (!numbered(item, path, "board", 0, kLastBoard, seenBoards_, {"board", "working", "backup"}, n, where))
            return false;
        out.board = static_cast<uint8_t>(n);
        if (!record(item, "working", path, where + " working", out.board, out.working)) return false;
        // A missing backup and a null one mean the same. `backup` is then not filled in, so
        // hasBackup must be tested before it is used.
        out.hasBackup = item.contains("backup") && !item["backup"].is_null();
        return !out.hasBackup || record(item, "backup", path, where + " backup", out.board, out.backup);
    }

    // Keys the document leaves out take the defaults, so that the result
    // does not depend on what the station held before.
    bool record(const Json& item, const char* name, const std::string& path, const std::string& where, uint8_t n,
                tBoardConfig& out) {
        boardFullDefault(&out);
        // Set after the defaults, so that the document's number stands.
        out.boardIndex = n;
        if (!keys(item, name, path, where, boardSectionKeys(), &out, sizeof out)) return false;
        // The whole record is tried once its keys are in, because some faults lie between keys: a
        // network board type needs URL, which no single edit can tell.
        std::string problem = boardReadBackProblem(out);
        return problem.empty() || fail(member(path, name), where + ": " + problem);
    }

    bool device(const Json& item, const std::string& path, LabDevice& out) {
        long n;
        std::string where;
        if (!numbered(item, path, "device", 1, kLastDeviceTemplate, seenDevices_, {"device", "keys"}, n, where))
            return false;
        out.device = static_cast<uint8_t>(n);
        deviceDefault(&out.record, out.device);
        if (!keys(item, "keys", path, where, deviceSectionKeys(), &out.record, sizeof out.record)) return false;
        std::string problem = deviceReadBackProblem(out.device, out.record);
        return problem.empty() || fail(path, where + ": " + problem);
    }

    std::string& error_;
    // One set for each kind, so board 1 and device 1 may stand in the same document while a second
    // board 1 is refused.
    std::set<long> seenBoards_, seenDevices_;
};

}  // namespace

bool readLabDocument(const std::string& text, LabDocument& document, std::string& error) {
    Json root;
    // The tree is walked only after the text has parsed. The document is not cleared first: items
    // are appended and the `has` flags are only ever set, so the caller passes a fresh one.
    return readJson(text, root, error) && DocumentReader(error).read(root, document);
}
