// The standard header at the start of a Palm database file (.pdb / .prc):
// 78 bytes, every number big-endian. The offsets of its fields, for every
// reader and writer of such files.
#pragma once

#include <cstddef>

namespace qv::pdb {

inline constexpr std::size_t kHeaderSize = 78;
inline constexpr std::size_t kNameAt = 0;
inline constexpr std::size_t kNameWidth = 32;   // NUL-terminated unless it fills the field
inline constexpr std::size_t kAttributesAt = 32;
inline constexpr std::size_t kVersionAt = 34;
inline constexpr std::size_t kCreationDateAt = 36;
inline constexpr std::size_t kModificationDateAt = 40;
inline constexpr std::size_t kLastBackupDateAt = 44;
inline constexpr std::size_t kModificationNumberAt = 48;
inline constexpr std::size_t kAppInfoAt = 52;
inline constexpr std::size_t kSortInfoAt = 56;
inline constexpr std::size_t kTypeAt = 60;
inline constexpr std::size_t kCreatorAt = 64;
inline constexpr std::size_t kUniqueIdSeedAt = 68;
inline constexpr std::size_t kNextRecordListAt = 72;
inline constexpr std::size_t kRecordCountAt = 76;

}  // namespace qv::pdb
