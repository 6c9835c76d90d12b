// The HotSync action dialog as the plug-in calls it: the dialog lives in its
// own library (libQVDocsDialog.so), which the plug-in loads only when the
// dialog is asked for, so that a HotSync never loads the window toolkit.
// The toolkit, once loaded, stays loaded for the life of the process.
#pragma once

#include "QVDocsPlugin.h"

#include <cstdint>

/* Stores the settings the dialog confirmed; 0 when they are saved, else a
 * status code with the reason written into `reason` (NUL-terminated). */
typedef int32_t (*QVDD_SaveSettings)(const HotSyncConfig *config, const QVDP_Settings *settings, char *reason,
                                     uint32_t reasonSize);

typedef struct QVDD_ActionDialogRequest {
    QVDP_Window parent;        /* the host's QWidget*, or null */
    HotSyncConfig *config;     /* newAction and preference are written after a saved OK */
    QVDP_Settings settings;    /* as loaded for the user */
    const char *settingsFile;  /* named when saving fails */
    const char *helpPage;      /* the dialog's HTML help page */
    QVDD_SaveSettings save;
} QVDD_ActionDialogRequest;

/* Runs the dialog modally: 0 after OK with the settings saved, 1 after
 * Cancel, Esc or closing the window, or when no window can be shown. */
QV_EXPORT int32_t QVDD_RunActionDialog(const QVDD_ActionDialogRequest *request);

#define QVDD_LIBRARY_NAME "libQVDocsDialog.so"
#define QVDD_RUN_ENTRY "QVDD_RunActionDialog"
