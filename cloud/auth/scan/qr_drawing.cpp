#include "cloud/auth/scan/qr_drawing.h"

#include <qrencode.h>
#include <sodium.h>

#include <QByteArray>
#include <QPainter>

#include <memory>


namespace pv {
namespace {

struct QrFree {
  void operator()(QRcode* code) const noexcept {
    if (code == nullptr) return;
    // The modules spell the text out.
    sodium_memzero(code->data, static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    QRcode_free(code);
  }
};

}  // namespace

std::optional<QImage> drawQrCode(const QString& text, int size) {
  if (text.isEmpty()) return std::nullopt;
  QByteArray utf8 = text.toUtf8();
  std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(static_cast<int>(utf8.size()),
                                                         reinterpret_cast<const unsigned char*>(utf8.constData()), 0,
                                                         QR_ECLEVEL_L));
  sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
  if (!code) return std::nullopt;
  const int modules = code->width;
  const int inner = size - 2 * kQrQuietMargin;
  if (inner < modules) return std::nullopt;
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::white);
  const double module = static_cast<double>(inner) / modules;
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  for (int y = 0; y < modules; ++y) {
    for (int x = 0; x < modules; ++x) {
      if ((code->data[y * modules + x] & 1) == 0) continue;
      // Edges on the pixel grid so that neighbouring modules meet.
      const int left = kQrQuietMargin + static_cast<int>(x * module);
      const int top = kQrQuietMargin + static_cast<int>(y * module);
      const int right = kQrQuietMargin + static_cast<int>((x + 1) * module);
      const int bottom = kQrQuietMargin + static_cast<int>((y + 1) * module);
      painter.drawRect(left, top, right - left, bottom - top);
    }
  }
  return image;
}

}  // namespace pv
