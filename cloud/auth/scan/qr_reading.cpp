#include "cloud/auth/scan/qr_reading.h"

// The text of a result as UTF-8.
#define ZX_USE_UTF8 1
#include <ReadBarcode.h>

namespace pv {

QStringList readCodes(const QImage& frame) {
  if (frame.isNull()) return {};
  const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
  const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              static_cast<int>(grey.bytesPerLine()));
  QStringList texts;
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view)) {
    if (!result.isValid()) continue;
    const std::string text = result.text();
    texts.push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  return texts;
}

}  // namespace pv
