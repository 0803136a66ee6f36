#include "ui/foundation/design/tonal_palette.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace pv {
namespace {

// D65 white.
constexpr double kXn = 0.95047;
constexpr double kYn = 1.0;
constexpr double kZn = 1.08883;

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

double labF(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}
double labFInverse(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29.0);
}

// Linear sRGB of an LCh colour; may lie outside 0..1.
std::array<double, 3> linearRgbOf(const LchColor& lch) {
  const double h = qDegreesToRadians(lch.hue);
  const double a = lch.chroma * std::cos(h);
  const double b = lch.chroma * std::sin(h);
  const double fy = (lch.lightness + 16) / 116;
  const double x = kXn * labFInverse(fy + a / 500);
  const double y = kYn * labFInverse(fy);
  const double z = kZn * labFInverse(fy - b / 200);
  return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
          0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const std::array<double, 3>& rgb) {
  constexpr double kSlack = 1e-9;
  return std::ranges::all_of(rgb, [](double c) { return c >= -kSlack && c <= 1 + kSlack; });
}

}  // namespace

LchColor lchOf(const QColor& colour) {
  const double r = toLinear(static_cast<double>(colour.redF()));
  const double g = toLinear(static_cast<double>(colour.greenF()));
  const double b = toLinear(static_cast<double>(colour.blueF()));
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = labF(x / kXn);
  const double fy = labF(y / kYn);
  const double fz = labF(z / kZn);
  const double labA = 500 * (fx - fy);
  const double labB = 200 * (fy - fz);
  double hue = qRadiansToDegrees(std::atan2(labB, labA));
  if (hue < 0) hue += 360;
  return {116 * fy - 16, std::hypot(labA, labB), hue};
}

QColor colourOf(const LchColor& lch) {
  const double lightness = std::clamp(lch.lightness, 0.0, 100.0);
  LchColor fitted{lightness, std::max(0.0, lch.chroma), lch.hue};
  if (!inGamut(linearRgbOf(fitted))) {
    // The largest chroma of this hue and tone that sRGB holds.
    double low = 0;
    double high = fitted.chroma;
    for (int i = 0; i < 40; ++i) {
      const double mid = (low + high) / 2;
      (inGamut(linearRgbOf({lightness, mid, lch.hue})) ? low : high) = mid;
    }
    fitted.chroma = low;
  }
  const std::array<double, 3> rgb = linearRgbOf(fitted);
  const auto channel = [](double c) { return std::clamp(fromLinear(std::clamp(c, 0.0, 1.0)), 0.0, 1.0); };
  return QColor::fromRgbF(static_cast<float>(channel(rgb[0])), static_cast<float>(channel(rgb[1])),
                          static_cast<float>(channel(rgb[2])));
}

}  // namespace pv
