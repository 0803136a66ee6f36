#include "ui/settings/appearance/theme_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/rounded_label.h"
#include "ui/foundation/design/stroked_icon.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

std::vector<PreviewAmountLine> previewAmountLines(const NumberMarks& marks) {
  struct Row {
    const char* label;
    Decimal amount;
    PreviewMoney money;
    bool incoming;
  };
  const Row rows[] = {
      {"Paycheck", Decimal(2500), PreviewMoney::income, true},
      {"Groceries", Decimal::fromUnscaled(8540, 2), PreviewMoney::expense, false},
      {"Transfer to Savings", Decimal(300), PreviewMoney::transfer, false},
  };
  std::vector<PreviewAmountLine> lines;
  for (const Row& row : rows) {
    const QString sign = row.incoming ? u"+"_s : u"\u2212"_s;
    lines.push_back({QString::fromUtf8(row.label), sign + formatAmount(row.amount, 2, marks, u"$"_s), row.money,
                     row.incoming});
  }
  return lines;
}

// The first eight chart series colours as 16 pixel squares, 4 apart.
class ThemePreview::SeriesStrip final : public QWidget {
 public:
  static constexpr int kSquare = 16;
  static constexpr int kGap = 4;
  static constexpr std::size_t kShown = 8;

  explicit SeriesStrip(QWidget* parent) : QWidget(parent) {
    setFixedSize(static_cast<int>(kShown) * (kSquare + kGap) - kGap, kSquare);
  }
  void setColours(std::vector<QColor> colours) {
    if (colours.size() > kShown) colours.resize(kShown);
    colours_ = std::move(colours);
    update();
  }
  [[nodiscard]] const std::vector<QColor>& colours() const noexcept { return colours_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    int x = 0;
    for (const QColor& colour : colours_) {
      painter.setBrush(colour);
      painter.drawRoundedRect(QRectF(x, 0, kSquare, kSquare), 3, 3);
      x += kSquare + kGap;
    }
  }

 private:
  std::vector<QColor> colours_;
};

namespace {

QFont scaled(const QFont& base, double factor, QFont::Weight weight = QFont::Normal) {
  QFont font = base;
  font.setPointSizeF(base.pointSizeF() * factor);
  font.setWeight(weight);
  return font;
}

void colourText(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget.setPalette(palette);
}

QIcon checkCircleIcon(const QColor& colour) {
  return strokedIcon(colour, 16, [](QPainter& painter) {
    painter.drawEllipse(QPointF(10, 10), 7.5, 7.5);
    const QPointF tick[] = {{6.5, 10.2}, {9, 12.7}, {13.8, 7.6}};
    painter.drawPolyline(tick, 3);
  });
}

QIcon warningIcon(const QColor& colour) {
  return strokedIcon(colour, 16, [](QPainter& painter) {
    const QPointF triangle[] = {{10, 2.5}, {18, 16.5}, {2, 16.5}};
    painter.drawPolygon(triangle, 3);
    painter.drawLine(QPointF(10, 7.5), QPointF(10, 11.5));
    painter.drawPoint(QPointF(10, 14));
  });
}

}  // namespace

ThemePreview::ThemePreview(QWidget* parent) : QFrame(parent) {
  setObjectName(u"settings-preview"_s);
  setProperty("card", true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto* primary = new QPushButton(u"Primary"_s, this);
  primary->setObjectName(u"settings-preview-primary"_s);
  primary_ = primary;
  auto* outlined = new QPushButton(u"Outlined"_s, this);
  outlined->setObjectName(u"settings-preview-outlined"_s);
  chip_ = new RoundedLabel(QPalette::AlternateBase, 8, this);
  chip_->setObjectName(u"settings-preview-chip"_s);
  chip_->setTextFormat(Qt::PlainText);
  chip_->setText(u"Pro"_s);
  chip_->setContentsMargins(10, 3, 10, 3);
  buttons->addWidget(primary);
  buttons->addWidget(outlined);
  buttons->addStretch(1);
  buttons->addWidget(chip_);
  column->addLayout(buttons);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Midlight);
  divider->setContentsMargins(0, 11, 0, 11);
  divider->setFixedHeight(24);
  column->addWidget(divider);

  for (int i = 0; i < 3; ++i) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setFixedSize(16, 16);
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(scaled(font(), 1.0));
    auto* amount = new QLabel(this);
    amount->setTextFormat(Qt::PlainText);
    amount->setObjectName(u"settings-preview-amount-%1"_s.arg(i));
    amount->setFont(scaled(font(), 1.0, QFont::DemiBold));
    row->addWidget(icon);
    row->addWidget(label, 1);
    row->addWidget(amount);
    column->addLayout(row);
    icons_.push_back(icon);
    labels_.push_back(label);
    amounts_.push_back(amount);
  }

  column->addSpacing(12);
  auto* seriesRow = new QHBoxLayout;
  seriesRow->setSpacing(12);
  seriesLabel_ = new QLabel(u"Chart series"_s, this);
  seriesLabel_->setFont(scaled(font(), 0.92, QFont::Medium));
  series_ = new SeriesStrip(this);
  series_->setObjectName(u"settings-preview-series"_s);
  seriesRow->addWidget(seriesLabel_);
  seriesRow->addWidget(series_);
  seriesRow->addStretch(1);
  column->addLayout(seriesRow);

  column->addSpacing(12);
  auto* verdictRow = new QHBoxLayout;
  verdictRow->setSpacing(6);
  verdictIcon_ = new QLabel(this);
  verdictIcon_->setFixedSize(16, 16);
  verdict_ = new QLabel(this);
  verdict_->setObjectName(u"settings-preview-contrast"_s);
  verdict_->setTextFormat(Qt::PlainText);
  verdict_->setFont(scaled(font(), 0.9));
  verdictRow->addWidget(verdictIcon_);
  verdictRow->addWidget(verdict_, 1);
  column->addLayout(verdictRow);

  showTheme(AppTheme::fromAccent(presetById(u"slate_teal"_s).accent, Brightness::light, false), NumberMarks{});
}

void ThemePreview::showTheme(const AppTheme& theme, const NumberMarks& marks) {
  const ColorScheme& scheme = theme.scheme;
  const FinanceColors& money = theme.finance;

  // Filled in the accent.
  QPalette filled = primary_->palette();
  filled.setColor(QPalette::Button, scheme.primary);
  filled.setColor(QPalette::ButtonText, scheme.onPrimary);
  primary_->setPalette(filled);

  QPalette chip = chip_->palette();
  chip.setColor(QPalette::AlternateBase, scheme.secondaryContainer);
  chip.setColor(QPalette::WindowText, scheme.onSecondaryContainer);
  chip_->setPalette(chip);

  const std::vector<PreviewAmountLine> lines = previewAmountLines(marks);
  for (std::size_t i = 0; i < lines.size() && i < amounts_.size(); ++i) {
    const PreviewAmountLine& line = lines[i];
    const QColor colour = line.money == PreviewMoney::income    ? money.positive
                          : line.money == PreviewMoney::expense ? money.negative
                                                                : money.transfer;
    icons_[i]->setPixmap(
        appPixmap(line.incoming ? AppIcon::arrowDownLeft : AppIcon::arrowUpRight, colour, 16, devicePixelRatioF()));
    labels_[i]->setText(line.label);
    amounts_[i]->setText(line.amount);
    colourText(*amounts_[i], colour);
  }

  series_->setColours(money.chartSeries);
  colourText(*seriesLabel_, scheme.onSurfaceVariant);

  contrastMet_ = meetsAA(scheme.onSurface, scheme.surface);
  if (contrastMet_) {
    verdictIcon_->setPixmap(checkCircleIcon(money.positive).pixmap(16, 16));
    verdict_->setText(u"Text contrast meets WCAG AA"_s);
  } else {
    verdictIcon_->setPixmap(warningIcon(money.warning).pixmap(16, 16));
    verdict_->setText(u"Low text contrast \u2014 pick a different mode"_s);
  }
}

}  // namespace pv
