#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QToolButton>

#include "screenshots.h"
#include "ui/foundation/design/brand_mark.h"
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {
namespace {

TEST(RevealEdgesRule, CountsFromEightPixelsIn) {
  const struct {
    double max, min, offset;
    RevealEdges edges;
  } cases[] = {
      {0, 0, 0, {false, false}},     {100, 100, 0, {false, false}}, {100, 0, 0, {false, true}},
      {100, 0, 8, {false, true}},    {100, 0, 9, {true, true}},     {100, 0, 92, {true, false}},
      {100, 0, 91, {true, true}},    {100, 0, 100, {true, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(revealEdges(c.max, c.min, c.offset), c.edges) << c.max << " " << c.min << " " << c.offset;
  }
}

TEST(ScrollableRevealArea, ShowsMoreBelowAndScrollsToTheEndAtMost) {
  ScrollableReveal area;
  auto* content = new QWidget;
  content->setMinimumHeight(1000);
  area.setWidget(content);
  area.resize(240, 200);
  area.show();
  QCoreApplication::processEvents();
  auto* more = area.findChild<QToolButton*>(QStringLiteral("revealMore"));
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(area.edges(), (RevealEdges{false, true}));
  EXPECT_TRUE(more->isVisible());
  testsupport::saveScreenshot(area, QStringLiteral("scrollable_reveal_top"));

  QScrollBar* bar = area.verticalScrollBar();
  bar->setValue(bar->maximum() - 20);
  area.revealMore(false);
  EXPECT_EQ(bar->value(), bar->maximum()) << "not past the end";
  EXPECT_EQ(area.edges(), (RevealEdges{true, false}));
  EXPECT_FALSE(more->isVisible());

  content->setMinimumHeight(100);
  content->resize(content->width(), 100);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(area.edges(), RevealEdges{}) << "content that fits";
}

TEST(FxFallback, NamesWhatHadNoRate) {
  EXPECT_EQ(fxFallbackText({}, {}), QString());
  EXPECT_EQ(fxFallbackText({}, {QStringLiteral("ACME")}),
            QStringLiteral("No exchange rate for ACME — counted at the cash paid. Set a rate in Currencies."));
  EXPECT_EQ(fxFallbackText({QStringLiteral("EUR"), QStringLiteral("GBP")}, {QStringLiteral("ACME")}),
            QStringLiteral("No exchange rate for EUR, GBP — converted 1:1. Set a rate in Currencies.\n"
                           "No exchange rate for ACME — counted at the cash paid. Set a rate in Currencies."));
  FxFallbackIndicator none({}, {});
  EXPECT_EQ(none.maximumSize(), QSize(0, 0)) << "takes no space";
  FxFallbackIndicator some({QStringLiteral("EUR")}, {});
  EXPECT_EQ(some.text(), QStringLiteral("≈"));
  EXPECT_EQ(some.toolTip(), fxFallbackText({QStringLiteral("EUR")}, {}));
}

TEST(BrandMark, ShowsTheBundledLogoAtItsSizeOrAnEmptySquare) {
  QTemporaryDir assets;
  ASSERT_TRUE(QDir(assets.path()).mkpath(QStringLiteral("branding")));
  QImage logo(1024, 1024, QImage::Format_ARGB32);
  logo.fill(Qt::darkCyan);
  ASSERT_TRUE(logo.save(QDir(assets.path()).filePath(QString::fromLatin1(kBrandMarkAsset))));
  const BrandMark mark(assets.path());
  EXPECT_EQ(mark.size(), QSize(56, 56));
  EXPECT_EQ(mark.accessibleName(), QStringLiteral("Pennyvane"));
  EXPECT_EQ(mark.pixmap().deviceIndependentSize(), QSizeF(56, 56));
  const BrandMark missing(QDir(assets.path()).filePath(QStringLiteral("none")), 40);
  EXPECT_EQ(missing.size(), QSize(40, 40));
  EXPECT_TRUE(missing.pixmap().isNull());
}

}  // namespace
}  // namespace pv
