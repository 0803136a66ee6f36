// Preferences that belong to the open document and travel with it. Each
// reads its setting when it builds and builds again for another document;
// a setter changes the state before it writes. Its builds' futures finish on
// the application's thread, from its event loop; the others on the
// document's worker thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "app/preferences/document_setting_preference.h"
#include "app/state/future_value.h"
#include "app/state/state_fwd.h"

namespace pv {

class AppDatabase;
class TransactionContext;

inline constexpr const char* kActivePortfolioSetting = "active.portfolio";
inline constexpr const char* kFiscalYearStartSetting = "reports.fiscalYearStart";
inline constexpr const char* kFutureBillsMonthsSetting = "register.futureBills.months";
inline constexpr const char* kDuplicateCheckWarningSetting = "register.duplicateCheckWarning";
// Where older versions kept the theme; the launch moves it to the machine.
inline constexpr const char* kLegacyThemeSetting = "app.theme";
// A machine-wide preference, the same for every document.
inline constexpr const char* kWholeLedgerDisclosureSeenPreference = "whole_ledger_disclosure_seen";

// The first day of the fiscal year; February has 28 days here.
class FiscalYearStart {
 public:
  FiscalYearStart() = default;  // 01-01
  // The month clamped to 1..12, then the day to the month's length.
  [[nodiscard]] static FiscalYearStart clamped(int month, int day);
  // "MM-DD" exactly, a real day of the year (02-29 is not); else 01-01.
  [[nodiscard]] static FiscalYearStart parse(const std::optional<QString>& stored);

  [[nodiscard]] int month() const noexcept { return month_; }
  [[nodiscard]] int day() const noexcept { return day_; }
  [[nodiscard]] QString stored() const;
  [[nodiscard]] QString toString() const { return QStringLiteral("FiscalYearStart(") + stored() + u')'; }
  friend bool operator==(const FiscalYearStart&, const FiscalYearStart&) = default;

 private:
  FiscalYearStart(int month, int day) : month_(month), day_(day) {}
  int month_ = 1;
  int day_ = 1;
};

// The active portfolio's id: 1 until the document's stored choice is read;
// the stored id is not checked against the portfolios. A set() before the
// read lands wins over it.
class ActivePortfolio final : public DocumentSettingPreference<qint64> {
 public:
  ActivePortfolio() : DocumentSettingPreference(kActivePortfolioSetting) {}
  // Writes the setting without awaiting it; a failed write goes unreported.
  void set(qint64 portfolioId) { change(portfolioId); }

 private:
  [[nodiscard]] qint64 initial() const override { return 1; }
  [[nodiscard]] std::optional<qint64> read(const std::optional<QString>& stored) const override;
  [[nodiscard]] QString written(const qint64& value) const override { return QString::number(value); }
};

class FiscalYearController final : public AsyncController<FiscalYearStart> {
 public:
  // The state changes at once; the write's failure reaches the caller and
  // leaves the state as set.
  QFuture<void> set(int month, int day);

 protected:
  QFuture<FiscalYearStart> buildAsync(Ref& ref) override;
};

// Months of future bills the register shows: 0 to 12, 18, 24, 36, 48 or 60.
class FutureBillsController final : public AsyncController<int> {
 public:
  [[nodiscard]] static bool allowed(int months);
  // Another number changes and writes nothing.
  QFuture<void> set(int months);

 protected:
  QFuture<int> buildAsync(Ref& ref) override;
};

// True unless the document's setting is exactly "false".
[[nodiscard]] bool duplicateCheckWarningEnabled(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<bool> duplicateCheckWarningEnabled(AppDatabase& db);

// The theme text an older version kept in the document, or none.
[[nodiscard]] QFuture<std::optional<QString>> legacyDocumentTheme(AppDatabase& db);

class DuplicateCheckWarning final : public AsyncController<bool> {
 public:
  QFuture<void> set(bool on);

 protected:
  QFuture<bool> buildAsync(Ref& ref) override;
};

// Machine-wide key-value preferences of the user.
class PlatformPreferences {
 public:
  virtual ~PlatformPreferences();
  // None when missing; throws when the store cannot be read.
  [[nodiscard]] virtual std::optional<bool> boolean(const QString& key) const = 0;
  virtual void setBoolean(const QString& key, bool value) = 0;
  // As boolean, for a list of texts; throws when the store cannot be read
  // or written.
  [[nodiscard]] virtual std::optional<QStringList> stringList(const QString& key) const = 0;
  virtual void setStringList(const QString& key, const QStringList& value) = 0;
};

// The user's preferences through QSettings: the platform's own store, or an
// INI file at `path` when one is given.
class QSettingsPreferences final : public PlatformPreferences {
 public:
  explicit QSettingsPreferences(QString path = {}) : path_(std::move(path)) {}
  [[nodiscard]] std::optional<bool> boolean(const QString& key) const override;
  void setBoolean(const QString& key, bool value) override;
  [[nodiscard]] std::optional<QStringList> stringList(const QString& key) const override;
  void setStringList(const QString& key, const QStringList& value) override;

 private:
  QString path_;
};

// Whether the user has seen that a report loads the whole ledger: always
// while a capture target is set; otherwise the machine-wide preference,
// false when missing or unreadable.
class WholeLedgerDisclosureSeen final : public AsyncController<bool> {
 public:
  // A failed write is forgotten.
  void markSeen();

 protected:
  QFuture<bool> buildAsync(Ref& ref) override;
};

}  // namespace pv
