// How a date picker shows and reads a typed date: in the user's date order
// through the application's date formatter; everything else is the
// Gregorian calendar's own. A value; safe to share.
#pragma once

#include <QCalendar>
#include <QDate>
#include <QString>

#include <optional>

#include "app/preferences/date_format_preference.h"

namespace pv {

class OrderedDateDelegate {
 public:
  explicit OrderedDateDelegate(LoftdeskDateFormat format) : format_(format) {}

  [[nodiscard]] const LoftdeskDateFormat& format() const noexcept { return format_; }
  // dd/MM/yyyy, MM/dd/yyyy or yyyy-MM-dd.
  [[nodiscard]] QString formatCompactDate(const QDate& day) const { return format_.shortDate(day); }
  // None unless the text is a complete, existing date in the order in force.
  [[nodiscard]] std::optional<QDate> parseCompactDate(const QString& text) const { return format_.tryParse(text); }
  // "dd/mm/yyyy", "mm/dd/yyyy" or "yyyy-mm-dd": the typed-date field's hint.
  [[nodiscard]] QString compactDateHint() const;
  [[nodiscard]] static QCalendar calendar() { return QCalendar(QCalendar::System::Gregorian); }

 private:
  LoftdeskDateFormat format_;
};

}  // namespace pv
