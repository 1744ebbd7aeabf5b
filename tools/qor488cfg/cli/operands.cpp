/*
 * Declares the shared operands and options on a command and ties each to a variable of the caller.
 * The parser fills those variables later, so they must outlive parsing. The checks work on the
 * typed text: an empty result accepts it, any other is the error message. decimalIn also rewrites
 * the text, which is why numberOperand attaches it as a transform, while the other operands use
 * plain checks.
 */
#include "cli/operands.h"

#include "records/section_names.h"

CLI::Validator decimalIn(unsigned long long low, unsigned long long high) {
    // The bounds are captured by value because the validator runs after this function has
    // returned.
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            std::string range = std::to_string(low) + " to " + std::to_string(high);
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return "\"" + text + "\" is not a decimal number (" + range + ")";
            // Strips leading zeros but keeps the last digit: "007" becomes "7", and for "000" the
            // search finds nothing, so the minimum is 2 and "0" remains.
            text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
            // The length is tested first: any 19-digit number fits in 64 bits, so stoull cannot
            // throw.
            if (text.size() > 19 || std::stoull(text) < low || std::stoull(text) > high)
                return text + " is out of range (" + range + ")";
            return "";
        },
        "");
}

namespace {

// The transform hands the stripped digits on to the conversion to long; a check would leave the
// typed text as it was.
void numberOperand(CLI::App& command, long& number, const char* what, unsigned last) {
    command.add_option("N", number, std::string(what) + " number (0-" + std::to_string(last) + ")")
        ->type_name("")
        ->required()
        ->transform(decimalIn(0, last));
}

}  // namespace

void boardOperand(CLI::App& command, long& board) { numberOperand(command, board, "board", kLastBoard); }

void deviceNumberOperand(CLI::App& command, long& device) {
    numberOperand(command, device, "device", kLastDeviceTemplate);
}

void deviceOperand(CLI::App& command, std::string& device) {
    CLI::Validator deviceNumber(
        [](std::string& text) -> std::string {
            // Text that is not all digits passes as a name. For digits the length test comes
            // before stoul, so a very long number is refused and cannot overflow.
            bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (digits && (text.size() > 2 || std::stoul(text) > kLastDeviceTemplate))
                return "device number " + text + " is not in 0 to " + std::to_string(kLastDeviceTemplate);
            return "";
        },
        "");
    command.add_option("DEVICE", device, "device number (0-" + std::to_string(kLastDeviceTemplate) + ") or DeviceName")
        ->type_name("")
        ->required()
        ->check(deviceNumber);
}

void keyOperand(CLI::App& command, std::string& key) {
    command.add_option("KEY", key, "the key, as in gpib.ini")->type_name("")->required();
}

void editsOperand(CLI::App& command, std::vector<std::string>& edits) {
    // A word without "=" is a slip of the command line, not a value refused.
    CLI::Validator keyEqualsValue(
        [](std::string& text) -> std::string {
            // Only the presence of "=" is tested, so "KEY=" passes here with an empty value.
            return text.find('=') == std::string::npos ? "\"" + text + "\" is no KEY=VALUE (write " + text + "=VALUE)"
                                                       : "";
        },
        "");
    command.add_option("KEY=VALUE", edits, "keys to change, as in gpib.ini")
        ->type_name("")
        ->required()
        ->check(keyEqualsValue);
}

void expectOption(CLI::App& command, std::vector<std::string>& expected) {
    command.add_option("--expect", expected, "refuse the edit unless the section holds KEY=VALUE now (repeatable)")
        ->type_name("KEY=VALUE");
}

void commitFlags(CLI::App& command, CommitOptions& options) {
    command.add_flag("--dry-run", options.dryRun, "print the change as a unified diff of gpib.ini; write nothing");
    command.add_flag("--force", options.force,
                     "commit even where gpib.ini holds lines a commit rewrites (qor488cfg check lists them)");
}

// Positional operands are filled in the order they are added, so SECTION comes before FILE on the
// command line.
void templateOperands(CLI::App& command, std::string& section, std::string& file) {
    command.add_option("SECTION", section, "the section's name in the file")->type_name("")->required();
    command.add_option("FILE", file, "the template file")->type_name("")->required();
}
