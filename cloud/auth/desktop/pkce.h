// The PKCE pieces of the browser sign-in (S256) and its state value: random
// texts drawn from a secure source and the verifier's challenge. Stateless;
// safe on any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace pv {

class SecureRandom;

inline constexpr int kVerifierLength = 64;
// The unreserved characters a verifier may hold.
inline constexpr char kVerifierAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// Base64url without "=" padding.
[[nodiscard]] QString base64UrlUnpadded(const QByteArray& bytes);

// 64 characters, each uniform over the 66 of kVerifierAlphabet: a random
// byte of 198 or more is dropped, any other one picks its value modulo 66.
[[nodiscard]] QString newVerifier(const SecureRandom& random);
// 16 random bytes in base64url: 22 characters.
[[nodiscard]] QString newState(const SecureRandom& random);
// Base64url of the SHA-256 of the verifier's ASCII bytes: 43 characters.
[[nodiscard]] QString s256Challenge(const QString& verifier);

}  // namespace pv
