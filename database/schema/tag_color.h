// Tag colours: stored as 0xAARRGGBB, though older data holds a bare 0x00BBGGRR
// or 0. Pure.
#pragma once

#include <QtGlobal>

namespace pv {

// The colour column's SQL default and that of a tag made by name alone: opaque grey.
inline constexpr quint32 kDefaultTagColor = 0xFF888888U;
// The colour the tag editor starts a new tag with.
inline constexpr quint32 kNewTagEditorColor = 0xFFE53935U;

// The 0xAARRGGBB colour to show for a stored value: 0 is the default grey; 1 to
// 0xFFFFFF is 0x00BBGGRR, shown opaque with red and blue exchanged; any other
// value as stored (its low 32 bits).
[[nodiscard]] quint32 tagDisplayColor(qint64 stored);

}  // namespace pv
