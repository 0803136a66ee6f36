// The Payees section of the main window: the payees of the active portfolio
// (and those of all portfolios) in a managed list, where they are added,
// renamed, scoped, given details and a default category, deactivated,
// deleted, merged, purged of unused ones, restored from the trash and
// tidied, through the payees' service. Deletions and merges can be undone.
// The selection is the page's only state; everything else comes from the
// state graph. A write that fails says so in a failure bar. UI thread only.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "database/tables/payees_table.h"
#include "ledger/lists/list_result.h"

class QLabel;
class QStackedWidget;

namespace pv {

class AppDatabase;
class ManagedEntityList;
class PayeeActions;
struct EntityRowAction;
struct ManagedEntity;
struct ManagedEntityListParts;

class PayeesPage final : public QWidget {
 public:
  explicit PayeesPage(StateContainer& container, QWidget* parent = nullptr);
  ~PayeesPage() override;

  [[nodiscard]] const std::set<qint64>& selection() const noexcept { return selection_; }

 private:
  void refreshSoon();
  void refresh();
  // Listens to the payee list in use: all payees and the ones in use while
  // inactive ones show, else the active ones.
  void followList(bool showInactive);
  [[nodiscard]] ManagedEntityListParts listParts();
  [[nodiscard]] QWidget* toolbar();
  [[nodiscard]] std::vector<EntityRowAction> rowActions(const ManagedEntity& entity) const;
  void rowAction(const ManagedEntity& entity, const QString& key);
  [[nodiscard]] std::optional<QString> subtitleOf(qint64 payeeId) const;
  [[nodiscard]] const Payee* listed(qint64 payeeId) const;

  // The flows behind the toolbar and the row actions (payees_page_flows.cpp).
  void remove(const ManagedEntity& entity);
  void merge();
  void deleteUnused();
  void chooseDefaultCategory(qint64 payeeId);
  void showTrash();

  // Runs the action on the open document's service and shows its result;
  // the action's future as a void one.
  QFuture<void> write(const std::function<QFuture<ListResult>(const PayeeActions&)>& action);
  // The failure's classified message, once.
  void showFailure(const std::exception_ptr& error);
  // Runs `step` from the event loop, outside the handler of the row or
  // toolbar button that asked for it: a re-render may replace that button.
  void later(std::function<void()> step);
  // The open document; null while none is open.
  [[nodiscard]] std::shared_ptr<AppDatabase> document() const;

  StateContainer& container_;
  QStackedWidget* stack_;
  QWidget* loading_;
  QLabel* failed_;
  ManagedEntityList* list_;
  std::set<qint64> selection_;
  std::optional<bool> following_;
  std::vector<StateSubscription> listWatches_;
  bool refreshPending_ = false;
  QPointer<QWidget> awaitedModal_;

  // What the last rendering showed.
  std::vector<Payee> payees_;
  std::map<qint64, std::size_t> payeeAt_;  // into payees_, by id
  std::map<qint64, QString> categoryNames_;
  QStringList categoryList_;
  std::set<qint64> inUse_;
  bool showInactive_ = false;
  bool manyPortfolios_ = false;
  qint64 activePortfolioId_ = 0;
  QString activePortfolioName_;
};

}  // namespace pv
