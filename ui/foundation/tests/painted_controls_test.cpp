#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QTest>

#include "ui/foundation/design/pill_button.h"
#include "ui/foundation/design/rounded_label.h"

namespace pv {
namespace {

// A control on a plain page in a palette of distinct colours, grabbed from
// the page so that what its rounded corners leave out shows the page.
struct Page {
  Page() {
    QPalette colours = page.palette();
    colours.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    colours.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
    colours.setColor(QPalette::Highlight, QColor(0x00, 0x60, 0xa0));
    page.setPalette(colours);
    page.setAutoFillBackground(true);
    new QHBoxLayout(&page);
  }
  QImage shot(QWidget& control) {
    page.layout()->addWidget(&control);
    page.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    return page.grab(control.geometry()).toImage();
  }
  QWidget page;
};

TEST(PillButton, OutlinesItsContentAndFillsWhileChecked) {
  struct Case {
    const char* name;
    PillButton::Shape shape;
    bool checked;
    QRgb inside;  // beside the text, inside the outline
  };
  const Case cases[] = {{"outlined", {.radius = 14, .paddingX = 12, .paddingY = 4}, false, qRgb(0xf0, 0xf0, 0xf0)},
                        {"checked, not filled", {.radius = 14}, true, qRgb(0xf0, 0xf0, 0xf0)},
                        {"checked and filled", {.radius = 14, .fillWhenChecked = true}, true, qRgb(0x00, 0x60, 0xa0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page shown;
    auto* pill = new PillButton(c.shape);
    pill->setText(QStringLiteral("Closed"));
    pill->setCheckable(true);
    pill->setChecked(c.checked);
    const QImage image = shown.shot(*pill);
    const QSize size = image.size();
    EXPECT_EQ(image.pixel(size.width() / 2, 0), qRgb(0x60, 0x60, 0x60)) << "the outline";
    EXPECT_EQ(image.pixel(size.width() / 2, size.height() - 1), qRgb(0x60, 0x60, 0x60));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0xf0, 0xf0, 0xf0)) << "a rounded corner";
    EXPECT_EQ(image.pixel(4, size.height() / 2), c.inside);
  }
}

TEST(PillButton, TakesTheRoomOfItsPaddingAndOutlineAndGoesPlainWithoutIt) {
  Page shown;
  auto* pill = new PillButton({.radius = 20, .paddingX = 14, .paddingY = 6, .minContentHeight = 26});
  pill->setText(QStringLiteral("Export"));
  pill->setPopupMode(QToolButton::InstantPopup);
  pill->setMenu(new QMenu(pill));
  QToolButton plain;
  plain.setText(QStringLiteral("Export"));
  plain.setPopupMode(QToolButton::InstantPopup);
  plain.setMenu(new QMenu(&plain));
  // The content at least 26 high, 3 for the button's frame, 6 and 1 each side.
  EXPECT_EQ(pill->sizeHint().height(), 26 + 3 + 2 * 7);
  EXPECT_GT(pill->sizeHint().width(), plain.sizeHint().width());
  pill->setOutlined(false);
  EXPECT_EQ(pill->sizeHint(), plain.sizeHint());
  const QImage image = shown.shot(*pill);
  EXPECT_NE(image.pixel(image.width() / 2, 0), qRgb(0x60, 0x60, 0x60)) << "no outline";
}

TEST(RoundedLabel, ABadgeIsARoundedHighlightBehindItsDigits) {
  Page shown;
  RoundedLabel* badge = RoundedLabel::badge(nullptr);
  badge->setText(QStringLiteral("12"));
  badge->setMinimumSize(16, 16);
  const QImage image = shown.shot(*badge);
  EXPECT_EQ(badge->font().pixelSize(), 10);
  EXPECT_EQ(badge->contentsMargins(), QMargins(3, 0, 3, 0));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0xf0, 0xf0, 0xf0));
  EXPECT_EQ(image.pixel(image.width() / 2, 1), qRgb(0x00, 0x60, 0xa0));
  EXPECT_EQ(image.pixel(1, image.height() / 2), qRgb(0x00, 0x60, 0xa0));
}

}  // namespace
}  // namespace pv
