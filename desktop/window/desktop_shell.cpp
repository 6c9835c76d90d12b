#include "desktop_shell.h"

#include <QProcess>
#include <QUrl>

namespace desk {

bool openWithDesktop(const QString &target) {
    if (target.isEmpty()) return false;
    return QProcess::startDetached("xdg-open", {target});
}

QString ftpAddress(const QString &host, int port, const QString &user, const QString &password) {
    QUrl url;
    url.setScheme("ftp");
    url.setHost(host);
    if (port > 0) url.setPort(port);
    if (!user.isEmpty()) {
        url.setUserName(user);
        url.setPassword(password);
    }
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace desk
