// Hands documents, folders and addresses to the desktop's own programs
// through xdg-open, with the target as one argument (no shell involved).
#pragma once

#include <QString>

namespace desk {

// Starts xdg-open for the target; false when it could not be started.
bool openWithDesktop(const QString &target);
// The ftp:// address of an Internet Storage account, the user name and
// password percent-encoded.
QString ftpAddress(const QString &host, int port, const QString &user, const QString &password);

}  // namespace desk
