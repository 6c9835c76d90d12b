// The papyrine commands; each answers the exit status.
#pragma once

#include "command_session.h"

namespace papyrine {

int usersCommand(Session &s);
int listCommand(Session &s, const Arguments &a);
int addCommand(Session &s, const Arguments &a);
int setFormatCommand(Session &s, const Arguments &a);
int removeCommand(Session &s, const Arguments &a);
int statusCommand(Session &s, const Arguments &a);
// Shows the user's "Keep the desktop document's formatting", or sets it
// (operand on or off).
int keepFormattingCommand(Session &s, const Arguments &a);

}  // namespace papyrine
