// A favourites store in memory for tests: it records every write, can hold
// writes until released and can fail them.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/state/state_container.h"
#include "reports/favourites/favorite_reports_store.h"
#include "reports/state/favorite_reports_state.h"

namespace pv::testsupport {

class FakeFavoritesStore final : public FavoriteReportsStore {
 public:
  explicit FakeFavoritesStore(std::optional<QString> text = std::nullopt) : stored(std::move(text)) {}

  QFuture<std::optional<QString>> read() override {
    ++reads;
    if (failRead) return QtFuture::makeExceptionalFuture<std::optional<QString>>(
        std::make_exception_ptr(std::runtime_error("read failed")));
    return QtFuture::makeReadyFuture(stored);
  }
  QFuture<void> write(std::optional<QString> text) override {
    writes.push_back(text);
    if (failWrites) return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(std::runtime_error("disk full")));
    if (holdWrites) {
      held.push_back(std::make_shared<QPromise<void>>());
      held.back()->start();
      stored = std::move(text);
      return held.back()->future();
    }
    stored = std::move(text);
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> backUpUnreadable(QString text) override {
    backups.push_back(text);
    return QtFuture::makeReadyFuture();
  }
  // Finishes the writes held so far.
  void release() {
    for (const auto& promise : held) promise->finish();
    held.clear();
  }

  std::optional<QString> stored;
  std::vector<std::optional<QString>> writes;
  std::vector<QString> backups;
  std::vector<std::shared_ptr<QPromise<void>>> held;
  int reads = 0;
  bool failRead = false;
  bool failWrites = false;
  bool holdWrites = false;
};

inline Override fakeFavoritesStore(const std::shared_ptr<FakeFavoritesStore>& store) {
  return Override::of(favoriteReportsStoreProvider,
                      ComputedProvider<std::shared_ptr<FavoriteReportsStore>>(
                          QStringLiteral("favoriteReportsStoreProvider"),
                          [store](Ref&) -> std::shared_ptr<FavoriteReportsStore> { return store; }));
}

}  // namespace pv::testsupport
