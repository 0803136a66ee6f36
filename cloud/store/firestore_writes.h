// The writes, field filters, orderings and cursor references of the cloud
// store's REST wire. Paths are document paths relative to the database
// root, without a leading slash ("sync_docs/<uid>/documents/<doc>"); the
// wire forms take the root's full name ("projects/<p>/databases/(default)/
// documents") to build the documents' names. Immutable values.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "cloud/store/firestore_values.h"

namespace pv {

// The write applies only if the document exists (true) or does not (false).
struct ExistsPrecondition {
  bool exists = true;
  friend bool operator==(const ExistsPrecondition&, const ExistsPrecondition&) = default;
};
using FirestoreWritePrecondition = ExistsPrecondition;

// Replaces the whole document with the fields, then sets each server-time
// field to the time the store handles the request. With the precondition
// that the document does not exist it only creates.
struct FirestoreSetWrite {
  QString path;
  FirestoreFields fields;
  QStringList serverTimeFields;
  std::optional<ExistsPrecondition> precondition = std::nullopt;
  friend bool operator==(const FirestoreSetWrite&, const FirestoreSetWrite&) = default;
};

// Changes exactly the leaf fields of the update mask of `fields`.
struct FirestoreUpdateWrite {
  QString path;
  FirestoreFields fields;
  std::optional<ExistsPrecondition> precondition;
  friend bool operator==(const FirestoreUpdateWrite&, const FirestoreUpdateWrite&) = default;
};

struct FirestoreDeleteWrite {
  QString path;
  friend bool operator==(const FirestoreDeleteWrite&, const FirestoreDeleteWrite&) = default;
};

class FirestoreWrite {
 public:
  using Kind = std::variant<FirestoreSetWrite, FirestoreUpdateWrite, FirestoreDeleteWrite>;

  [[nodiscard]] static FirestoreWrite set(QString path, FirestoreFields fields, QStringList serverTimeFields = {});
  // A set that the store refuses (and with it the whole commit) when the
  // document exists already.
  [[nodiscard]] static FirestoreWrite create(QString path, FirestoreFields fields);
  [[nodiscard]] static FirestoreWrite update(QString path, FirestoreFields fields,
                                             std::optional<ExistsPrecondition> precondition = std::nullopt);
  [[nodiscard]] static FirestoreWrite remove(QString path);

  [[nodiscard]] const Kind& kind() const noexcept { return kind_; }
  [[nodiscard]] const QString& path() const;
  // Throws ArgumentError for a field value without a wire form.
  [[nodiscard]] OrderedJson toWire(const QString& databaseRoot) const;

  friend bool operator==(const FirestoreWrite&, const FirestoreWrite&) = default;

 private:
  explicit FirestoreWrite(Kind kind) : kind_(std::move(kind)) {}
  Kind kind_;
};

enum class FilterOp { equal, greaterThanOrEqualTo, lessThanOrEqualTo };

// "EQUAL", "GREATER_THAN_OR_EQUAL", "LESS_THAN_OR_EQUAL".
[[nodiscard]] const char* wireName(FilterOp op) noexcept;
// "_FilterOp.equal" and so on.
[[nodiscard]] QString toString(FilterOp op);

struct FirestoreFilter {
  QString fieldPath;
  FilterOp op = FilterOp::equal;
  FirestoreValue value;

  // Throws ArgumentError for a value without a wire form.
  [[nodiscard]] OrderedJson toWire() const;
};

// The field path "__name__" orders by document name.
struct FirestoreOrderBy {
  QString fieldPath;
  bool descending = false;

  [[nodiscard]] OrderedJson toWire() const;
};

inline constexpr const char* kDocumentNameField = "__name__";

// A cursor value that stands for the document at `path`.
struct FirestoreDocumentRef {
  QString path;
};

using FirestoreCursorValue = std::variant<FirestoreValue, FirestoreDocumentRef>;

}  // namespace pv
