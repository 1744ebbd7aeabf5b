#include "os/ui_os.h"
#include "ui/launcher_page.h"

#include "os/windows_error_text.h"

#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <algorithm>
#include <thread>

namespace {

// A handle closed when it goes out of scope.
struct Handle {
    HANDLE h = nullptr;
    void close() {
        if (h) CloseHandle(h);
        h = nullptr;
    }
    ~Handle() { close(); }
};

// An argument as the C runtime splits a command line: quoted, its quotes
// escaped and the backslashes before them (and before the closing quote)
// doubled, so that the child sees exactly this text as one argument.
std::string quoted(const std::string& argument) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// A pipe whose one end (the child's) is inherited.
bool childPipe(Handle& parentEnd, Handle& childEnd, bool childReads) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return false;
    parentEnd.h = childReads ? write : read;
    childEnd.h = childReads ? read : write;
    return SetHandleInformation(parentEnd.h, HANDLE_FLAG_INHERIT, 0) != 0;
}

void drain(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

}  // namespace

bool osRandomBytes(unsigned char* bytes, size_t count) {
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

bool osRunThisProgram(const std::vector<std::string>& arguments, const std::string& input, ProgramRun& run) {
    char self[MAX_PATH + 1] = "";
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self) {
        run.errors = "cannot tell where this program is";
        return false;
    }
    std::string line = quoted(self);
    for (const std::string& argument : arguments) line += " " + quoted(argument);
    Handle inParent, inChild, outParent, outChild, errParent, errChild;
    if (!childPipe(inParent, inChild, true) || !childPipe(outParent, outChild, false) ||
        !childPipe(errParent, errChild, false)) {
        run.errors = "cannot make a pipe: " + lastErrorText();
        return false;
    }
    // Only the child's three ends are inherited, not those of another
    // child started meanwhile by another of the server's threads, which
    // would keep that child's pipes open.
    HANDLE inherited[] = {inChild.h, outChild.h, errChild.h};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> list(listSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &listSize) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        run.errors = "cannot prepare the child's handles: " + lastErrorText();
        return false;
    }
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inChild.h;
    startup.StartupInfo.hStdOutput = outChild.h;
    startup.StartupInfo.hStdError = errChild.h;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process = {};
    std::vector<char> commandLine(line.begin(), line.end());
    commandLine.push_back('\0');
    BOOL started = CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE,
                                  EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup.StartupInfo, &process);
    std::string startError = started ? "" : lastErrorText();
    DeleteProcThreadAttributeList(attributes);
    inChild.close();
    outChild.close();
    errChild.close();
    if (!started) {
        run.errors = std::string("cannot start ") + self + ": " + startError;
        return false;
    }
    Handle processHandle{process.hProcess};
    CloseHandle(process.hThread);
    // Input and standard error on threads of their own, so that a child
    // that writes much before it reads never blocks either side.
    std::thread feeder([&inParent, &input] {
        size_t written = 0;
        DWORD n = 0;
        while (written < input.size() &&
               WriteFile(inParent.h, input.data() + written,
                         static_cast<DWORD>(std::min<size_t>(input.size() - written, 1 << 20)), &n, nullptr))
            written += n;
        inParent.close();
    });
    std::thread errors([&errParent, &run] { drain(errParent.h, run.errors); });
    drain(outParent.h, run.output);
    feeder.join();
    errors.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.exitCode = static_cast<int>(code);
    return true;
}

std::string osOpenInBrowser(const std::string& url) {
    // The account's own temporary folder, which other accounts cannot read.
    char folder[MAX_PATH + 1] = "";
    DWORD length = GetTempPathA(sizeof folder, folder);
    unsigned char random[8];
    if (length == 0 || length >= sizeof folder || !osRandomBytes(random, sizeof random)) return "";
    std::string launcher = folder;
    launcher += "qor488cfg-ui-";
    for (unsigned char byte : random) launcher += "0123456789abcdef"[byte >> 4], launcher += "0123456789abcdef"[byte & 15];
    launcher += ".html";
    HANDLE file = CreateFileA(launcher.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string page = launcherPage(url);
    DWORD written = 0;
    bool whole = WriteFile(file, page.data(), static_cast<DWORD>(page.size()), &written, nullptr) &&
                 written == page.size();
    CloseHandle(file);
    // The shell opens the file with the account's default browser.
    if (!whole || reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", launcher.c_str(), nullptr, nullptr,
                                                          SW_SHOWNORMAL)) <= 32) {
        DeleteFileA(launcher.c_str());
        return "";
    }
    return launcher;
}

void osForgetBrowserLauncher(const std::string& launcher) {
    if (!launcher.empty()) DeleteFileA(launcher.c_str());
}
