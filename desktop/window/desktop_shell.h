// Hands documents, folders and addresses to the desktop's own programs
// through xdg-open, with the target as one argument (no shell involved), and
// shows files in the file manager over the session bus.
#pragma once

#include <QString>

namespace desk {

// Starts xdg-open for the target; false when it could not be started.
bool openWithDesktop(const QString &target);
// Shows the file in the desktop's file manager (org.freedesktop.FileManager1),
// else opens its folder with xdg-open. Failures are silent.
void showInFolder(const QString &path);
// The ftp:// address of an Internet Storage account, the user name and
// password percent-encoded.
QString ftpAddress(const QString &host, int port, const QString &user, const QString &password);

}  // namespace desk
