// The portfolio chip of the top bar: with one portfolio a label and an add
// button, with more a pill whose menu switches portfolio or starts a new
// one; nothing while the document has none (or they are loading). UI
// thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <vector>

#include "database/tables/portfolios_table.h"

class QLineEdit;
class QMenu;
class QToolButton;

namespace pv {

class ElidedLabel;
class StateContainer;

// Asks for the new portfolio's name: "Create" or Enter gives the field's
// text, "Cancel" or closing gives nothing.
class NewPortfolioDialog final : public QDialog {
 public:
  explicit NewPortfolioDialog(QWidget* parent);
  [[nodiscard]] QString name() const;

 private:
  QLineEdit* field_;
};

// The portfolio that counts as current: the active id's, else the first.
// Null for an empty list.
[[nodiscard]] const Portfolio* currentPortfolio(const std::vector<Portfolio>& portfolios, qint64 activeId);

class PortfolioSwitcher final : public QWidget {
 public:
  PortfolioSwitcher(StateContainer& container, bool compact, QWidget* parent);

  // Shows the name dialog; a name that is not blank once trimmed becomes a
  // portfolio, made active as soon as it exists. A failed insert makes
  // nothing active.
  void startNewPortfolio();

 private:
  void refresh();
  void fillMenu();

  StateContainer& container_;
  QWidget* single_;
  ElidedLabel* singleLabel_;
  QToolButton* pill_;
  ElidedLabel* pillLabel_;
  QMenu* menu_;
  std::vector<Portfolio> portfolios_;  // empty while loading
  qint64 active_ = 0;
};

}  // namespace pv
