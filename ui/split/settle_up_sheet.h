// The sheet that records a settle-up payment for one debt: the amount,
// prefilled with what is owed, and "Record payment". Every attempt of one
// sheet records under the same settlement uid, so a retry after a failed
// write cannot record twice. A modal dialog at most 480 pixels wide. UI
// thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "split/model/settlement.h"
#include "split/model/transfer.h"
#include "split/state/split_number_marks.h"

class QLineEdit;
class QPushButton;

namespace pv {

class InlineFailure;
class SplitStore;
class StateContainer;

class SettleUpSheet final : public QDialog {
 public:
  static constexpr int kMaxWidth = 480;

  SettleUpSheet(StateContainer& state, std::shared_ptr<SplitStore> store, QString currency, Transfer transfer,
                QWidget* parent = nullptr);
  ~SettleUpSheet() override;

  // Opens the sheet window-modal over `over`; finishes on the UI thread with
  // the recorded settlement, or none when it closed without one.
  [[nodiscard]] static QFuture<std::optional<Settlement>> show(StateContainer& state, QWidget* over,
                                                               const QString& currency, const Transfer& transfer,
                                                               std::shared_ptr<SplitStore> store);

  [[nodiscard]] const std::optional<Settlement>& recorded() const noexcept { return recorded_; }
  // Made at the first attempt; none before.
  [[nodiscard]] const std::optional<QString>& settlementUid() const noexcept { return settlementUid_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void record();
  void setFailure(const QString& text);

  std::shared_ptr<SplitStore> store_;
  QString currency_;
  Transfer transfer_;
  SplitNumberMarks marks_;
  std::optional<QString> settlementUid_;
  std::optional<Settlement> recorded_;
  bool recording_ = false;

  QLineEdit* amount_ = nullptr;
  InlineFailure* failure_ = nullptr;
  QPushButton* record_ = nullptr;
};

}  // namespace pv
