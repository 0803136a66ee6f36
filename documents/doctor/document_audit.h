// The doctor's audit: a pure pass over one snapshot that turns what it holds
// into findings, in a fixed order of checks. Never writes, never waits.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "core/amount_expression.h"
#include "core/money.h"
#include "database/access/doctor_repair.h"

namespace pv {

struct DocumentSnapshot;
struct ScheduledTransaction;

struct AuditReport {
  std::vector<AuditFinding> findings{};  // in the order the checks made them
  [[nodiscard]] bool isClean() const noexcept { return findings.empty(); }
};

// `now` is the current local time; `marks` write the amounts in messages.
[[nodiscard]] AuditReport auditDocument(const DocumentSnapshot &snapshot, const QDateTime &now,
                                        const NumberMarks &marks);

// How schedule findings name a schedule: "Checking, $120.00, Rent" — the
// account's name (empty when the row is gone), the amount in the account
// currency's style, and the trimmed comment when there is one.
[[nodiscard]] QString auditScheduleLabel(const DocumentSnapshot &snapshot, const ScheduledTransaction &schedule,
                                         const NumberMarks &marks);

}  // namespace pv
