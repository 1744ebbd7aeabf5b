// Writes the gpib.ini(5) manual page from key_table.json, the records' key
// tables as the build writes them, so that every key, value form, range and
// default on the page is the library's own.
// The tool's page takes the file's paths from here too: --paths copies a
// help2man include file with @FOLDER@, @FILE@, @LOCK_FILE@, @APP_DATA@ and
// @SUBFOLDERS@ filled in.
// Usage: gpib_ini_man KEY_TABLE_JSON VERSION DATE OUTPUT
//        gpib_ini_man --paths INCLUDE_FILE OUTPUT
#include <nlohmann/json.hpp>

#include "platform/app_data.h"
#include "platform/lock_file_name.h"
#include "store/gpib_ini_instance.h"
#include "store/gpib_ini_location.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using nlohmann::json;

namespace {

// Text for roff: a backslash or a leading dot or quote would be markup.
std::string roff(const std::string& text) {
    // Each character is mapped on its own: a\b-c becomes a\eb\-c. \e prints a backslash and \- a
    // plain minus, where a bare hyphen may be set as a typographic one that no longer matches when
    // copied.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // \& has no width but keeps the dot or quote from starting a request. Only the start of the
    // text is looked at, so the text has to be a single line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// A name in the configuration folder as Linux has it (separator '/') or as
// Windows does ('\\' below %PROGRAMDATA%), for roff.
std::string configurationPath(const std::string& base, char separator, const std::string& name) {
    // An empty base gives a path that starts with the separator, which callers cut off with
    // substr(1); an empty name gives the folder without a separator at its end. Escaping comes
    // last, over the joined path, so that Windows separators become \e too.
    std::string path = base;
    for (const char* folder : kConfigurationFolderNames) path += separator + std::string(folder);
    return roff(name.empty() ? path : path + separator + name);
}

std::string linuxPath(const std::string& name = "") { return configurationPath(kPosixAppDataFolder, '/', name); }

std::string lockFileName() { return std::string(kLockFilePrefix) + kConfigurationLockName + kLockFileSuffix; }

// The help2man include file `in` with the paths filled in, as `out`.
int writePaths(const char* in, const char* out) {
    std::ifstream source(in, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    // A failed open sets the fail bit without the end-of-file bit and is caught here. The buffer
    // iterators above leave the stream's state alone, so an opened file is still good() after it
    // was read to its end.
    if (!source.good() && !source.eof()) {
        std::fprintf(stderr, "%s: could not read\n", in);
        return 1;
    }
    // The values are already escaped for roff and go in as they are. The last two are the halves
    // of @FOLDER@: the base, and the folders below it without their leading slash.
    const std::pair<const char*, std::string> fills[] = {
        {"@FOLDER@", linuxPath()},
        {"@FILE@", linuxPath(kConfigurationFileName)},
        {"@LOCK_FILE@", linuxPath(lockFileName())},
        {"@APP_DATA@", roff(kPosixAppDataFolder)},
        {"@SUBFOLDERS@", configurationPath("", '/', "").substr(1)},
    };
    // The search goes on behind the inserted value, so a value that held its own mark could not
    // loop forever. A mark the text lacks is passed over in silence.
    for (const auto& [mark, value] : fills)
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, std::strlen(mark), value);
    std::ofstream file(out, std::ios::binary);
    file << text;
    // Output is buffered, so a full disk may show only at the flush; a failed open shows here as
    // well, since the stream has stayed failed.
    if (!file.flush()) {
        std::fprintf(stderr, "%s: could not write\n", out);
        return 1;
    }
    return 0;
}

// The value texts a key takes: all of them when they are few, else the
// first and the last, with a first value that stands apart (None before
// 96 to 126) named on its own.
std::string valueForms(const json& field) {
    // Each entry of values is a pair: the number at 0, the text for the page at 1.
    const json& values = field["values"];
    auto text = [&](size_t i) { return values[i][1].get<std::string>(); };
    if (values.size() <= 20) {
        std::string list;
        for (size_t i = 0; i < values.size(); ++i) list += (list.empty() ? "" : ", ") + text(i);
        return list;
    }
    // Only the step from the first number to the second is tested; the rest are taken to run on
    // without a gap. Numbers 0, 96, 97 and so on give "first, or second to last", since 96 is not
    // 0 + 1. Having more than 20 values makes index 1 valid.
    if (values[1][0].get<int>() != values[0][0].get<int>() + 1)
        return text(0) + ", or " + text(1) + " to " + text(values.size() - 1);
    return text(0) + " to " + text(values.size() - 1);
}

// .TP takes the next line, the key in bold, as the tag of the paragraph. The branches below leave
// their sentence open, because the default ends it.
void keyEntry(std::ostream& out, const json& field) {
    out << ".TP\n.B " << roff(field["key"]) << "\n";
    if (field["type"] == "text") {
        out << "Text of at most " << field["limit"].get<int>() << " characters";
        if (field.value("required_for_network", false))
            out << "; a network board without it reads as absent";
        else if (field.value("network_only", false))
            out << "; read only for network board types";
    } else if (field.contains("values")) {
        out << roff(valueForms(field));
    } else {
        // Bounds are read as 64-bit so that one above the range of int still prints right.
        out << "A number written as " << roff(field["text_example"]) << ", " << field["range"][0].get<uint64_t>()
            << " to " << field["range"][1].get<uint64_t>();
    }
    // An empty default is written as a word, as the sentence would otherwise end in nothing.
    std::string fallback = field["default_text"];
    out << ". Default: " << (fallback.empty() ? "empty" : roff(fallback)) << ".\n";
}

// The outer loop sets the order. A field without a key, or whose key is not in key_order, gets no
// entry.
void keyList(std::ostream& out, const json& record) {
    // In the order the writer puts them.
    for (const json& key : record["key_order"])
        for (const json& field : record["fields"])
            if (field.value("key", "") == key) keyEntry(out, field);
}

std::string hexByte(int value) {
    char text[8];
    // Two digits at least: 5 gives 0x05 and 255 gives 0xFF.
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

}  // namespace

// Returns 2 for wrong arguments, 1 for a file that could not be read or written, and 0 when the
// output is complete.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--paths") == 0) return writePaths(argv[2], argv[3]);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s KEY_TABLE_JSON VERSION DATE OUTPUT\n       %s --paths INCLUDE_FILE OUTPUT\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    // With exceptions off, bad JSON comes back as a discarded value; a file that did not open
    // reads as empty and ends the same way.
    json table = json::parse(in, nullptr, false);
    if (table.is_discarded() || !table.contains("records")) {
        std::fprintf(stderr, "%s: not a key table\n", argv[1]);
        return 1;
    }
    // The members read from here on must exist with these types: a missing number would be null,
    // and its conversion throws.
    const int lastBoard = table["last_board"], lastDevice = table["last_device_template"];
    std::string network;
    for (const json& type : table["network_board_types"])
        network += (network.empty() ? "" : " or ") + hexByte(type.get<int>());
    // The page is put together in memory, so an exception on the way leaves an existing output
    // file untouched.
    std::ostringstream out;
    // VERSION and DATE go in unescaped, inside quoted arguments, so they must hold no quote or
    // backslash. The literals are roff already, and each request has to begin a line, hence the
    // line ends around them. The shift by 20 turns bytes into whole MiB and drops any remainder.
    out << ".TH GPIB.INI 5 \"" << argv[3] << "\" \"qor488config " << argv[2] << "\" \"File Formats\"\n"
        << ".SH NAME\ngpib.ini \\- the GPIB configuration of the Qor\\-488.2 driver stack\n"
        << ".SH SYNOPSIS\n" << linuxPath(kConfigurationFileName) << "\n"
        << ".SH DESCRIPTION\n"
        << "Every driver component reads its boards and device templates from this one text file, through the "
           "configuration library, which also writes it: each change is a commit that replaces the whole file.\n"
        << ".PP\nThe file is made of sections, a header line\n.RB [ NAME ]\nfollowed by\n.IB KEY = VALUE\n"
           "lines. Names and keys are compared without regard to case; blanks around them are ignored. Lines that "
           "begin with\n.B ;\nare comments.\n"
        << ".B Comments are not kept:\nthe library's document holds none, so the next commit writes the file "
           "without them.\nA header without its closing bracket, a key given twice, keys before the first header "
           "and lines of no known form are merged, dropped or joined by the parser without a word;\n"
        << ".BR qor488cfg (1)\n.B check\nnames each with its line, and the tool's commits refuse such a file unless "
           "given\n.BR \\-\\-force .\n"
        << ".PP\n.B Every line ends in CR LF,\non every system, Linux included: the library writes them so, and reads "
           "CR LF, LF or CR alone. Text tools that look at the end of a line see the CR: "
           "\\fBsed \\(aqs/=1$/=2/\\(aq\\fR matches nothing; match \\fB\\er$\\fR, or change values with\n"
           ".BR qor488cfg (1).\n"
        << ".PP\nThe library loads a file of at most " << (kMaxGpibIniSize >> 20)
        << " MiB; a larger one is refused and left as it is.\n"
        << ".SH SECTIONS\n.TP\n.BI [GPIB n ]\nBoard\n.I n\n(0 to " << lastBoard
        << "). A section that lacks one of the keys below (other than the optional ones) reads as absent. "
           "BoardType 0xFF is no board.\n"
        << ".TP\n.BI [BACKUPGPIB n ]\nThe saved copy of board\n.IR n ,\nwith the same keys; "
           "\\fBqor488cfg restore board\\fR \\fIn\\fR copies it back.\n"
        << ".TP\n.BI [DEV n ]\nDevice template\n.I n\n(1 to " << lastDevice << ").\n"
        << ".SH BOARD KEYS\nA network board (BoardType or CompatibleType " << network
        << ") is read only with its URL.\n";
    // Every entry ends its own line, so the heading that follows starts a new one.
    keyList(out, table["records"]["board"]);
    out << ".SH DEVICE KEYS\n";
    keyList(out, table["records"]["device"]);
    out << ".SH FILES\n.TP\n.I " << linuxPath(kConfigurationFileName) << "\nThe configuration (Windows: "
        << configurationPath("%PROGRAMDATA%", '\\', kConfigurationFileName) << ").\n"
        << ".TP\n.I " << linuxPath(lockFileName()) << "\n"
           "The file of the machine\\-wide lock every reader and writer takes (mode 0666).\n"
        << ".TP\n.I " << linuxPath("ini$$N.TMP") << "\nA commit's temporary, moved over "
        << kConfigurationFileName << " when it is complete.\n"
        << ".SH ENVIRONMENT\n.TP\n.B PROGRAMDATA\nWhen set, the folder that holds "
        << configurationPath("", '/', "").substr(1) << " in place of " << kPosixAppDataFolder << ".\n"
        << ".SH SEE ALSO\n.BR qor488cfg (1)\n";
    // Binary mode keeps the line ends as LF on Windows too.
    std::ofstream file(argv[4], std::ios::binary);
    file << out.str();
    if (!file.flush()) {
        std::fprintf(stderr, "%s: could not write\n", argv[4]);
        return 1;
    }
    return 0;
}
