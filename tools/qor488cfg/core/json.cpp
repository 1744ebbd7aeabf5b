#include "core/json.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr size_t kDeepestNesting = 64;

// Builds the tree in one pass, checking what the parser itself accepts;
// it names the place of a fault by its JSON path, or the parser's by
// line. Each member is appended once its name is known to be new, in
// constant time: the ordered map's own insert searches the object, which
// made a document of many members take minutes.
class Builder : public nlohmann::json_sax<Json> {
public:
    explicit Builder(const std::string& text) : text_(text) {}

    std::string error;
    Json root;

    bool null() override { return put(Json()); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
    bool binary(binary_t& v) override { return put(Json::binary(v)); }

    bool string(string_t& text) override {
        return put(Json(text)) && (text.find('\0') == std::string::npos || fail("a NUL byte cannot be stored in gpib.ini"));
    }

    bool start_object(std::size_t) override { return open(Json::object(), false); }
    bool start_array(std::size_t) override { return open(Json::array(), true); }

    bool key(string_t& name) override {
        levels_.back().key = name;
        return levels_.back().keys.insert(name).second || fail("member \"" + name + "\" appears twice");
    }

    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& problem) override {
        // The parser's text: "[json.exception...] parse error at line L, column C: WHY".
        std::string why = problem.what();
        size_t at = why.find(": ", why.find("column"));
        size_t end = std::min(position > 0 ? position - 1 : 0, text_.size());
        long line = 1 + std::count(text_.begin(), text_.begin() + static_cast<long>(end), '\n');
        if (error.empty()) error = "line " + std::to_string(line) + ": " + (at == std::string::npos ? why : why.substr(at + 2));
        return false;
    }

private:
    struct Level {
        bool array = false;
        long index = -1;
        std::string key;
        std::unordered_set<std::string> keys;
        // Stays in place while the level is open: its parent gains no
        // other member until it closes.
        Json* container = nullptr;
    };

    // The value placed in the open array or object, or as the root; where
    // it now lives.
    Json* add(Json value) {
        if (levels_.empty()) {
            root = std::move(value);
            return &root;
        }
        Level& level = levels_.back();
        if (level.array) {
            ++level.index;
            Json::array_t& items = level.container->get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        Json::object_t::Container& members = level.container->get_ref<Json::object_t&>();
        members.emplace_back(level.key, std::move(value));
        return &members.back().second;
    }

    bool put(Json value) {
        add(std::move(value));
        return true;
    }

    bool open(Json value, bool array) {
        Json* container = add(std::move(value));
        levels_.emplace_back();
        levels_.back().array = array;
        levels_.back().container = container;
        return levels_.size() <= kDeepestNesting || fail("nested too deeply");
    }

    bool close() {
        levels_.pop_back();
        return true;
    }

    std::string path() const {
        std::string path;
        for (const Level& level : levels_) {
            if (level.array && level.index >= 0) path += "[" + std::to_string(level.index) + "]";
            if (!level.array && !level.key.empty()) path += (path.empty() ? "" : ".") + level.key;
        }
        return path.empty() ? "the document" : path;
    }

    bool fail(const std::string& why) {
        if (error.empty()) error = path() + ": " + why;
        return false;
    }

    const std::string& text_;
    std::vector<Level> levels_;
};

}  // namespace

std::string jsonString(const std::string& text) {
    std::string json = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    // DEL and the C1 controls (U+0080 to U+009F) are valid in a JSON string,
    // but a terminal obeys them: written as \u00XX they read back the same.
    std::string out;
    out.reserve(json.size());
    for (size_t at = 0; at < json.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(json[at]);
        unsigned char next = at + 1 < json.size() ? static_cast<unsigned char>(json[at + 1]) : 0;
        if (c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c == 0x7F ? 0x7Fu : static_cast<unsigned>(next));
            out += escaped;
            if (c == 0xC2) ++at;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool readJson(const std::string& text, Json& root, std::string& error) {
    Builder builder(text);
    if (!Json::sax_parse(text, &builder) || !builder.error.empty()) {
        error = builder.error.empty() ? "not a JSON document" : builder.error;
        return false;
    }
    root = std::move(builder.root);
    return true;
}
