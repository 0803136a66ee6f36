// The product's logo at a square size in logical pixels, from the bundled
// image "branding/pennyvane_loftdesk_1024.png" of the assets folder.
#pragma once

#include <QLabel>
#include <QString>

namespace pv {

inline constexpr const char* kBrandMarkAsset = "branding/pennyvane_loftdesk_1024.png";

class BrandMark final : public QLabel {
 public:
  // An image that cannot be read leaves the square empty.
  explicit BrandMark(const QString& assetsFolder, int size = 56, QWidget* parent = nullptr);
};

}  // namespace pv
