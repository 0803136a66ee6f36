#include "ui/foundation/document_preferences.h"

#include "database/database.h"
#include "ui/foundation/app_state.h"

namespace pv {

qint64 ActivePortfolio::build(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  reading_.reset();  // a read of the document before is dropped
  if (db != nullptr) {
    reading_ = std::make_unique<QFutureWatcher<std::optional<QString>>>();
    QFutureWatcher<std::optional<QString>>* watcher = reading_.get();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher] {
      std::optional<QString> stored;
      try {
        stored = watcher->future().result();
      } catch (...) {
        return;  // unreadable: the default stays
      }
      bool parsed = false;
      const qint64 id = stored ? stored->toLongLong(&parsed) : 0;
      if (parsed) setState(id);
    });
    watcher->setFuture(db->getSetting(QString::fromLatin1(kActivePortfolioSetting)));
  }
  return 1;
}

void ActivePortfolio::set(qint64 portfolioId) {
  setState(portfolioId);
  if (AppDatabase* const db = container().read(databaseProvider)) {
    (void)db->setSetting(QString::fromLatin1(kActivePortfolioSetting), QString::number(portfolioId));
  }
}

}  // namespace pv
