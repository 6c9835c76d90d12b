/* The font library beside the font installer: queue_ttf queues one face of a
 * TrueType family for a Palm user's handheld RAM. The face is found through
 * the machine's font enumeration, its file packed into a Palm record
 * database (the file's bytes in records of at most 64000 bytes, named from
 * the family and the style, at most 31 characters) and handed to the Install
 * Aide, which installs it at the user's next HotSync. */
#ifndef SETUPHELPERS_H
#define SETUPHELPERS_H

#include "qvdp_types.h"

#define SETUPHELPERS_LIBRARY_FILE "libSetupHelpers.so"

/* Style flags of queue_ttf. */
enum {
    QUEUE_TTF_REGULAR = 1,
    QUEUE_TTF_BOLD = 2,
    QUEUE_TTF_BOLD_ITALIC = 4,
    QUEUE_TTF_ITALIC = 8
};

/* Non-zero when the face was queued; zero for an unknown user, family,
 * style flag or face, for a file that is no sound TrueType font (its header
 * or table directory damaged, a table missing), or when it could not be
 * packed or queued. */
QV_EXPORT int32_t queue_ttf(const char *userName, const char *fontName, int32_t style);

#endif
