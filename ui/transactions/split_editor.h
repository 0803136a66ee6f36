// The transaction dialog's split lines: one row per line with its category
// (or the account it transfers to), its signed amount and a remove button,
// then "Add split line", what is still unassigned of the amount and the
// save's refusal. It edits the dialog's lines in place and keeps no state of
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
#include "database/access/transactions/transaction_save.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pv {

class TransactionDialog;
class UnderstoodAmountLine;
struct HydratedSplitLine;
struct HydratedTransaction;
struct SplitLineText;

// Reads a line's amount text at the source places with the source
// account's formula functions; none when it cannot be read.
using SplitAmountReader = std::function<std::optional<Decimal>(const QString&)>;

// `amount` less every line's amount; a line that cannot be read counts as
// nothing.
[[nodiscard]] Decimal splitRemaining(const Decimal& amount, const std::vector<SplitLineText>& lines,
                                     const SplitAmountReader& read);

// The lines equal the stored ones, position by position: the trimmed
// category text and name, the amount read and stored, the transfer account
// and the comment.
[[nodiscard]] bool splitsUnchanged(const std::vector<SplitLineText>& lines,
                                   const std::vector<HydratedSplitLine>& stored, const SplitAmountReader& read);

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
  // Every line's amount check as Save runs it, its words under the line;
  // true when all pass.
  bool validate();
  // Clears every line's words.
  void clearErrors();
  // The save's refusal shown at the foot of the editor; none clears it.
  void showRefusal(const std::optional<TransactionSaveRefused>& refusal);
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
  std::optional<TransactionSaveRefused> refusal_;
  Decimal remaining_;
  int builtPlaces_ = -1;  // the source places the rows were built with
  bool refreshQueued_ = false;
};

}  // namespace pv
