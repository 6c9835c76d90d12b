// How the services number taken names (desktop files, handheld databases,
// card files): numbers up to 9998, and a name that does not fit its limit
// is refused, never cut.
#pragma once

#include "numbered_names.h"

namespace services {

inline qv::NumberingLimits numberingWithin(std::size_t maxLength) { return {maxLength, 9998, false}; }

}  // namespace services
