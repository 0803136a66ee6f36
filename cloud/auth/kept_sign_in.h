// The sign-in kept across launches: one keychain item, named outside the
// "pv_sync." space so that wiping the sync identity never signs the user
// out. Its value is compact JSON; it holds the refresh token, so it has no
// text form and is never written anywhere else.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pv {

inline constexpr const char* kKeptSignInItem = "pv_auth.kept_sign_in";

struct KeptSignIn {
  QString uid;
  std::optional<QString> email;
  bool emailVerified = false;
  QStringList providerIds;
  QString refreshToken;

  friend bool operator==(const KeptSignIn&, const KeptSignIn&) = default;
};

[[nodiscard]] QString keptSignInText(const KeptSignIn& kept);
// None for a value that is not one (another version, a missing uid or token).
[[nodiscard]] std::optional<KeptSignIn> readKeptSignIn(const QString& text);

}  // namespace pv
