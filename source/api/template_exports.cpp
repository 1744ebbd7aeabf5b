// Device templates on the store's document; board templates on private
// documents loaded from (and written back at once to) a caller's file.
#include "api/call_frame.h"
#include "platform/plat_log.h"
#include "records/board_section.h"
#include "records/device_section.h"
#include "records/section_fields.h"
#include "records/section_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kFailed = QOR488CONFIG_ERROR_WRITE;
constexpr int32_t kNullPointer = QOR488CONFIG_ERROR_NULL_POINTER;

// An upper-case copy (a to z only) that owns its memory.
class UpperCaseCopy {
public:
    // The loop runs to i == length so that the terminator is copied too: "dev1" becomes "DEV1"
    // whatever the locale. If malloc fails, text_ stays null, so callers must test get() before
    // using it.
    explicit UpperCaseCopy(const char* text) {
        size_t length = std::strlen(text);
        text_ = static_cast<char*>(std::malloc(length + 1));
        if (!text_) return;
        for (size_t i = 0; i <= length; ++i)
            text_[i] = (text[i] >= 'a' && text[i] <= 'z') ? static_cast<char>(text[i] - 32) : text[i];
    }
    ~UpperCaseCopy() { std::free(text_); }
    // Two copies would free the same memory.
    UpperCaseCopy(const UpperCaseCopy&) = delete;
    UpperCaseCopy& operator=(const UpperCaseCopy&) = delete;
    const char* get() const { return text_; }

private:
    char* text_;
};

// Runs a template body; lack of memory is a failed template operation.
template <typename Body>
void runTemplate(int32_t* status, Body body, const char* exportName = __builtin_FUNCTION()) {
    // std::bad_alloc has to be caught inside the frame's body; left to the frame's own catch-all
    // it would come out as QOR488CONFIG_ERROR_GENERAL instead of kFailed.
    runInCallFrame(status, [&] {
        try {
            body();
        } catch (const std::bad_alloc&) {
            platMergeStatus(status, kFailed);
        }
    }, exportName);
}

// Only logs; the caller still has to set the failing status. A null path is printed as "(null)",
// since %s must not be given a null pointer.
void logRefusal(const char* operation, const char* path, const char* why) {
    platLogEvent("template", operation, 10, "", "%s: %s; nothing was read or written\n", path ? path : "(null)", why);
}

// A template file is any file but the library's own: gpib.ini is named by
// a null path, and then written as a commit is (the caller holds the
// lock); under another name it would be written as any file. The lock's
// file is no configuration at all.
struct PrivateInstance {
    // Starts as a failure, so that a refused path, which returns before any load, makes loaded()
    // false.
    int32_t status = -1;
    GpibIniInstance* instance = nullptr;
    PrivateInstance(const char* operation, const char* path) {
        if (path && CGpibIniAccessor::namesConfigurationFile(path)) {
            logRefusal(operation, path,
                       "the configuration file or its lock's file cannot be a template file (a null path names "
                       "gpib.ini)");
            return;
        }
        instance = loadGpibIniInstance(&status, path);
    }
    ~PrivateInstance() { freeGpibIniInstance(instance); }
    // Both tests count: an instance that came with a nonzero status is not used, though the
    // destructor still frees it.
    bool loaded() const { return instance && status == 0; }
};

}  // namespace

extern "C" {

QOR488CONFIG_API void qor488config_GetDeviceTemplateByName(const char* name, tDeviceConfig* record,
                                                           int32_t* status) {
    runTemplate(status, [&] {
        if (!name || !record) return void(*status = kNullPointer);
        UpperCaseCopy wanted(name);
        if (!wanted.get()) return void(*status = kFailed);
        GpibIniStore& store = CGpibIniAccessor::GetGpibIniReference();
        // Held over the search and the read that follows, so that section n is still the one whose
        // name matched.
        DocumentLockGuard guard(store);
        int32_t outcome = kFailed;
        // Numbers start at 1. Without a current instance the loop never runs and outcome stays
        // kFailed, as it does when no name matches.
        for (uint8_t n = 1; store.current && n <= kLastDeviceTemplate; ++n) {
            char section[kSectionNameSize];
            writeSectionName(SectionKind::Device, n, section);
            // Emptied on each pass, so that a section without a DeviceName cannot match on the
            // name left by the one before.
            char stored[kReadLimit + 1] = "";
            SectionReader(store.current->document, section).getLimitedText("DeviceName", stored);
            // Only the wanted name was converted; the stored one is compared as it stands, so it
            // matches only if its letters a to z are in upper case. The first match ends the
            // search, even if reading its section then fails.
            if (std::strcmp(stored, wanted.get()) == 0) {
                outcome = ReadDeviceSection(*store.current, n, record);
                break;
            }
        }
        *status = outcome;
    });
}

QOR488CONFIG_API void qor488config_GetDeviceTemplateById(uint8_t device, tDeviceConfig* record, int32_t* status) {
    runTemplate(status, [&] {
        if (!record) return void(*status = kNullPointer);
        GpibIniStore& store = CGpibIniAccessor::GetGpibIniReference();
        DocumentLockGuard guard(store);
        *status = store.current ? ReadDeviceSection(*store.current, device, record) : kFailed;
    });
}

// Changes the store's document only and does not save it; CommitChanges writes the file.
QOR488CONFIG_API void qor488config_SetDeviceTemplate(uint8_t device, const tDeviceConfig* record, int32_t* status) {
    runTemplate(status, [&] {
        if (!record) return void(*status = kNullPointer);
        GpibIniStore& store = CGpibIniAccessor::GetGpibIniReference();
        DocumentLockGuard guard(store);
        *status = store.current ? WriteDeviceSection(*store.current, device, record) : kFailed;
    });
}

QOR488CONFIG_API void qor488config_GetBoardTemplate(const char* section, tBoardConfig* record, const char* path,
                                                    int32_t* status) {
    runTemplate(status, [&] {
        if (!section || !record) return void(*status = kNullPointer);
        UpperCaseCopy name(section);
        if (!name.get()) return void(*status = kFailed);
        // Loaded afresh for this call and freed at its end, so changes made in the store's
        // document but not yet committed are not seen, even when a null path names gpib.ini.
        PrivateInstance file("GetBoardTemplate", path);
        bool ok = file.loaded() && ReadBoardSection(*file.instance, name.get(), record) == 0;
        *status = ok ? 0 : kFailed;
    });
}

QOR488CONFIG_API void qor488config_SetBoardTemplate(const char* section, const tBoardConfig* record,
                                                    const char* path, int32_t* status) {
    runTemplate(status, [&] {
        if (!section || !record) return void(*status = kNullPointer);
        if (!iniIsStorableSectionName(section)) {
            logRefusal("SetBoardTemplate", path,
                       "the section name is empty, begins or ends with a blank, or holds \"]\" or a line end, "
                       "which the file cannot hold");
            return void(*status = kFailed);
        }
        UpperCaseCopy name(section);
        if (!name.get()) return void(*status = kFailed);
        PrivateInstance file("SetBoardTemplate", path);
        bool ok = file.loaded() && WriteBoardSection(*file.instance, name.get(), record) == 0;
        int32_t saved = 0;
        if (ok && file.instance->modified) {
            saved = file.instance->save();
            ok = saved == 0 || saved == IniResultNotDurable;
            if (saved == 0) file.instance->modified = 0;
        }
        *status = !ok ? kFailed : saved == IniResultNotDurable ? QOR488CONFIG_ERROR_NOT_DURABLE : 0;
    });
}

}  // extern "C"
