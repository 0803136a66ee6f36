// The machine-wide preferences the reminders remember: which occurrences
// were announced, per document and portfolio, and whether permission was
// asked. Reads throw when the store or the entry cannot be read; callers
// treat that as missing. UI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pv {

inline constexpr const char* kReminderNotifiedKeysPrefix = "reminder_notified_keys::";
inline constexpr const char* kReminderUnconfirmedShownPrefix = "reminder_unconfirmed_shown::";
inline constexpr const char* kReminderPermissionAskedPreference = "reminder_notification_permission_asked";

class ReminderPreferences {
 public:
  virtual ~ReminderPreferences();

  // None when missing; throws when unreadable or of another kind.
  [[nodiscard]] virtual std::optional<QStringList> textList(const QString& key) const = 0;
  [[nodiscard]] virtual std::optional<QString> text(const QString& key) const = 0;
  [[nodiscard]] virtual std::optional<bool> boolean(const QString& key) const = 0;
  // Throw when the store cannot be written.
  virtual void setTextList(const QString& key, const QStringList& value) = 0;
  virtual void setText(const QString& key, const QString& value) = 0;
  virtual void setBoolean(const QString& key, bool value) = 0;
};

// Through QSettings: the platform's own store, or the INI file at `path`.
class QSettingsReminderPreferences final : public ReminderPreferences {
 public:
  explicit QSettingsReminderPreferences(QString path = {}) : path_(std::move(path)) {}

  [[nodiscard]] std::optional<QStringList> textList(const QString& key) const override;
  [[nodiscard]] std::optional<QString> text(const QString& key) const override;
  [[nodiscard]] std::optional<bool> boolean(const QString& key) const override;
  void setTextList(const QString& key, const QStringList& value) override;
  void setText(const QString& key, const QString& value) override;
  void setBoolean(const QString& key, bool value) override;

 private:
  QString path_;
};

// Whether permission was asked: false when missing or unreadable.
[[nodiscard]] bool reminderPermissionAsked(const ReminderPreferences& preferences);
// Marks it asked; a failed write is dropped.
void markReminderPermissionAsked(ReminderPreferences& preferences);

}  // namespace pv
