/* QVRegApp: registers the desktop program with the Palm Desktop application
 * launcher. An installer calls DllRegisterServer after installation (the
 * library's class key, then the launcher entry "Papyrine" that starts the
 * PapyrineDesk beside this library for the current Palm user) and
 * DllUnregisterServer before removal. Answers are COM results (0 = S_OK). */
#ifndef QVREGAPP_H
#define QVREGAPP_H

#include "qvdp_types.h"

QV_EXPORT int32_t DllRegisterServer(void);
QV_EXPORT int32_t DllUnregisterServer(void);
/* The standard entries of an in-process server; the library hands out no
 * class objects. */
QV_EXPORT int32_t DllGetClassObject(const void *classId, const void *interfaceId, void **object);
QV_EXPORT int32_t DllCanUnloadNow(void);

#endif
