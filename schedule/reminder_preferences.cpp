#include "schedule/reminder_preferences.h"

#include <QSettings>
#include <QVariant>

#include <memory>

#include "core/error.h"

namespace pv {
namespace {

std::unique_ptr<QSettings> settingsAt(const QString& path) {
  return path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// The stored value, none when missing; throws when the store is unreadable.
std::optional<QVariant> storedValue(const QString& path, const QString& key) {
  const std::unique_ptr<QSettings> settings = settingsAt(path);
  if (settings->status() != QSettings::NoError) throw Error("the reminder preferences cannot be read");
  if (!settings->contains(key)) return std::nullopt;
  return settings->value(key);
}

void store(const QString& path, const QString& key, const QVariant& value) {
  const std::unique_ptr<QSettings> settings = settingsAt(path);
  settings->setValue(key, value);
  settings->sync();
  if (settings->status() != QSettings::NoError) throw Error("the reminder preferences cannot be written");
}

[[noreturn]] void unreadable(const QString& key) {
  throw Error("the reminder preference " + key.toStdString() + " holds another kind of value");
}

}  // namespace

ReminderPreferences::~ReminderPreferences() = default;

std::optional<QStringList> QSettingsReminderPreferences::textList(const QString& key) const {
  const std::optional<QVariant> value = storedValue(path_, key);
  if (!value.has_value()) return std::nullopt;
  // An INI file keeps an empty list as an invalid value and a list of one
  // text as that text.
  switch (value->metaType().id()) {
    case QMetaType::UnknownType: return QStringList();
    case QMetaType::QString: return QStringList{value->toString()};
    case QMetaType::QStringList: return value->toStringList();
    default: unreadable(key);
  }
}

std::optional<QString> QSettingsReminderPreferences::text(const QString& key) const {
  const std::optional<QVariant> value = storedValue(path_, key);
  if (!value.has_value()) return std::nullopt;
  if (value->metaType().id() != QMetaType::QString) unreadable(key);
  return value->toString();
}

std::optional<bool> QSettingsReminderPreferences::boolean(const QString& key) const {
  const std::optional<QVariant> value = storedValue(path_, key);
  if (!value.has_value()) return std::nullopt;
  if (value->metaType().id() == QMetaType::Bool) return value->toBool();
  // An INI file gives every plain value back as text.
  if (value->metaType().id() == QMetaType::QString) {
    const QString text = value->toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  }
  unreadable(key);
}

void QSettingsReminderPreferences::setTextList(const QString& key, const QStringList& value) {
  store(path_, key, value);
}

void QSettingsReminderPreferences::setText(const QString& key, const QString& value) { store(path_, key, value); }

void QSettingsReminderPreferences::setBoolean(const QString& key, bool value) { store(path_, key, value); }

bool reminderPermissionAsked(const ReminderPreferences& preferences) {
  try {
    return preferences.boolean(QString::fromLatin1(kReminderPermissionAskedPreference)).value_or(false);
  } catch (...) {
    return false;
  }
}

void markReminderPermissionAsked(ReminderPreferences& preferences) {
  try {
    preferences.setBoolean(QString::fromLatin1(kReminderPermissionAskedPreference), true);
  } catch (...) {
    // Dropped: the next request asks again.
  }
}

}  // namespace pv
