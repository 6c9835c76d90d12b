// papyrine: the desktop program's file lists from the command line, for
// people and scripts. Lists the Palm users, lists a user's files, adds files
// to handheld RAM or a memory card, changes an entry's handheld format,
// removes entries and reports the state of the installation.
#include "commands.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

// Printed to stderr after a usage error and to stdout for help; the option lines match the option
// table in main.
const char kUsage[] =
    "usage:\n"
    "  papyrine users                                     list the Palm users (* = the default one)\n"
    "  papyrine list [--user NAME] [--card CARD] [--ids]  list a user's files\n"
    "  papyrine add [--user NAME] [--card CARD] [--handheld-format FORMAT]\n"
    "               [--on-name-clash accept|cancel|ask] FILE...\n"
    "                                                     add files to handheld RAM or a memory card\n"
    "  papyrine set-format [--user NAME] [--on-name-clash accept|cancel|ask] ENTRY FORMAT\n"
    "                                                     convert a listed file to another handheld format\n"
    "  papyrine remove [--user NAME] ENTRY...             remove listed files\n"
    "  papyrine status [--user NAME]                      the installation, plug-ins and databases\n"
    "  papyrine keep-formatting [--user NAME] [on|off]    show or set \"Keep the desktop document's formatting\":\n"
    "                                                     merge handheld edits into .doc/.docx/.odt/.rtf files\n"
    "ENTRY is a handheld name, a desktop path or a record id {...} (list --ids shows them).\n"
    "FORMAT is a format id or name (\"Tarvoc Docs\" or 6). CARD is a card or slot name.\n"
    "Exit status: 0 done, 1 failed, 2 usage error.\n";

// The problem line is printed only when it is not empty, so a bare `papyrine` shows just the usage
// text. It always answers kExitUsage, so each caller can return its result directly.
int usage(const std::string &problem) {
    if (!problem.empty()) std::fprintf(stderr, "papyrine: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return papyrine::kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace papyrine;
    // For each command, the options it accepts. The flag matches the usage text: options shown
    // with a value, such as --user NAME, are true, while --ids, which stands alone, is false.
    const std::map<std::string, std::map<std::string, bool>> commands = {
        {"users", {}},
        {"list", {{"--user", true}, {"--card", true}, {"--ids", false}}},
        {"add", {{"--user", true}, {"--card", true}, {"--handheld-format", true}, {"--on-name-clash", true}}},
        {"set-format", {{"--user", true}, {"--on-name-clash", true}}},
        {"remove", {{"--user", true}}},
        {"status", {{"--user", true}}},
        {"keep-formatting", {{"--user", true}}},
    };
    // With no command there is no problem line, only the usage text and the usage status.
    if (argc < 2) return usage("");
    const std::string command = argv[1];
    // Help is not in the command table, so it is checked before the lookup. It goes to stdout with
    // success so the text can be piped.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const auto known = commands.find(command);
    if (known == commands.end()) return usage("unknown command \"" + command + "\"");
    Arguments args;
    std::string error;
    // parseArguments gets only this command's option table; its error text becomes the usage
    // problem line.
    if (!parseArguments(argc, argv, known->second, args, error)) return usage(error);

    Session session;
    // The operand checks come before session.open, so a usage error is reported without opening
    // the session.
    if (command == "users" && !args.operands.empty()) return usage("users takes no arguments");
    if (command == "status" && !args.operands.empty()) return usage("status takes no arguments");
    // keep-formatting takes no operand (show) or exactly one that is "on" or "off" (set);
    // `keep-formatting yes` and `keep-formatting on off` are both refused.
    if (command == "keep-formatting" &&
        (args.operands.size() > 1 || (args.operands.size() == 1 && args.operands[0] != "on" && args.operands[0] != "off")))
        return usage("keep-formatting takes on or off");
    // open is passed false for users, status and keep-formatting and true for every other command.
    // A failed open answers kExitFailed with no message printed here.
    if (!session.open(command != "users" && command != "status" && command != "keep-formatting")) return kExitFailed;
    if (command == "users") return usersCommand(session);
    if (command == "list") return listCommand(session, args);
    if (command == "add") return addCommand(session, args);
    if (command == "set-format") return setFormatCommand(session, args);
    if (command == "remove") return removeCommand(session, args);
    if (command == "keep-formatting") return keepFormattingCommand(session, args);
    // The table holds seven commands and six are tested above, so only status reaches this line.
    return statusCommand(session, args);
}
