/*
 * Hands targets to the desktop: openWithDesktop starts xdg-open detached with the target as one
 * argument, showInFolder asks the session bus's file manager to ShowItems and otherwise opens the
 * file's folder, and ftpAddress builds an encoded ftp URL.
 */
#include "desktop_shell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace desk {

bool openWithDesktop(const QString &target) {
    if (target.isEmpty()) return false;
    return QProcess::startDetached("xdg-open", {target});
}

void showInFolder(const QString &path) {
    constexpr char kService[] = "org.freedesktop.FileManager1";
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The call is made only when the service is registered on the session bus.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, "/org/freedesktop/FileManager1", kService,
                                                           "ShowItems");
        // ShowItems takes a list of file URIs and a startup id, sent empty here.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // Waits up to 5000 ms; an error reply or a timeout falls through to opening the folder.
        if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage) return;
    }
    openWithDesktop(QFileInfo(path).absolutePath());
}

QString ftpAddress(const QString &host, int port, const QString &user, const QString &password) {
    QUrl url;
    url.setScheme("ftp");
    url.setHost(host);
    // A port of 0 or below leaves the URL without one.
    if (port > 0) url.setPort(port);
    if (!user.isEmpty()) {
        url.setUserName(user);
        url.setPassword(password);
    }
    // FullyEncoded percent-encodes reserved characters in the credentials, so a user name "a@b"
    // becomes "a%40b".
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace desk
