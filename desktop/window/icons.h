// The window's own pictures, drawn at run time: the sync-mode marks of the
// list rows and the program icon.
#pragma once

#include <QIcon>

namespace desk {

QIcon syncModeIcon(bool synchronized);
QIcon programIcon();
// Two heads: the Palm users.
QIcon usersIcon();

}  // namespace desk
