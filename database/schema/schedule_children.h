// The `children` text of a schedule: its split lines and tag uids, naming
// rows by uid only so the text means the same in every copy of a document.
// Reading is strict: anything off makes the whole value malformed, and the
// schedule is then held rather than posted with a guess.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "core/decimal.h"
#include "database/schema/wire_children.h"

namespace pv {

struct ScheduleChildLine {
  Decimal amount;                             // "a"
  std::optional<QString> categoryUid;         // "k"
  std::optional<QString> transferAccountUid;  // "x"
  QString comment;                            // "c"
  QString amountExpression;                   // "f"
  QString transferAmountExpression;           // "g"
  // "u": accepted when read, never written for a schedule.
  std::optional<qint64> u;

  friend bool operator==(const ScheduleChildLine&, const ScheduleChildLine&) = default;
};

struct ScheduleChildren {
  std::vector<ScheduleChildLine> lines;
  std::vector<QString> tagUids;

  [[nodiscard]] bool empty() const noexcept { return lines.empty() && tagUids.empty(); }
  friend bool operator==(const ScheduleChildren&, const ScheduleChildren&) = default;
};

// Why a stored value could not be read; for logs and the document doctor.
struct MalformedScheduleChildren {
  QString reason;
};

using ScheduleChildrenRead = std::variant<ScheduleChildren, MalformedScheduleChildren>;

// NULL and the empty text read as no lines and no tags; a null "k", "x",
// "c", "u", "f" or "g" reads as absent. Never throws.
[[nodiscard]] ScheduleChildrenRead readScheduleChildren(const std::optional<QString>& stored) noexcept;

// NULL when there are neither lines nor tags; tag uids are written in their
// order (the writers order them by the tags' ids), keys with nothing to say
// are left out.
[[nodiscard]] std::optional<QString> writeScheduleChildren(const ScheduleChildren& children);

// How rewriteScheduleChildren maps what lines and tags name; an empty
// mapping leaves its values. A mapping that gives none removes the key.
struct ScheduleChildrenRewrite {
  std::function<std::optional<QString>(const QString&)> account{};   // "x"
  std::function<std::optional<QString>(const QString&)> category{};  // "k"
  std::function<bool(const QString&)> keepTag{};                     // tags kept
  std::function<bool(std::size_t)> onLine{};  // the lines mapped, by position; all when empty
};

// What a rewrite stores: NULL when neither lines nor tags are left.
struct RewrittenScheduleChildren {
  std::optional<QString> stored;
};

// The stored text with each present "k" and "x" mapped and the tags
// filtered; the rest stays as stored (amount texts, key order, other keys),
// so that mapping back gives the text again. None when nothing changed or
// the text is malformed.
[[nodiscard]] std::optional<RewrittenScheduleChildren> rewriteScheduleChildren(
    const std::optional<QString>& stored, const ScheduleChildrenRewrite& rewrite);

// Each line's "a" as stored, in order; nothing when the text is malformed.
[[nodiscard]] std::vector<QString> storedLineAmounts(const std::optional<QString>& stored);

// The column as the shared wire value: NULL and the empty text give an empty
// value (both lists null) without parsing; text that is not JSON, or that
// parseWireChildren refuses, gives none (the column is malformed). Never
// throws.
[[nodiscard]] std::optional<WireChildren> decodeScheduleChildren(const std::optional<QString>& stored) noexcept;

// NULL when there are neither lines nor tags (null lists count as empty);
// otherwise the JSON of the value with an empty list left out.
[[nodiscard]] std::optional<QString> encodeScheduleChildren(const WireChildren& children);

}  // namespace pv
