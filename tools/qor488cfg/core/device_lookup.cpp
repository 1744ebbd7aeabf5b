/*
 * Looks up a device template through the library and turns the status into an exit code, with a
 * message of its own for a template that is not there.
 */
#include "core/device_lookup.h"

#include "cli/errors.h"
#include "core/section_text.h"

namespace {

bool isNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool isAbsentTemplate(int32_t status) { return status == -1 || status == QOR488CONFIG_ERROR_GENERAL; }

int loadDevice(Library& library, const std::string& which, tDeviceConfig& record) {
    int32_t status = 0;
    bool number = isNumber(which);
    // Text of digits alone is taken as a number, so a template whose DeviceName is "12" is not
    // found by that name here.
    if (number)
        library.deviceById(static_cast<uint8_t>(std::stoi(which)), &record, &status);
    else
        library.deviceByName(which.c_str(), &record, &status);
    // Any other nonzero status falls through to reportStatus.
    if (isAbsentTemplate(status))
        return fail(kExitLibraryError,
                    number ? bracketed(SectionKind::Device, static_cast<unsigned>(std::stoi(which))) +
                                 " is absent or lacks a key the library needs"
                           : "no device template has DeviceName " + which,
                    status);
    return status == 0 ? kExitOk : reportStatus("device " + which, status);
}
