/*
 * Maps text ids to compiled-in strings and translates between stored action values and the
 * dialog's four radio buttons.
 */
#include "dialog_texts.h"

namespace qvdialog {

QString dialogText(int id) {
    switch (id) {
    case kTextCurrentSettings: return QStringLiteral("%s's Current Settings:");
    case kTextSynchronize: return QStringLiteral("&Synchronize the files.");
    case kTextDesktopOverwrites: return QStringLiteral("&Desktop overwrites handheld");
    case kTextHandheldOverwrites: return QStringLiteral("&Handheld overwrites desktop");
    case kTextDoNothing: return QStringLiteral("Do &nothing.");
    case kTextActionGroup: return QStringLiteral("HotSync action for Tarvoc Papyrine");
    // An unknown id gives an empty string.
    default: return {};
    }
}

int radioOfAction(int32_t action) {
    switch (action) {
    // Both 0 and 1 show as Synchronize.
    case 0:
    case 1: return kRadioSynchronize;
    case 3: return kRadioDesktopOverwrites;
    case 2: return kRadioHandheldOverwrites;
    default: return kRadioDoNothing;
    }
}

int32_t actionOfRadio(int radio) {
    switch (radio) {
    case kRadioSynchronize: return 0;
    case kRadioDesktopOverwrites: return 3;
    case kRadioHandheldOverwrites: return 2;
    // Do nothing, and any other id, stores 6, so actionOfRadio(radioOfAction(1)) gives 0, not 1.
    default: return 6;
    }
}

QString actionText(int32_t action) {
    // The radio buttons' texts share their order with the button ids.
    return dialogText(kTextSynchronize + (radioOfAction(action) - kRadioSynchronize));
}

QString controlName(int id) { return QStringLiteral("ctl%1").arg(id); }

}  // namespace qvdialog
