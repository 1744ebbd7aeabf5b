// Device templates and board templates.
#include "commands.h"

#include <cstdio>
#include <cstring>

namespace {

// Both device lookups reply through this. The buffer is fixed, so snprintf cuts text longer than
// 127 characters.
std::string deviceText(const tDeviceConfig& d) {
    char text[128];
    std::snprintf(text, sizeof text, "idx=%u connect=%u pad=%u tmo=%u name=%s", d.deviceIndex, d.connectBoard, d.pad,
                  d.tmo, d.deviceName);
    return text;
}

// "-" stands for no path: the configuration file itself.
const char* pathOrNull(const std::string& given) { return given == "-" ? nullptr : given.c_str(); }

// devname NAME
void deviceByName(const Args& a) {
    int32_t status = 0;
    tDeviceConfig d;
    // Zeroed because the reply prints the device whatever the status, even if a failed lookup
    // writes nothing.
    std::memset(&d, 0, sizeof d);
    EXPORT(qor488config_GetDeviceTemplateByName)(a.arg(1).c_str(), &d, &status);
    emit(withStatus("devname", status, deviceText(d)));
}

// devid N
void deviceById(const Args& a) {
    int32_t status = 0;
    tDeviceConfig d;
    std::memset(&d, 0, sizeof d);
    // The cast keeps the low eight bits, so 256 would ask for device 0.
    EXPORT(qor488config_GetDeviceTemplateById)(static_cast<uint8_t>(a.num(1)), &d, &status);
    emit(withStatus("devid", status, deviceText(d)));
}

// setdev N PAD NAME
void setDevice(const Args& a) {
    int32_t status = 0;
    tDeviceConfig d;
    std::memset(&d, 0, sizeof d);
    d.eot = 1;
    d.tmo = 13;
    // The pad is not checked here: 40 goes on to the library, so a test can see it refused.
    d.pad = static_cast<uint8_t>(a.num(2));
    std::snprintf(d.deviceName, sizeof d.deviceName, "%s", a.arg(3).c_str());
    EXPORT(qor488config_SetDeviceTemplate)(static_cast<uint8_t>(a.num(1)), &d, &status);
    emit(withStatus("setdev", status));
}

// gettemplate SECTION PATH|-
void getTemplate(const Args& a) {
    int32_t status = 0;
    tBoardConfig b;
    std::memset(&b, 0, sizeof b);
    // A named string, since pathOrNull returns a pointer into it that must last through the call.
    const std::string path = a.arg(2);
    EXPORT(qor488config_GetBoardTemplate)(a.arg(1).c_str(), &b, pathOrNull(path), &status);
    emit(withStatus("gettemplate", status, boardText(b)));
}

// settemplate SECTION PATH|- PAD
void setTemplate(const Args& a) {
    int32_t status = 0, ignored = 0;
    tBoardConfig b;
    std::memset(&b, 0, sizeof b);
    const std::string path = a.arg(2);
    // Loads first so that the save changes only the pad. The save is tried even if this load
    // fails, as for a section that does not exist yet.
    EXPORT(qor488config_GetBoardTemplate)(a.arg(1).c_str(), &b, pathOrNull(path), &ignored);
    b.pad = static_cast<uint8_t>(a.num(3));
    EXPORT(qor488config_SetBoardTemplate)(a.arg(1).c_str(), &b, pathOrNull(path), &status);
    emit(withStatus("settemplate", status));
}

// templates SECTION PATH TIMES: template saves, pad 1 to 30 by turns
void templateSaves(const Args& a) {
    int32_t status = 0;
    tBoardConfig b;
    std::memset(&b, 0, sizeof b);
    // The starting values come from GPIB0 in the same file, whatever SECTION the loop writes.
    EXPORT(qor488config_GetBoardTemplate)("GPIB0", &b, a.arg(2).c_str(), &status);
    long failures = 0;
    for (long i = 0; i < a.num(3); ++i) {
        // i = 0 gives 1, 29 gives 30 and 30 gives 1 again, so consecutive saves differ.
        b.pad = static_cast<uint8_t>(1 + i % 30);
        // Cleared each round so that an earlier error is not counted again.
        status = 0;
        EXPORT(qor488config_SetBoardTemplate)(a.arg(1).c_str(), &b, a.arg(2).c_str(), &status);
        if (status != 0) ++failures;
    }
    emit("templates failures=" + std::to_string(failures));
}

}  // namespace

const std::vector<ClientCommand> templateCommands = {
    {"devname", deviceByName},    {"devid", deviceById},          {"setdev", setDevice},
    {"gettemplate", getTemplate}, {"settemplate", setTemplate},   {"templates", templateSaves},
};
