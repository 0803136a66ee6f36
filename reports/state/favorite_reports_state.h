// The open document's favourite reports as a value of the state graph:
// loaded from the document's "reports.favorites" when first watched, again
// for another document, and changed only through the controller, which
// shows each new list before it writes it. UI thread only; the operations'
// futures finish on the UI thread.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/async_value.h"
#include "app/state/future_value.h"
#include "app/state/state_fwd.h"
#include "reports/favourites/favorite_report_list.h"
#include "reports/favourites/favorite_reports_store.h"

namespace pv {

// The store over the open document's settings, taking the database from
// the state at each call; without a document every call fails.
class DocumentFavoriteReportsStore final : public FavoriteReportsStore {
 public:
  explicit DocumentFavoriteReportsStore(StateContainer& container) : container_(container) {}
  [[nodiscard]] QFuture<std::optional<QString>> read() override;
  [[nodiscard]] QFuture<void> write(std::optional<QString> text) override;
  [[nodiscard]] QFuture<void> backUpUnreadable(QString text) override;

 private:
  StateContainer& container_;
};

// Loading while the first read runs; a failed read, or text that does not
// read, gives the empty list.
class FavoriteReportsController final
    : public LoadOnceController<AsyncValue<FavoriteReports>, std::optional<QString>> {
 public:
  AsyncValue<FavoriteReports> build(Ref& ref) override;

  // Each works on the list current when it starts (waiting for the first
  // load), publishes a changed list at once and completes when it is
  // written. A failed write shows the list from before again and fails the
  // operation with the write's error.
  [[nodiscard]] QFuture<FavoriteAddOutcome> add(FavoriteReport report, bool overwrite = false);
  [[nodiscard]] QFuture<FavoriteRenameOutcome> rename(QString from, QString to, bool overwrite = false);
  [[nodiscard]] QFuture<void> remove(QString name);

 private:
  void loaded(const std::optional<QString>& text) override;
  void loadFailed(const std::exception_ptr& error) override;
  void settleWith(FavoriteReports list);
  void withCurrent(std::function<void(const FavoriteReports&)> then);
  [[nodiscard]] QFuture<void> save(FavoriteReports previous, FavoriteReports next);

  // The stored text when it did not read: copied aside before the first save.
  std::optional<QString> unreadable_;
  std::vector<std::function<void(const FavoriteReports&)>> waiting_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

extern const ComputedProvider<std::shared_ptr<FavoriteReportsStore>> favoriteReportsStoreProvider;
extern const ControllerProvider<FavoriteReportsController> favoriteReportsProvider;

// Shows a favourite: its criteria first, then its kind.
void openFavoriteReport(StateContainer& container, const FavoriteReport& favorite);

}  // namespace pv
