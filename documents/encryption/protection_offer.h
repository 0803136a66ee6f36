// When to offer protecting the open document with a password because
// another of the user's devices protects its synchronised copy: once per
// document, recorded in the document's own settings whatever the answer.
// UI thread only. Its futures finish on the application's thread, but the
// record's on the document's worker thread.
#pragma once

#include <QFuture>
#include <QLatin1StringView>

#include <memory>

namespace pv {

class AppDatabase;
class StateContainer;

// Absent until the offer was answered on this document, then "1".
inline constexpr QLatin1StringView kProtectOfferAnsweredSetting{"security.protectOffer.answered"};

// The offer's platform gate: open on the desktop.
inline constexpr bool protectionOfferPlatformAllowed = true;

// The database the offer is about, or null when it is not due: the open
// document has a file (never the default document) and no key-slot
// sidecar, the offer was never answered on it, a user is signed in, this
// device's enrolment id can be obtained (a failure means not due), and a
// live protection row of the document was written by another device.
// Fails only when the document's settings or protections cannot be read.
[[nodiscard]] QFuture<std::shared_ptr<AppDatabase>> protectionOfferDatabase(StateContainer& container);

// Whether the offer is due now.
[[nodiscard]] QFuture<bool> shouldOfferProtection(StateContainer& container);

// Records that the offer was answered on the document of `db`.
[[nodiscard]] QFuture<void> recordProtectionOfferAnswered(AppDatabase& db);

}  // namespace pv
