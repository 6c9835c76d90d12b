/*
 * Shows the text in a modal critical box, with a Qt application that exists only for the duration
 * of the call.
 */
#include "error_box.h"

#include "display.h"

#include <QApplication>
#include <QMessageBox>

int32_t QVShell_ShowErrorBox(const char *text) {
    if (!text || !platform::canOpenDisplay()) return 1;
    static char programName[] = "SendToPapyrine";
    static char *arguments[] = {programName, nullptr};
    // Static, because QApplication keeps references to argc and argv for as long as it lives.
    static int argumentCount = 1;
    QApplication application(argumentCount, arguments);
    QMessageBox::critical(nullptr, "Error", QString::fromUtf8(text));
    return 0;
}
