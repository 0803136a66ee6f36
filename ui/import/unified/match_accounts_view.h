// The view that maps each statement of an OFX download to a local account,
// or to one it creates, then imports every statement through the statement
// import service after a "pre-import" backup and sums up the outcome. Built
// inside the unified import page. UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "import/statements/bank_feed_import_service.h"
#include "ui/import/unified/ofx_account_matching.h"

class QVBoxLayout;

namespace pv {

class StateContainer;

inline constexpr const char* kMatchImportFailed = "The import could not be completed.";

class MatchAccountsView final : public QWidget {
 public:
  // `container` must outlive the view and the run it starts.
  MatchAccountsView(StateContainer& container, std::vector<OfxAccountMatch> matches, std::function<void()> onDone,
                    QWidget* parent = nullptr);

  // The local account chosen per statement; none: create one.
  [[nodiscard]] const std::vector<std::optional<qint64>>& choices() const noexcept { return choice_; }

 private:
  struct Totals {
    BankFeedImportReport report;
    int accounts = 0;
  };

  void runAll();
  // Imports statement `index` and those after it.
  void runFrom(std::size_t index, Totals totals);
  void fail();
  void finish(const Totals& totals);
  void refresh();
  [[nodiscard]] QWidget* formView();
  [[nodiscard]] QWidget* summaryView();

  StateContainer& container_;
  std::vector<OfxAccountMatch> matches_;
  std::function<void()> onDone_;
  std::vector<std::optional<qint64>> choice_;
  std::vector<std::pair<qint64, QString>> accounts_;  // id, name, in list order
  bool documentOpen_ = false;
  bool busy_ = false;
  std::optional<BankFeedImportReport> report_;
  std::optional<QString> errorText_;
  int accountsImported_ = 0;

  QVBoxLayout* column_ = nullptr;
  QWidget* view_ = nullptr;
};

}  // namespace pv
