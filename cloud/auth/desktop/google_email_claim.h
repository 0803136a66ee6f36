// The "email" claim of a Google ID token, read without checking the
// signature: it is used only in messages. Stateless; safe on any thread.
#pragma once

#include <QString>

#include <optional>

namespace pv {

// None unless the token has three dot-separated parts whose middle one is
// base64url (padding optional) of UTF-8 JSON: an object with a non-empty
// text "email".
[[nodiscard]] std::optional<QString> googleEmailClaimOf(const QString& idToken);

}  // namespace pv
