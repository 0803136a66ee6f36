// The exchange-rate panel: for every currency of the document but the base,
// an expandable tile with the rate in use and, opened, every stored rate of
// the pair with edit and delete; and the button that adds a custom
// currency. It redraws whenever the rates, the currencies, the base or the
// typed keys change, keeping which tiles are open. UI thread only.
#pragma once

#include <QWidget>

#include <set>

#include "app/state/state_fwd.h"

class QVBoxLayout;

namespace pv {

class CurrencyRatesPanel final : public QWidget {
 public:
  explicit CurrencyRatesPanel(StateContainer& container, QWidget* parent = nullptr);
  ~CurrencyRatesPanel() override;

 private:
  void redraw();
  void setOpen(qint64 currencyId, bool open);

  StateContainer& container_;
  QVBoxLayout* tiles_;
  std::set<qint64> open_;  // currency ids of the opened tiles
};

}  // namespace pv
