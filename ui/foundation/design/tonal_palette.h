// Tonal palettes from one seed colour, in the manner of Material 3: a hue
// and a chroma, and a tone from 0 (black) to 100 (white) that is the CIE L*
// lightness of the colour. Hue and chroma are those of CIE LCh(ab); a tone
// whose chroma lies outside sRGB keeps its hue and tone and loses chroma.
#pragma once

#include <QColor>

namespace pv {

struct LchColor {
  double lightness = 0;  // L*, 0 to 100
  double chroma = 0;
  double hue = 0;  // degrees, 0 to 360
};

[[nodiscard]] LchColor lchOf(const QColor& colour);
// The sRGB colour of that tone, chroma reduced until it fits.
[[nodiscard]] QColor colourOf(const LchColor& lch);

class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  [[nodiscard]] QColor tone(double tone) const { return colourOf({tone, chroma_, hue_}); }
  [[nodiscard]] double hue() const noexcept { return hue_; }
  [[nodiscard]] double chroma() const noexcept { return chroma_; }

 private:
  double hue_;
  double chroma_;
};

}  // namespace pv
