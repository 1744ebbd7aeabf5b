#include "core/json.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

constexpr size_t kDeepestNesting = 64;

// A first pass over the text for what the parser itself accepts; it
// names the place of a fault by its JSON path, or the parser's by line.
class Checker : public nlohmann::json_sax<Json> {
public:
    explicit Checker(const std::string& text) : text_(text) {}

    std::string error;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }

    bool string(string_t& text) override {
        return value() && (text.find('\0') == std::string::npos || fail("a NUL byte cannot be stored in gpib.ini"));
    }

    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }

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
        std::set<std::string> keys;
    };

    bool value() {
        if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
        return true;
    }

    bool open(bool array) {
        value();
        levels_.emplace_back();
        levels_.back().array = array;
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
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool readJson(const std::string& text, Json& root, std::string& error) {
    Checker checker(text);
    if (!Json::sax_parse(text, &checker) || !checker.error.empty()) {
        error = checker.error.empty() ? "not a JSON document" : checker.error;
        return false;
    }
    root = Json::parse(text);
    return true;
}
