// The editor of one shared expense: what it was for, the total, who shares
// it and how, tax, tip and who paid, with every share shown as the allocator
// will compute it while the user types (or the reason there is none yet).
// Saving hands the expense to the store and closes with it. An expense that
// holds more than the editor can keep (fees, discounts, several payments,
// fractional weights) opens read-only with a line saying why. A modal
// dialog at most 560 pixels wide. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_subscription.h"
#include "core/decimal.h"
#include "split/model/split_expense.h"
#include "split/state/split_number_marks.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pv {

class InlineFailure;
class SplitStore;
class StateContainer;
class StateSubscription;
class UnderstoodLine;
struct SplitSheetDraft;

struct SplitSheetInputs {
  std::optional<SplitExpense> editing{};  // none: a new expense
  std::optional<Decimal> initialTotal{};
  QString initialCurrency = QStringLiteral("USD");
  std::optional<QString> initialDescription{};
};

class SplitSheet final : public QDialog {
 public:
  static constexpr int kMaxWidth = 560;

  // `state` and `store` outlive the sheet's use of them; it holds the store.
  SplitSheet(StateContainer& state, std::shared_ptr<SplitStore> store, SplitSheetInputs inputs,
             QWidget* parent = nullptr);
  ~SplitSheet() override;

  // Opens the sheet window-modal over `over`; finishes on the UI thread
  // with the saved expense, or none when it closed without saving.
  [[nodiscard]] static QFuture<std::optional<SplitExpense>> show(StateContainer& state, QWidget* over,
                                                                 std::shared_ptr<SplitStore> store,
                                                                 SplitSheetInputs inputs);

  // The expense saved, once saving has succeeded.
  [[nodiscard]] const std::optional<SplitExpense>& saved() const noexcept { return saved_; }
  // The uid every save of a new expense uses; none when editing.
  [[nodiscard]] const std::optional<QString>& newExpenseUid() const noexcept { return newExpenseUid_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct ItemLine;

  void buildFrame();
  void fillFromEditing();
  // Makes the chips, the method's rows, the items and the payer list again.
  void rebuild();
  // Works the preview and the result out again.
  void refresh();
  // Every change clears both failures before it takes effect.
  void changed();
  void toggleMember(const QString& key);
  void toggleAssignee(std::size_t item, const QString& key);
  void setMethod(SplitMethod method);
  void addItem();
  void removeItem(std::size_t item);
  void addPerson();
  void save();

  [[nodiscard]] QLineEdit* perPersonField(const QString& key);
  [[nodiscard]] SplitSheetDraft draft() const;
  [[nodiscard]] QString currency() const;
  [[nodiscard]] QStringList selectedByKey() const;
  [[nodiscard]] QLineEdit* amountField(const QString& name, bool negative);

  StateContainer& state_;
  std::shared_ptr<SplitStore> store_;
  SplitSheetInputs inputs_;
  SplitNumberMarks marks_;
  std::unique_ptr<StateSubscription> marksWatch_;
  std::uint64_t storeListener_ = 0;
  bool readOnly_ = false;

  QStringList selected_;
  QString payerId_;
  SplitMethod method_;
  InsertionOrderedMap<int> weights_;
  std::map<QString, QLineEdit*> perPerson_;
  std::vector<std::unique_ptr<ItemLine>> items_;
  std::optional<QString> newExpenseUid_;
  std::optional<SplitExpense> saved_;
  QString saveFailure_;
  QString addFailure_;
  bool saving_ = false;

  QLineEdit* description_ = nullptr;
  QLineEdit* total_ = nullptr;
  UnderstoodLine* totalUnderstood_ = nullptr;
  QWidget* chips_ = nullptr;
  QLineEdit* newPerson_ = nullptr;
  std::map<SplitMethod, QPushButton*> methodButtons_;
  QWidget* methodSection_ = nullptr;
  QVBoxLayout* methodHolder_ = nullptr;
  QLineEdit* tax_ = nullptr;
  QLineEdit* tip_ = nullptr;
  QComboBox* payer_ = nullptr;
  QLabel* resultMessage_ = nullptr;
  QWidget* resultCard_ = nullptr;
  QVBoxLayout* resultRows_ = nullptr;
  InlineFailure* failure_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QWidget* parking_ = nullptr;  // holds the kept fields while their rows are made again
};

}  // namespace pv
