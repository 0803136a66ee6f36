#include "cloud/sync/pull_counts.h"

#include <QStringList>

namespace pv {
namespace {

// The count, a blank, then `one` for exactly 1, else `many`.
QString counted(qint64 count, const char* one, const char* many) {
  return QString::number(count) + u' ' + QString::fromLatin1(count == 1 ? one : many);
}

}  // namespace

void PullCounts::takeParked(const ParkedSummary& summary) {
  parkedLongWaiting = summary.missingParentRetried;
  parkedOther = summary.other;
  parkedGone = summary.parentGone;
}

QString PullCounts::toString() const {
  QStringList versions;
  for (const qint64 version : missingKeyVersions) versions << QString::number(version);
  return QStringLiteral("PullCounts(fetched: %1, applied: %2, needsNewerKeyVersion: %3, missingKeyVersions: {%4})")
      .arg(fetched)
      .arg(applied)
      .arg(needsNewerKeyVersion)
      .arg(versions.join(QStringLiteral(", ")));
}

std::optional<QString> pullParkedStatusText(const PullCounts& counts) {
  QStringList parts;
  if (counts.parkedLongWaiting > 0) {
    parts << counted(counts.parkedLongWaiting, "change is waiting for a record that hasn't arrived",
                     "changes are waiting for records that haven't arrived");
  }
  if (counts.parkedOther > 0) {
    parts << counted(counts.parkedOther, "change can't be applied by this version yet",
                     "changes can't be applied by this version yet");
  }
  if (counts.parkedGone > 0) {
    parts << counted(counts.parkedGone, "change is on hold: what it belongs to was deleted on another device",
                     "changes are on hold: what they belong to was deleted on another device");
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral("; "));
}

QString syncResultLine(const PullCounts& counts, qint64 pushed) {
  QString line = QStringLiteral("Pushed %1, pulled %2, wrote %3").arg(pushed).arg(counts.fetched).arg(counts.applied);
  if (counts.needsNewerKeyVersion >= 1) {
    line += QStringLiteral(", %1 waiting on a newer key").arg(counts.needsNewerKeyVersion);
  }
  line += u'.';
  if (const std::optional<QString> parked = pullParkedStatusText(counts)) line += u' ' + *parked + u'.';
  return line;
}

}  // namespace pv
