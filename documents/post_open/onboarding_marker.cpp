#include "documents/post_open/onboarding_marker.h"

#include "database/access/accounts/accounts.h"
#include "database/database.h"

namespace pv {

QFuture<bool> onboardingDue(AppDatabase& db) {
  return db.transaction<bool>([&db](TransactionContext& tx) {
    return !db.getSetting(tx, QString(kOnboardingCompletedSetting)).has_value() && accountCount(db, tx) == 0;
  });
}

QFuture<void> markOnboarded(AppDatabase& db) {
  return db.setSetting(QString(kOnboardingCompletedSetting), QStringLiteral("true"));
}

}  // namespace pv
