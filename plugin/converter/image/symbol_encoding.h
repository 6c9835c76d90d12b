// The Symbol font's character codes: text in a font with the symbol
// character set names its characters by these codes (0x20 to 0xFE, also
// written as 0xF020 to 0xF0FE), not by their Unicode values.
#pragma once

#include <QString>

namespace qvimage {

// The Unicode character a Symbol code stands for; other characters as
// they are.
char16_t symbolToUnicode(char16_t code);
QString symbolToUnicode(const QString &text);

}  // namespace qvimage
