/* QVShell: the "Send To Papyrine" command of the file managers. The object
 * model of a context-menu extension behind a C interface: an object is
 * initialised with the selected paths (bytes, as the file system names
 * them), adds its item to a menu, answers its help text and, when invoked,
 * starts the PapyrineDesk beside this library with one argument per path.
 * Registration (DllRegisterServer) writes the extension's registry keys and
 * the file managers' entries under $XDG_DATA_HOME, which run SendToPapyrine
 * from the same folder. Answers are COM results (0 = S_OK). */
#ifndef QVSHELL_H
#define QVSHELL_H

#include "qvdp_types.h"

#define QVSHELL_LIBRARY_FILE "libQVShell.so"

#define QVSHELL_S_OK 0
#define QVSHELL_S_FALSE 1
#define QVSHELL_E_INVALIDARG ((int32_t)0x80070057)
#define QVSHELL_E_OUTOFMEMORY ((int32_t)0x8007000E)
#define QVSHELL_E_FAIL ((int32_t)0x80004005)
/* A failed start of the program: the system error (errno) in the low word. */
#define QVSHELL_FACILITY_SYSTEM ((int32_t)0x80070000)

/* Query flags: only the default command is wanted (a double click). */
#define QVSHELL_CMF_DEFAULTONLY 0x1

/* Command string requests. */
enum {
    QVSHELL_GCS_VERBA = 0,
    QVSHELL_GCS_HELPTEXTA = 1,
    QVSHELL_GCS_VALIDATEA = 2,
    QVSHELL_GCS_VERBW = 4,
    QVSHELL_GCS_HELPTEXTW = 5,
    QVSHELL_GCS_VALIDATEW = 6
};

/* A context menu as the extension sees it: items inserted by position. */
#define QVSHELL_MAX_MENU_ITEMS 64
#define QVSHELL_MENU_TEXT 64
enum { QVSHELL_ITEM_SEPARATOR = 0, QVSHELL_ITEM_COMMAND = 1 };
typedef struct QVShellMenuItem {
    int32_t kind;
    uint32_t commandId;
    char text[QVSHELL_MENU_TEXT];
    uint32_t bitmap;         /* resource id of the normal picture, 0 none */
    uint32_t checkedBitmap;  /* and of the check-marked one */
} QVShellMenuItem;
typedef struct QVShellMenu {
    uint32_t count;
    QVShellMenuItem items[QVSHELL_MAX_MENU_ITEMS];
} QVShellMenu;

typedef struct QVShellObject QVShellObject;

/* A new object with its texts and pictures loaded; NULL when out of memory. */
QV_EXPORT QVShellObject *QVShell_Create(void);
QV_EXPORT void QVShell_Release(QVShellObject *object);

/* Takes the selection, in order (no paths: the list stays empty). */
QV_EXPORT int32_t QVShell_Initialize(QVShellObject *object, const char *const *paths, uint32_t count);
/* Adds a separator, "Send To Papyrine" with firstId and a separator at
 * position, +1, +2; answers the number of ids used (1), or 0 for the
 * default-only flag or when lastId is below firstId. */
QV_EXPORT int32_t QVShell_QueryContextMenu(QVShellObject *object, QVShellMenu *menu, uint32_t position,
                                           uint32_t firstId, uint32_t lastId, uint32_t flags);
/* Help text of command 0: ANSI (bytes) or wide (UTF-16 units), cut to the
 * buffer's size (counted in its units) and always terminated. */
QV_EXPORT int32_t QVShell_GetCommandString(QVShellObject *object, uint32_t command, uint32_t type, void *buffer,
                                           uint32_t size);
/* Command offset 0 starts the program; a failed start is answered. */
QV_EXPORT int32_t QVShell_InvokeCommand(QVShellObject *object, uint32_t command);

QV_EXPORT int32_t DllRegisterServer(void);
QV_EXPORT int32_t DllUnregisterServer(void);
QV_EXPORT int32_t DllGetClassObject(const void *classId, const void *interfaceId, void **object);
QV_EXPORT int32_t DllCanUnloadNow(void);

#endif
