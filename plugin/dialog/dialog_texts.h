// The texts of the HotSync action dialog, compiled in by their ids, and the
// actions its four radio buttons stand for.
#pragma once

#include <QString>

#include <cstdint>

namespace qvdialog {

enum TextId : int {
    kTextCurrentSettings = 8004,  // "%s's Current Settings:"
    kTextSynchronize = 8005,
    kTextDesktopOverwrites = 8006,
    kTextHandheldOverwrites = 8007,
    kTextDoNothing = 8008,
    kTextActionGroup = 8009,
};

enum ControlId : int {
    kGroupActionTitle = 403,
    kRadioSynchronize = 404,
    kRadioDesktopOverwrites = 405,
    kRadioHandheldOverwrites = 406,
    kRadioDoNothing = 407,
    kCheckSetAsDefault = 411,
    kPictureFirst = 1000,  // 1000-1003 beside the four radio buttons
    kLabelDefaultAction = 1004,
    kLabelNextAction = 1005,
    kGroupCurrentSettings = 1006,
    kEditFreeMemory = 1007,
    kEditSyncFolder = 1008,
    kButtonBrowse = 1009,
};

inline constexpr int kRadioButtons[] = {kRadioSynchronize, kRadioDesktopOverwrites, kRadioHandheldOverwrites,
                                        kRadioDoNothing};

QString dialogText(int id);

// The radio button that shows an action: 0 and 1 synchronize, 3 desktop
// overwrites, 2 handheld overwrites, every other value does nothing.
int radioOfAction(int32_t action);
// The action a radio button stores: 0, 3, 2 or 6.
int32_t actionOfRadio(int radio);
// The text of the radio button that shows an action.
QString actionText(int32_t action);

// "ctl1008": the object name that carries a control's id.
QString controlName(int id);

}  // namespace qvdialog
