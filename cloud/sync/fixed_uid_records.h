// The two facts of a document that travel as one sync record each under a
// uid fixed on every device: the document uid key ("DocumentUidKey") and the
// base currency choice ("BaseCurrency"). Each reads its row for the push and
// applies an incoming row under its own rule for two devices that disagree.
// Worker thread only, inside the caller's transaction.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "cloud/sync/apply_outcome.h"
#include "core/error.h"
#include "core/json_text.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// The push found a queued fixed-uid record that it cannot read.
class FixedRecordUnavailable : public Error {
 public:
  FixedRecordUnavailable() : Error("the fixed-uid record has no row to push") {}
};

// An incoming fixed-uid row is malformed at `member` ("k", "code", "name"
// or "decimals"); nothing was changed.
class FixedRecordMalformed : public Error {
 public:
  explicit FixedRecordMalformed(std::string member)
      : Error("malformed fixed-uid record: " + member), member_(std::move(member)) {}
  [[nodiscard]] const std::string& member() const noexcept { return member_; }

 private:
  std::string member_;
};

class FixedUidRecord {
 public:
  virtual ~FixedUidRecord();
  [[nodiscard]] virtual QString recordType() const = 0;
  [[nodiscard]] virtual QString recordUid() const = 0;
  // The row to push, or none when the document holds nothing to send.
  [[nodiscard]] virtual std::optional<OrderedJson> readRow(AppDatabase& db, TransactionContext& tx) const = 0;
  // Applies a live incoming row stamped `stampMillis`. Throws
  // FixedRecordMalformed before any write.
  [[nodiscard]] virtual ApplyOutcome apply(AppDatabase& db, TransactionContext& tx, const QString& documentUid,
                                           const OrderedJson& row, qint64 stampMillis) const = 0;
};

// All devices settle on the byte-wise smallest key any of them proposed, and
// each confirms it when it reads that key back.
class DocumentUidKeyRecord final : public FixedUidRecord {
 public:
  [[nodiscard]] QString recordType() const override;
  [[nodiscard]] QString recordUid() const override;
  [[nodiscard]] std::optional<OrderedJson> readRow(AppDatabase& db, TransactionContext& tx) const override;
  [[nodiscard]] ApplyOutcome apply(AppDatabase& db, TransactionContext& tx, const QString& documentUid,
                                   const OrderedJson& row, qint64 stampMillis) const override;
};

// The later explicit choice wins; of two made in the same second, the one
// whose code sorts first.
class BaseCurrencyRecord final : public FixedUidRecord {
 public:
  [[nodiscard]] QString recordType() const override;
  [[nodiscard]] QString recordUid() const override;
  [[nodiscard]] std::optional<OrderedJson> readRow(AppDatabase& db, TransactionContext& tx) const override;
  [[nodiscard]] ApplyOutcome apply(AppDatabase& db, TransactionContext& tx, const QString& documentUid,
                                   const OrderedJson& row, qint64 stampMillis) const override;
};

// The incoming base currency as checked: throws FixedRecordMalformed naming
// the first member that breaks its rule. Pure.
struct BaseCurrencyChoiceRow {
  QString code;  // 1 to 8 characters
  QString name;
  QString symbol;  // empty when absent or null
  int decimals = 0;  // 0 to 4
};
[[nodiscard]] BaseCurrencyChoiceRow checkBaseCurrencyRow(const OrderedJson& row);

// The record of a fixed-uid type; nullptr for every other type.
[[nodiscard]] const FixedUidRecord* fixedUidRecordOf(const QString& recordType);

}  // namespace pv
