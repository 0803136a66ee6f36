#include "app/state/state_container.h"
#include "cloud/auth/two_step_card_store.h"

#include <QLoggingCategory>
#include <QSettings>

namespace pv {
namespace {

Q_LOGGING_CATEGORY(cardStoreLog, "pv.cloud.auth.two_step_card")

std::unique_ptr<QSettings> settingsAt(const QString& path) {
  return path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString keyOf(const QString& uid) { return QString::fromLatin1(kTwoStepBankCardDismissedPreference) + uid; }

}  // namespace

TwoStepCardStore::~TwoStepCardStore() = default;

bool SharedPreferencesTwoStepCardStore::wasDismissed(const QString& uid) const {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  if (settings->status() != QSettings::NoError) {
    qCWarning(cardStoreLog) << "could not read who put the two-step card aside";
    return false;
  }
  const QVariant value = settings->value(keyOf(uid));
  return value.isValid() && value.toBool();
}

void SharedPreferencesTwoStepCardStore::markDismissed(const QString& uid) {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  settings->setValue(keyOf(uid), true);
  settings->sync();
  if (settings->status() != QSettings::NoError) {
    qCWarning(cardStoreLog) << "could not save that the two-step card was put aside";
  }
}

const ComputedProvider<std::shared_ptr<TwoStepCardStore>> twoStepCardStoreProvider(
    QStringLiteral("twoStepCardStoreProvider"), [](Ref&) -> std::shared_ptr<TwoStepCardStore> {
      return std::make_shared<SharedPreferencesTwoStepCardStore>();
    });

}  // namespace pv
