// Whether a document is still to be onboarded, and the marker that says it
// has been. A document is due while it has neither the marker nor a live
// account. Any thread; the futures finish on the document's worker.
#pragma once

#include <QFuture>
#include <QLatin1StringView>

namespace pv {

class AppDatabase;

// The document setting that marks onboarding as done: absent until it has
// been shown, then "true".
inline constexpr QLatin1StringView kOnboardingCompletedSetting{"onboarding.completed"};

// Read in one transaction; fails with its fault.
[[nodiscard]] QFuture<bool> onboardingDue(AppDatabase& db);
// Stores the marker; fails with its fault.
[[nodiscard]] QFuture<void> markOnboarded(AppDatabase& db);

}  // namespace pv
