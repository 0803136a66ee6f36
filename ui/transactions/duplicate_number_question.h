// The question asked before a check number already used in the account is
// saved again, with a box that switches the warning off for the document.
// UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

class QCheckBox;

namespace pv {

class StateContainer;

// "Duplicate check number": the question, "Don't show this warning again",
// "No" and "Yes" (focused). Closing it any other way answers No.
class DuplicateNumberQuestion final : public QDialog {
 public:
  DuplicateNumberQuestion(const QString& number, QWidget* parent);
  [[nodiscard]] bool dontAskAgain() const;

 private:
  QCheckBox* dontAsk_;
};

// Shows the question over `screen` and finishes on the UI thread: true for
// Yes. With the box ticked the warning is switched off, whatever the answer,
// before the answer is given. `state` outlives the question.
[[nodiscard]] QFuture<bool> askDuplicateCheckNumber(QWidget* screen, StateContainer& state, const QString& number);

}  // namespace pv
