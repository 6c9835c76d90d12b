// The frames the main window's panels share: the grey title bar with its
// caption (and a close button where the panel can be closed) and the info
// line under a file list.
#pragma once

#include <QString>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace desk {

// A title bar: white bold caption on grey; close, when given, receives its
// close button.
QWidget *titleBar(const QString &caption, const QString &name, QToolButton **close = nullptr);
// The line under a list that counts its files.
QLabel *infoLine(const QString &name);
// Frames a side panel (Applications, File Details): named, at least the
// side panel width, taking drags, its title bar on top of the column
// returned; close receives the title bar's close button.
QVBoxLayout *frameSidePanel(QWidget *panel, const QString &name, const QString &caption, const QString &titleName,
                            QToolButton **close);

}  // namespace desk
