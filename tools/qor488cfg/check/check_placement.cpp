// The configuration file's type and modes and its folder's leftovers, from
// the names themselves: a link is reported, never followed.

#include "check/check_findings.h"
#include "os/tool_os.h"

namespace {

std::string octal(unsigned mode) {
    char text[12];  // any unsigned in octal
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

void checkLeftovers(const std::string& folder, Findings& findings) {
    for (const std::string& name : osNamesIn(folder)) {
        if (iniIsNumberedTempName(name.c_str()))
            findings.push_back({0, "", "",
                                name + " is left over from a commit that did not finish (or belongs to "
                                       "one running now): the next commit removes it"});
    }
}

// A folder that `init --group` set up (setgid) is meant to let the group
// commit: that needs the folder and the file writable by the group, and
// the file in the folder's group.
void checkModes(const PathFacts& file, const PathFacts& folder, Findings& findings) {
    if (!file.hasModes || !folder.hasModes) return;
    if (file.mode & 002)
        findings.push_back({0, "", "", "the file is writable by every user (mode " + octal(file.mode) + ")"});
    if ((folder.mode & 002) && !(folder.mode & 01000))
        findings.push_back(
            {0, "", "",
             "the folder is writable by every user (mode " + octal(folder.mode) + "): anyone can replace the file"});
    if (!(folder.mode & 02000)) return;
    const std::string members = "members of group " + folder.groupName;
    if (!(folder.mode & 020))
        findings.push_back({0, "", "",
                            "the folder is set up for group " + folder.groupName +
                                " (setgid) but is not group-writable (mode " + octal(folder.mode) + "): " + members +
                                " cannot create the temporary a commit writes"});
    if (file.group != folder.group)
        findings.push_back({0, "", "",
                            "the file belongs to group " + file.groupName + ", not to the folder's group " +
                                folder.groupName + ": the commits of " + members + " fail"});
    else if (!(file.mode & 020))
        findings.push_back({0, "", "",
                            "the file is not group-writable (mode " + octal(file.mode) +
                                ") in a folder set up for group " + folder.groupName + ": the commits of " + members +
                                " fail, since a commit opens the file for update first"});
}

// Every account that reads the configuration takes the lock by opening its
// file for writing: a file of another mode or owner locks them out, and
// one that is not the lock's own takes the lock's writes.
void checkLockFile(const std::string& folder, const PathFacts& folderFacts, Findings& findings) {
    if (osLockFileName().empty()) return;
    const std::string path = folder + "/" + osLockFileName();
    PathFacts lock = osPathFacts(path);
    if (!lock.exists || !lock.hasModes) return;
    const std::string repair = " (qor488cfg init --group repairs it)";
    if (lock.link || !lock.regular) {
        findings.push_back({0, "", "", "the lock file " + path + " is " + lock.kind +
                                           ": the library refuses it, so nobody can take the lock" + repair});
        return;
    }
    if (lock.links > 1)
        findings.push_back({0, "", "",
                            "the lock file " + path + " has " + std::to_string(lock.links) +
                                " names: it is another file's too, and taking the lock writes into it" + repair});
    if (lock.mode != 0666)
        findings.push_back({0, "", "",
                            "the lock file " + path + " has mode " + octal(lock.mode) +
                                ", not 0666: accounts other than " + lock.ownerName +
                                " cannot open it, and their commands fail with the lock refused" + repair});
    if (folderFacts.hasModes && lock.owner != folderFacts.owner)
        findings.push_back({0, "", "",
                            "the lock file " + path + " belongs to account " + lock.ownerName +
                                ", not to the folder's owner " + folderFacts.ownerName + ": " + lock.ownerName +
                                " can change its mode and lock every other account out" + repair});
}

// A member removed from the group who still owns a file of the folder may
// overwrite it or change its mode (gpib.ini at 0600 locks everyone out);
// every commit leaves gpib.ini to the member who made it.
void checkOwners(const std::string& folder, const std::string& fileName, const PathFacts& folderFacts,
                 Findings& findings) {
    if (!folderFacts.hasModes || !(folderFacts.mode & 02000)) return;
    const std::string fix = ": qor488cfg init --group " + folderFacts.groupName +
                            ", run as root, gives it back to the folder's owner " + folderFacts.ownerName;
    for (const std::string& name : osNamesIn(folder)) {
        if (name == osLockFileName()) continue;  // its owner has a finding of its own
        PathFacts facts = osPathFacts(folder + "/" + name);
        if (!facts.regular || facts.owner == 0 || facts.owner == folderFacts.owner ||
            osAccountInGroup(facts.owner, folderFacts.group))
            continue;
        const std::string what = name == fileName ? "the file" : folder + "/" + name;
        findings.push_back({0, "", "",
                            what + " belongs to account " + facts.ownerName + ", who is not in group " +
                                folderFacts.groupName +
                                ": that account may still overwrite it or change its mode, though it may no "
                                "longer commit" +
                                fix});
    }
}

}  // namespace

bool checkPlacement(const std::string& path, Findings& findings) {
    PathFacts file = osPathFacts(path);
    std::string folder = osFolderOf(path);
    checkLeftovers(folder, findings);
    if (file.link) {
        findings.push_back({0, "", "",
                            "the file is " + file.kind +
                                ", not a regular file: it was not read (a link in the configuration "
                                "folder may have been planted; put the file itself there)"});
        return false;
    }
    if (file.exists && !file.regular) {
        findings.push_back({0, "", "", "the file is " + file.kind + ", not a regular file: it was not read"});
        return false;
    }
    if (file.exists && osIsMountPoint(path))
        findings.push_back({0, "", "",
                            "the file is a mount point (something is mounted over it): every commit fails, since a "
                            "new file cannot be moved onto a mount point (EBUSY); unmount it and put the file itself "
                            "there"});
    PathFacts folderFacts = osPathFacts(folder);
    checkModes(file, folderFacts, findings);
    checkOwners(folder, path.substr(path.find_last_of("/\\") + 1), folderFacts, findings);
    checkLockFile(folder, folderFacts, findings);
    return true;
}
