// Draws a text as a QR code: lowest error correction, the smallest version
// that holds it, black square modules on white inside a 10-pixel quiet
// margin. The text may be a secret: nothing of it is kept but the image.
#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace pv {

inline constexpr int kQrQuietMargin = 10;

// A `size` by `size` image; none when the text is empty, too long for a QR
// code, or `size` leaves no pixel per module.
[[nodiscard]] std::optional<QImage> drawQrCode(const QString& text, int size);

}  // namespace pv
