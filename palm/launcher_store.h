// The Palm Desktop application launcher's store of entries
// ("Palm/launcher.ini"): each entry starts a program for the current Palm
// user, with a name, a four-character id, the program path, two name
// properties, four pictures and command-line arguments. The operations
// follow the launcher's application manager: create the manager, find an
// entry by name, create an entry, set its properties, save it, delete it.
// Answers are COM results (0 = S_OK).
#pragma once

#include "palm_errors.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

namespace palm::launcher {

struct Entry {
    std::string name;
    uint32_t id = 0;            // 'QVMB': first character in the high byte
    std::string program;
    std::string shortName;      // the two name properties
    std::string longName;
    std::string largeColorPicture;
    std::string largeGrayPicture;
    std::string smallColorPicture;
    std::string smallGrayPicture;
    std::string arguments;      // UTF-8 form of the wide text
};

// Opens the store (answers its failure when it cannot be read).
int32_t createManager();
// 0 and the entry, or kLauncherNotFound.
int32_t findEntry(const std::string &name, Entry &entry);
// A new, unsaved entry with its name, id and program (both names set to the name).
int32_t createEntry(const std::string &name, uint32_t id, const std::string &program, Entry &entry);
// Stores the entry under its name, replacing one of the same name.
int32_t saveEntry(const Entry &entry);
int32_t deleteEntry(const std::string &name);
std::vector<Entry> listEntries();

// The program and its arguments as the launcher starts the entry for a Palm
// user: the arguments split as a Windows command line (double quotes group
// words and are dropped), "USERNAME%" (also "%USERNAME%") replaced by the
// user's name inside each argument, so a name with spaces or quotes stays
// one argument.
std::vector<std::string> commandLine(const Entry &entry, const std::string &userName);
// Starts the entry's program for the user without waiting for it; 0 and its
// process id, or kLauncherBadArgument when the program cannot be started.
int32_t startEntry(const Entry &entry, const std::string &userName, int &processId);

}  // namespace palm::launcher

#pragma GCC visibility pop
