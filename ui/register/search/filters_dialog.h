// The register's filters dialog: every filter of an account's query but
// the search text, edited on a working copy that reaches the query only on
// Apply. Opened by the search bar. UI thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

#include "core/money.h"
#include "database/values/accounts/account_money_style.h"
#include "ui/register/search/filters_draft.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pv {

class StateContainer;

struct CheckListEntry {
  qint64 id = 0;
  QString name{};
};

// A bordered, scrolling list of names with a checkbox each; every tick or
// untick hands a whole new set to `changed`.
class CheckList final : public QWidget {
 public:
  CheckList(std::vector<CheckListEntry> entries, std::function<void(RegisterIdSet)> changed,
            QWidget* parent = nullptr);
  void setTicked(const RegisterIdSet& ticked);
  [[nodiscard]] QListWidget& list() const { return *list_; }

 private:
  std::vector<CheckListEntry> entries_;
  std::function<void(RegisterIdSet)> changed_;
  RegisterIdSet ticked_;
  QListWidget* list_;
};

// What the dialog opens with; the lists as loaded now, empty while loading.
struct FiltersDialogInputs {
  RegisterQuery query{};
  std::vector<CheckListEntry> categories{};
  std::vector<CheckListEntry> payees{};
  std::vector<CheckListEntry> tags{};
  std::optional<MoneyStyle> moneyStyle{};  // none while pending
  NumberMarks marks{};
  FiscalYearStart fiscalStart{};
  QDate today{};
};

class FiltersDialog final : public QDialog {
 public:
  static constexpr int kWidth = 460;

  // `applied` hears the query of an Apply; Cancel and dismissing say
  // nothing. `state` outlives the dialog.
  FiltersDialog(StateContainer& state, FiltersDialogInputs inputs, std::function<void(RegisterQuery)> applied,
                QWidget* parent = nullptr);

  [[nodiscard]] const FiltersDraft& draft() const noexcept { return draft_; }

 private:
  QWidget* buildContent();
  QWidget* amountField(const QString& label, const QString& name, QLineEdit*& field);
  void showDraft();
  void apply();

  StateContainer& state_;
  FiltersDialogInputs inputs_;
  std::function<void(RegisterQuery)> applied_;
  FiltersDraft draft_;
  QButtonGroup* types_ = nullptr;
  QComboBox* period_ = nullptr;
  QLineEdit* minField_ = nullptr;
  QLineEdit* maxField_ = nullptr;
  std::vector<QPushButton*> stateChips_;
  QCheckBox* unreconciled_ = nullptr;
  CheckList* categories_ = nullptr;
  CheckList* payees_ = nullptr;
  CheckList* tags_ = nullptr;
};

}  // namespace pv
