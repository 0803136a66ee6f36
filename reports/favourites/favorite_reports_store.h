// Where the document's favourite reports are kept: its setting
// "reports.favorites". Futures finish on the store's own thread (the
// document's worker for the document store); continue them through
// core/future_watch.h.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace pv {

class FavoriteReportsStore {
 public:
  virtual ~FavoriteReportsStore() = default;
  // The stored text, or none.
  [[nodiscard]] virtual QFuture<std::optional<QString>> read() = 0;
  // Stores the text; none removes the stored value.
  [[nodiscard]] virtual QFuture<void> write(std::optional<QString> text) = 0;
  // Keeps a stored text that could not be read in a place of its own, so
  // that the next write does not destroy it.
  [[nodiscard]] virtual QFuture<void> backUpUnreadable(QString text) = 0;
};

}  // namespace pv
