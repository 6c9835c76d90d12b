// Text in Windows-1252, the handheld's character set: UTF-8 to and from
// its bytes. Characters the set does not have become "?".
#pragma once

#include <string>
#include <string_view>

namespace qvimage {

std::string utf8ToWindows1252(std::string_view utf8);
std::string windows1252ToUtf8(std::string_view bytes);

}  // namespace qvimage
