// The small link under a total naming the currencies that had no exchange
// rate; a click opens the currency settings. UI thread only.
#pragma once

#include <QLabel>
#include <QStringList>

#include "app/state/state_fwd.h"

namespace pv {

// Opens the settings on their Currency & Quotes tab when the navigation has
// the section; nothing otherwise.
void openCurrencySettings(StateContainer& container);

// "incomplete: no exchange rate for " and the codes joined by ", ", small,
// underlined and in the error colour.
class IncompleteRateMark final : public QLabel {
 public:
  IncompleteRateMark(StateContainer& container, const QStringList& codes, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  StateContainer& container_;
};

}  // namespace pv
