// A one-time notice on a screen that needs the whole transaction history
// while the register shows only a recent window. Seen for good when it is
// dismissed, or when the user leaves the section after it was shown there.
#pragma once

#include <QString>

#include "ui/foundation/design/tinted_panel.h"

namespace pv {

class StateContainer;

class WholeLedgerDisclosureBanner final : public TintedPanel {
 public:
  // `sectionLabel` is the English label of the section it stands on.
  WholeLedgerDisclosureBanner(StateContainer& container, QString sectionLabel, QWidget* parent = nullptr);

  static const QString kText;

 private:
  void refresh();
  void selectionMoved(int selected);
  [[nodiscard]] int sectionIndex() const;

  StateContainer& container_;
  QString sectionLabel_;
  bool shownInSection_ = false;
  int lastSelected_ = -1;
};

}  // namespace pv
