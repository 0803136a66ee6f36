// The line symbols of the schedule rows' action buttons, shared by the
// schedule list and the calendar's day list. UI thread only.
#pragma once

#include <QIcon>

class QColor;

namespace pv {

inline constexpr int kScheduleGlyphSize = 18;

enum class ScheduleGlyph {
  postArrow,   // an arrow to the right (the day list's post now)
  postTick,    // a tick in a circle (the list's post now)
  enterArrow,  // an arrow into a tray (the day list's enter)
  enterLines,  // lines with a plus (the list's enter)
  skip,
  edit,
  remove,
  more,
};

[[nodiscard]] QIcon scheduleGlyph(ScheduleGlyph glyph, const QColor& colour);

}  // namespace pv
