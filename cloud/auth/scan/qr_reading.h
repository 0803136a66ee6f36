// Reads the codes in a frame with ZXing (every format it knows), in the
// order it finds them. Pure: safe on any thread.
#pragma once

#include <QImage>
#include <QStringList>

namespace pv {

[[nodiscard]] QStringList readCodes(const QImage& frame);

}  // namespace pv
