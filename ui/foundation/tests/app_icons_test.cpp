#include "ui/foundation/design/app_icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "core/tests/test_application.h"
#include "ui/foundation/design/busy_bar.h"

namespace pv {
namespace {

using testsupport::spinUntil;

struct Ink {
  int painted = 0;      // pixels with any cover
  int inColour = 0;     // of those, pixels of the colour asked for
};

Ink inkOf(const QImage& image, const QColor& colour) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() == 0) continue;
      ++ink.painted;
      if (pixel.alpha() == 255 && pixel.rgb() == colour.rgb()) ++ink.inColour;
    }
  }
  return ink;
}

// Each icon is a valid SVG of the resources that draws in the colour it is
// given, in strokes rather than as a filled box.
TEST(AppIcons, EveryIconIsAnSvgOfTheResourcesDrawnInItsColour) {
  const QColor colour(0x0E, 0x7C, 0x7B);
  for (const AppIcon icon : allAppIcons()) {
    const QString path = appIconPath(icon);
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(path.startsWith(QStringLiteral(":/assets/icons/")) && path.endsWith(QStringLiteral(".svg")));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QSvgRenderer(path).isValid());
    const QImage image = appPixmap(icon, colour, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(48, 48));
    const Ink ink = inkOf(image, colour);
    EXPECT_GT(ink.inColour, 20);
    EXPECT_LT(ink.painted, 48 * 48 / 2);
  }
  // Sharp on a screen of twice the density.
  EXPECT_EQ(appPixmap(AppIcon::flag, colour, 24, 2).size(), QSize(48, 48));
}

TEST(AppIcons, ARoleIconFollowsThePaletteAndDisabledOnesFade) {
  const QPalette before = QApplication::palette();
  QPalette palette = before;
  palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(200, 0, 0));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0, 0, 200));
  QApplication::setPalette(palette);
  const QIcon followed = appIcon(AppIcon::close, QPalette::ButtonText);
  EXPECT_GT(inkOf(followed.pixmap(32, 32).toImage(), QColor(200, 0, 0)).inColour, 20);
  EXPECT_GT(inkOf(followed.pixmap(32, 32, QIcon::Disabled).toImage(), QColor(0, 0, 200)).inColour, 20);
  QApplication::setPalette(before);

  const QImage disabled = appIcon(AppIcon::close, QColor(0, 0, 0)).pixmap(32, 32, QIcon::Disabled).toImage();
  int darkest = 0;
  for (int y = 0; y < disabled.height(); ++y) {
    for (int x = 0; x < disabled.width(); ++x) darkest = std::max(darkest, disabled.pixelColor(x, y).alpha());
  }
  EXPECT_LE(darkest, 110);
  EXPECT_GT(darkest, 0);
}

TEST(AppIcons, AnIconLabelPaintsInItsForegroundColour) {
  IconLabel label(AppIcon::wallet, 40);
  EXPECT_EQ(label.size(), QSize(40, 40));
  EXPECT_TRUE(label.text().isEmpty());
  label.setForegroundRole(QPalette::WindowText);
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, QColor(0, 120, 0));
  label.setPalette(palette);
  label.setAttribute(Qt::WA_TranslucentBackground);
  QImage image(label.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_GT(inkOf(image, QColor(0, 120, 0)).inColour, 20);
}

// The busy spinner is an arc that turns while it is shown, not a filled bar.
TEST(BusySpinner, AnArcThatTurnsWhileShown) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  QProgressBar* spinner = busyBar(QStringLiteral("spinner"), &window);
  column->addWidget(spinner);
  EXPECT_EQ(spinner->objectName(), QStringLiteral("spinner"));
  EXPECT_EQ(spinner->minimum(), 0);
  EXPECT_EQ(spinner->maximum(), 0);
  EXPECT_EQ(spinner->size(), QSize(24, 24));
  window.show();
  const QColor highlight = spinner->palette().color(QPalette::Highlight);
  const auto frame = [spinner] {
    QImage image(spinner->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    spinner->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  const QImage first = frame();
  const Ink ink = inkOf(first, highlight);
  EXPECT_GT(ink.inColour, 10);
  EXPECT_LT(ink.painted, 24 * 24 / 2);
  EXPECT_EQ(first.pixelColor(12, 12).alpha(), 0) << "the middle stays empty";
  ASSERT_TRUE(spinUntil([&] { return frame() != first; })) << "it turns";
}

}  // namespace
}  // namespace pv
