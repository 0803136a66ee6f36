#include "app/state/state_container.h"
#include "cloud/auth/confirm_email_prompt_store.h"

#include <QLoggingCategory>
#include <QSettings>

namespace pv {
namespace {

Q_LOGGING_CATEGORY(promptStoreLog, "pv.cloud.auth.confirm_email")

std::unique_ptr<QSettings> settingsAt(const QString& path) {
  return path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString keyOf(const QString& uid) { return QString::fromLatin1(kConfirmEmailPromptedPreference) + uid; }

}  // namespace

ConfirmEmailPromptStore::~ConfirmEmailPromptStore() = default;

bool SharedPreferencesConfirmEmailPromptStore::wasPrompted(const QString& uid) const {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  if (settings->status() != QSettings::NoError) {
    qCWarning(promptStoreLog) << "could not read whom the e-mail confirmation was offered to";
    return false;
  }
  const QVariant value = settings->value(keyOf(uid));
  return value.isValid() && value.toBool();
}

void SharedPreferencesConfirmEmailPromptStore::markPrompted(const QString& uid) {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  settings->setValue(keyOf(uid), true);
  settings->sync();
  if (settings->status() != QSettings::NoError) {
    qCWarning(promptStoreLog) << "could not save that the e-mail confirmation was offered";
  }
}

const ComputedProvider<std::shared_ptr<ConfirmEmailPromptStore>> confirmEmailPromptStoreProvider(
    QStringLiteral("confirmEmailPromptStoreProvider"), [](Ref&) -> std::shared_ptr<ConfirmEmailPromptStore> {
      return std::make_shared<SharedPreferencesConfirmEmailPromptStore>();
    });

}  // namespace pv
