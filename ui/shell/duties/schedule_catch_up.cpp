#include "ui/shell/duties/schedule_catch_up.h"

namespace pv {

QString scheduleCatchUpOutcomeName(ScheduleCatchUpOutcome outcome) {
  switch (outcome) {
    case ScheduleCatchUpOutcome::nothingDue:
      return QStringLiteral("nothingDue");
    case ScheduleCatchUpOutcome::posted:
      return QStringLiteral("posted");
    case ScheduleCatchUpOutcome::noBackup:
      return QStringLiteral("noBackup");
    case ScheduleCatchUpOutcome::failed:
      return QStringLiteral("failed");
    case ScheduleCatchUpOutcome::notSettled:
      return QStringLiteral("notSettled");
  }
  return QStringLiteral("failed");
}

ScheduleCatchUp::~ScheduleCatchUp() = default;

QFuture<ScheduleCatchUpResult> NothingDueCatchUp::run(const ScheduleCatchUpConfig&, qint64) {
  return QtFuture::makeReadyFuture(ScheduleCatchUpResult{});
}

QFuture<std::vector<qint64>> NothingDueCatchUp::heldScheduleIds(AppDatabase&,
                                                                const std::vector<ScheduledTransaction>&) {
  return QtFuture::makeReadyFuture(std::vector<qint64>{});
}

const ComputedProvider<std::shared_ptr<ScheduleCatchUp>> scheduleCatchUpProvider(
    QStringLiteral("scheduleCatchUpProvider"),
    [](Ref&) -> std::shared_ptr<ScheduleCatchUp> { return std::make_shared<NothingDueCatchUp>(); });

}  // namespace pv
