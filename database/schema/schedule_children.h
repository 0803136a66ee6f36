// The `children` text of a schedule: its split lines and tag uids, naming
// rows by uid only so the text means the same in every copy of a document.
// Reading is strict: anything off makes the whole value malformed, and the
// schedule is then held rather than posted with a guess.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "core/decimal.h"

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
};

// The children with each present "k" and "x" mapped, every other key of a
// line and the line order kept, and the tags filtered; none when nothing
// changed.
[[nodiscard]] std::optional<ScheduleChildren> rewriteScheduleChildren(const ScheduleChildren& children,
                                                                      const ScheduleChildrenRewrite& rewrite);

}  // namespace pv
