// The data side of the amount formula functions Balance and Interest: a
// source over one snapshot of the ledger that works out an account's
// balance on a day and the net of its bills before a day, and hands out the
// resolvers a formula's calls go to. Not thread-safe: a source is used by
// one thread at a time (the UI thread, or the worker that loaded it); its
// caches fill during evaluation.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/amount_function.h"
#include "core/decimal.h"

namespace pv {

struct Account;
struct AmountFunctionData;
struct ScheduledTransaction;
class ScheduleAmountContext;

class AmountFunctionSource : public std::enable_shared_from_this<AmountFunctionSource> {
 public:
  [[nodiscard]] static std::shared_ptr<AmountFunctionSource> make(AmountFunctionData data);
  ~AmountFunctionSource();
  AmountFunctionSource(const AmountFunctionSource&) = delete;
  AmountFunctionSource& operator=(const AmountFunctionSource&) = delete;

  [[nodiscard]] bool ready() const noexcept;
  [[nodiscard]] const AmountFunctionData& data() const noexcept { return *data_; }

  // The resolver of an amount field on the account: no day, and the user's
  // date format accepted besides ISO dates.
  [[nodiscard]] std::shared_ptr<AmountFunctionResolver> forField(qint64 accountId);
  // The resolver of a schedule's amount on the account and day.
  [[nodiscard]] std::shared_ptr<AmountFunctionResolver> forSchedule(qint64 accountId, QDate day,
                                                                    bool isoDatesOnly = true);

  // With a day: the running balance after the account's last transaction on
  // or before it (the opening balance when there is none); without one the
  // balance after every transaction, future-dated ones included.
  [[nodiscard]] Decimal balanceOf(qint64 accountId, std::optional<QDate> day = std::nullopt);
  // The net (deposits minus payments) of the account's bill occurrences
  // dated before `day`; none when one of them cannot be worked out.
  [[nodiscard]] std::optional<Decimal> billsBefore(qint64 accountId, QDate day);

  // The memoised working out of schedules' amounts over this source; made
  // on first use and kept as long as the source.
  [[nodiscard]] ScheduleAmountContext& schedulesContext();

  // The account's currency code, trimmed and upper-cased; none when the
  // data has no currency style for it.
  [[nodiscard]] std::optional<QString> currencyCodeOf(qint64 accountId) const;
  // The decimal places of the account's currency; 2 when unknown.
  [[nodiscard]] int decimalPlacesOf(qint64 accountId) const;
  [[nodiscard]] QDate today() const;
  [[nodiscard]] const Account* accountById(qint64 accountId) const;

 private:
  explicit AmountFunctionSource(AmountFunctionData data);

  struct Caches;
  std::unique_ptr<const AmountFunctionData> data_;
  std::unique_ptr<Caches> caches_;
  std::unique_ptr<ScheduleAmountContext> context_;
};

// The resolver bound to an account's currency and an optional day.
class BoundAmountFunctions final : public AmountFunctionResolver {
 public:
  BoundAmountFunctions(std::shared_ptr<AmountFunctionSource> source, std::optional<QString> currencyCode,
                       std::optional<QDate> asOf, bool isoDatesOnly);

  [[nodiscard]] FunctionAnswer interest(const QString& account) override;
  [[nodiscard]] FunctionAnswer balance(const QString& account, const std::optional<QString>& date,
                                       std::optional<int> day) override;

 private:
  [[nodiscard]] std::variant<const Account*, FunctionFault> find(const QString& name) const;
  [[nodiscard]] std::optional<QDate> dateOf(const QString& text) const;

  std::shared_ptr<AmountFunctionSource> source_;
  std::optional<QString> currencyCode_;
  std::optional<QDate> asOf_;
  bool isoDatesOnly_;
};

// The most recent day numbered `dayOfMonth` (1 to 31) on or before `today`,
// cut to its month's last day.
[[nodiscard]] QDate recentDayOfMonth(QDate today, int dayOfMonth);

// Interest for one month on `balance` at an annual percentage rate: |balance|
// × apr / 1200, cut after 20 places, then rounded to 2 places.
[[nodiscard]] Decimal monthlyInterest(const Decimal& balance, const Decimal& apr);

// Asks for the real resolver at the moment of each call, so that a formula
// uses the ledger as it stands then; none gives notCalculable.
class LazyAmountFunctions final : public AmountFunctionResolver {
 public:
  using Resolve = std::function<std::shared_ptr<AmountFunctionResolver>()>;
  explicit LazyAmountFunctions(Resolve resolve);

  [[nodiscard]] FunctionAnswer interest(const QString& account) override;
  [[nodiscard]] FunctionAnswer balance(const QString& account, const std::optional<QString>& date,
                                       std::optional<int> day) override;

 private:
  Resolve resolve_;
};

}  // namespace pv
