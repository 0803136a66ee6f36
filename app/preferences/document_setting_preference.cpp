#include "app/preferences/document_setting_preference.h"

#include <QObject>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/database.h"

namespace pv::preference_detail {

SettingSlot::SettingSlot(QString key) : key_(std::move(key)), anchor_(std::make_unique<QObject>()) {}

SettingSlot::~SettingSlot() = default;

void SettingSlot::startLoad(Ref& ref, std::function<void(const std::optional<QString>&)> loaded) {
  db_ = ref.watch(databaseProvider);
  changed_ = false;
  const std::uint64_t generation = ++generation_;
  if (db_ == nullptr) return;
  whenFinished(anchor_.get(), db_->getSetting(key_),
               [this, generation, loaded = std::move(loaded)](const QFuture<std::optional<QString>>& read) {
                 if (generation != generation_ || changed_ || !holdsValue(read)) return;
                 loaded(read.result());
               });
}

void SettingSlot::write(const QString& text) {
  changed_ = true;
  if (db_ != nullptr) (void)db_->setSetting(key_, text);
}

}  // namespace pv::preference_detail
