#include "app/preferences/document_preferences.h"

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <array>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "database/engine/transaction_context.h"
#include "database/schema/settings_store.h"
#include "app/state/database_provider.h"
#include "app/state/platform_values.h"

namespace pv {
namespace {

int daysIn(int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[static_cast<std::size_t>(month - 1)];
}

QString key(const char* name) { return QString::fromLatin1(name); }

// `parse` of the document's text setting, read and parsed on its worker
// (none when no document is open); a failure gives `fallback`.
template <class T, class Parse>
QFuture<T> parsedSetting(AppDatabase* db, const char* name, Parse parse, T fallback) {
  if (db == nullptr) return QtFuture::makeReadyFuture(parse(std::optional<QString>()));
  QFuture<T> read = db->run<T>([db, setting = key(name), parse](Connection& connection) {
    return parse(readSetting(connection, db->settings(), setting));
  });
  return recoverOn(std::move(read), [fallback] { return fallback; });
}

QFuture<void> writePreference(StateContainer& container, const char* name, const QString& value) {
  AppDatabase* const db = container.read(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture();
  return db->setSetting(key(name), value);
}

}  // namespace

FiscalYearStart FiscalYearStart::clamped(int month, int day) {
  const int m = std::clamp(month, 1, 12);
  return {m, std::clamp(day, 1, daysIn(m))};
}

FiscalYearStart FiscalYearStart::parse(const std::optional<QString>& stored) {
  static const QRegularExpression form(QStringLiteral("\\A([0-9]{2})-([0-9]{2})\\z"));
  const QRegularExpressionMatch match = form.match(stored.value_or(QString()));
  if (!match.hasMatch()) return {};
  const int month = match.captured(1).toInt();
  const int day = match.captured(2).toInt();
  if (month < 1 || month > 12 || day < 1 || day > daysIn(month)) return {};
  return {month, day};
}

QString FiscalYearStart::stored() const {
  return QStringLiteral("%1-%2").arg(month_, 2, 10, QLatin1Char('0')).arg(day_, 2, 10, QLatin1Char('0'));
}


std::optional<qint64> ActivePortfolio::read(const std::optional<QString>& stored) const {
  // Unreadable or unparsable: the default stays.
  bool parsed = false;
  const qint64 id = stored ? stored->toLongLong(&parsed) : 0;
  if (!parsed) return std::nullopt;
  return id;
}

QFuture<FiscalYearStart> FiscalYearController::buildAsync(Ref& ref) {
  return parsedSetting(ref.watch(databaseProvider), kFiscalYearStartSetting, &FiscalYearStart::parse,
                       FiscalYearStart());
}

QFuture<void> FiscalYearController::set(int month, int day) {
  const FiscalYearStart value = FiscalYearStart::clamped(month, day);
  settle(value);
  return writePreference(container(), kFiscalYearStartSetting, value.stored());
}

bool FutureBillsController::allowed(int months) {
  return (months >= 0 && months <= 12) || months == 18 || months == 24 || months == 36 || months == 48 ||
         months == 60;
}

QFuture<int> FutureBillsController::buildAsync(Ref& ref) {
  return parsedSetting(
      ref.watch(databaseProvider), kFutureBillsMonthsSetting,
      [](const std::optional<QString>& stored) {
        bool parsed = false;
        const int months = stored.value_or(QString()).toInt(&parsed);
        return parsed && allowed(months) ? months : 0;
      },
      0);
}

QFuture<void> FutureBillsController::set(int months) {
  if (!allowed(months)) return QtFuture::makeReadyFuture();
  settle(months);
  return writePreference(container(), kFutureBillsMonthsSetting, QString::number(months));
}

bool duplicateCheckWarningEnabled(AppDatabase& db, TransactionContext& tx) {
  return readSetting(tx.connection(), db.settings(), key(kDuplicateCheckWarningSetting)) != QStringLiteral("false");
}

QFuture<bool> duplicateCheckWarningEnabled(AppDatabase& db) {
  // Read and compared on the worker: nothing continues its future.
  return db.run<bool>([&db](Connection& connection) {
    return readSetting(connection, db.settings(), key(kDuplicateCheckWarningSetting)) != QStringLiteral("false");
  });
}

QFuture<std::optional<QString>> legacyDocumentTheme(AppDatabase& db) {
  return db.getSetting(QString::fromLatin1(kLegacyThemeSetting));
}

QFuture<bool> DuplicateCheckWarning::buildAsync(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture(true);
  return duplicateCheckWarningEnabled(*db);
}

QFuture<void> DuplicateCheckWarning::set(bool on) {
  settle(on);
  return writePreference(container(), kDuplicateCheckWarningSetting,
                         on ? QStringLiteral("true") : QStringLiteral("false"));
}

PlatformPreferences::~PlatformPreferences() = default;

namespace {

std::unique_ptr<QSettings> settingsAt(const QString& path) {
  return path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace

std::optional<bool> QSettingsPreferences::boolean(const QString& name) const {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  if (settings->status() != QSettings::NoError) throw StateError("the preferences cannot be read");
  if (!settings->contains(name)) return std::nullopt;
  return settings->value(name).toBool();
}

void QSettingsPreferences::setBoolean(const QString& name, bool value) {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  settings->setValue(name, value);
  settings->sync();
  if (settings->status() != QSettings::NoError) throw StateError("the preferences cannot be written");
}

std::optional<QStringList> QSettingsPreferences::stringList(const QString& name) const {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  if (settings->status() != QSettings::NoError) throw StateError("the preferences cannot be read");
  if (!settings->contains(name)) return std::nullopt;
  return settings->value(name).toStringList();
}

void QSettingsPreferences::setStringList(const QString& name, const QStringList& value) {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  settings->setValue(name, value);
  settings->sync();
  if (settings->status() != QSettings::NoError) throw StateError("the preferences cannot be written");
}

QFuture<bool> WholeLedgerDisclosureSeen::buildAsync(Ref& ref) {
  if (ref.read(captureTargetProvider).has_value()) return QtFuture::makeReadyFuture(true);
  try {
    return QtFuture::makeReadyFuture(
        ref.read(platformPreferencesProvider)->boolean(key(kWholeLedgerDisclosureSeenPreference)).value_or(false));
  } catch (...) {
    return QtFuture::makeReadyFuture(false);
  }
}

void WholeLedgerDisclosureSeen::markSeen() {
  if (container().read(captureTargetProvider).has_value()) return;
  settle(true);
  try {
    container().read(platformPreferencesProvider)->setBoolean(key(kWholeLedgerDisclosureSeenPreference), true);
  } catch (...) {
    // Forgotten: the notice may come back at the next start.
  }
}

}  // namespace pv
