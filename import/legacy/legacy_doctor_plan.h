// The doctor's view of a kept export: the export read again and mapped as a
// fresh import would map it. Pure; safe on any thread.
#pragma once

#include <QString>
#include <optional>

namespace pv {

struct ImportPlan;
struct LegacyPlan;

// The planned accounts and bills, as the doctor compares them.
[[nodiscard]] LegacyPlan doctorLegacyPlan(const ImportPlan& plan);

// readKeptExport, then mapLegacyDocument, then doctorLegacyPlan; none for
// a text that is not a readable export. Never throws on content.
[[nodiscard]] std::optional<LegacyPlan> legacyPlanOfKeptExport(const QString& payload);

}  // namespace pv
