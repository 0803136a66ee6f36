// The transaction dialog's split lines: one row per line with its category
// (or the account it transfers to), its signed amount and a remove button,
// then "Add split line", what is still unassigned of the amount and the
// save's refusal. It edits the editor's lines in place and keeps no state of
// its own beyond its rows; the sums are worked out again at every drawing.
// UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "ledger/editing/transaction_fields.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pv {

class TransactionDialog;
class UnderstoodAmountLine;
struct HydratedTransaction;

class SplitEditor final : public QWidget {
 public:
  // Placed into `slot`'s layout; edits `dialog`'s lines.
  SplitEditor(TransactionDialog& dialog, QWidget* slot);
  ~SplitEditor() override;

  // The rows built again when the dialog's lines were replaced; symbols,
  // destinations and the remaining amount as they are now.
  void refresh();
  // The lines under the amounts worked out again (the formula functions
  // have arrived).
  void refreshEchoes();
  // Each line's words from the form's check under it; a line without
  // words (all of them for an empty list) shows none.
  void showErrors(const std::vector<std::optional<QString>>& words);
  // The save's refusal in words at the foot of the editor; none clears it.
  void showRefusal(const std::optional<QString>& words);
  // The lines are those of `stored`, untouched.
  [[nodiscard]] bool unchangedFrom(const HydratedTransaction& stored) const;
  // The remaining amount as last drawn.
  [[nodiscard]] const Decimal& remaining() const noexcept { return remaining_; }

 private:
  struct Row {
    QWidget* box = nullptr;
    QLineEdit* category = nullptr;
    QComboBox* transfer = nullptr;
    QToolButton* flip = nullptr;
    QLabel* symbol = nullptr;
    QLineEdit* amount = nullptr;
    UnderstoodAmountLine* understood = nullptr;
    QLabel* error = nullptr;
    QToolButton* remove = nullptr;
  };

  void rebuild();
  void buildRow(int index);
  void showRow(int index);
  void fillChoices(const Row& row, std::optional<qint64> chosen);
  void lineEdited(int index);
  void flipLine(int index);
  void addLine();
  void removeLine(int index);
  void drawRemaining();
  void refreshSoon();
  [[nodiscard]] std::vector<std::pair<QString, qint64>> choices() const;
  [[nodiscard]] std::optional<Decimal> readLine(const QString& text) const;

  TransactionDialog& dialog_;
  std::vector<Row> rows_;
  std::vector<SplitLineText> shown_;  // the dialog's lines as the rows show them
  QVBoxLayout* lines_ = nullptr;
  QPushButton* add_ = nullptr;
  QLabel* remainingLine_ = nullptr;
  QLabel* refusalLine_ = nullptr;
  Decimal remaining_;
  int builtPlaces_ = -1;  // the source places the rows were built with
  bool refreshQueued_ = false;
};

}  // namespace pv
