#include "ui/shell/topbar/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/state/state_container.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/shell/about/about_dialog.h"
#include "ui/shell/about/about_opener_button.h"
#include "ui/shell/help/help_button.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/shell/topbar/portfolio_switcher.h"
#include "ui/shell/topbar/top_bar_chips.h"
#include "ui/shell/topbar/top_bar_icons.h"

namespace pv {

namespace {

constexpr int kBarHeight = 56;
constexpr int kEndSpace = 16;
constexpr int kIconSize = 20;

ThemeMode nextMode(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system:
      return ThemeMode::light;
    case ThemeMode::light:
      return ThemeMode::dark;
    case ThemeMode::dark:
      break;
  }
  return ThemeMode::system;
}

BarGlyph modeGlyph(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return BarGlyph::sun;
    case ThemeMode::dark:
      return BarGlyph::moon;
    case ThemeMode::system:
      break;
  }
  return BarGlyph::autoBrightness;
}

QToolButton* barButton(const QString& name, const QString& words, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIconSize(QSize(kIconSize, kIconSize));
  button->setToolTip(words);
  button->setAccessibleName(words);
  return button;
}

QFont titleFont(QFont font) {
  font.setPointSizeF(font.pointSizeF() * 1.3);
  font.setBold(true);
  return font;
}

}  // namespace

TopBar::TopBar(StateContainer& container, std::function<void()> openSearch, QWidget* parent)
    : QWidget(parent), container_(container), openSearch_(std::move(openSearch)) {
  setObjectName(QStringLiteral("TopBar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  rebuild();
}

void TopBar::setSection(const QString& title, const QString& helpTopic) {
  title_ = title;
  helpTopic_ = helpTopic;
  titleLabel_->setText(title);
  help_->setTopic(helpTopic, title);
}

void TopBar::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  rebuild();
}

QWidget* TopBar::makeButtons(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("topBarButtons"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const QColor ink = palette().color(QPalette::WindowText);

  QToolButton* search = barButton(QStringLiteral("searchButton"), QStringLiteral("Search (⌘K)"), box);
  search->setIcon(barGlyphIcon(BarGlyph::search, ink, kIconSize));
  connect(search, &QToolButton::clicked, this, [this] {
    if (openSearch_) openSearch_();
  });
  row->addWidget(search);

  help_ = new HelpButton(container_, kIconSize, box);
  help_->setTopic(helpTopic_, title_);
  row->addWidget(help_);

  QToolButton* theme = barButton(QStringLiteral("themeButton"), QStringLiteral("Toggle theme"), box);
  connect(theme, &QToolButton::clicked, this, [this] {
    ThemeController& controller = container_.controller(themeControllerProvider);
    controller.setMode(nextMode(controller.state().mode));
  });
  container_.observe(theme, themeControllerProvider, [theme, ink](const ThemeChoice& choice) {
    theme->setIcon(barGlyphIcon(modeGlyph(choice.mode), ink, kIconSize));
    theme->setProperty("mode", static_cast<int>(choice.mode));
  });
  row->addWidget(theme);

  row->addWidget(new AboutOpenerButton(container_, [this] { showAbout(this, container_); }, box));
  return box;
}

void TopBar::rebuild() {
  delete content_;
  content_ = new QWidget(this);
  content_->setObjectName(compact_ ? QStringLiteral("compactTopBar") : QStringLiteral("wideTopBar"));
  layout()->addWidget(content_);
  scroll_ = nullptr;

  if (compact_) {
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleRow = new QWidget(content_);
    titleRow->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(titleRow);
    row->setContentsMargins(kEndSpace, 0, kEndSpace, 0);
    auto* title = new ElidedLabel(titleRow);
    title->setElides(true);
    titleLabel_ = title;
    row->addWidget(title, 1);
    row->addWidget(makeButtons(titleRow));
    column->addWidget(titleRow);
    auto* chips = new QWidget(content_);
    chips->setObjectName(QStringLiteral("topBarChips"));
    auto* flow = new FlowLayout(12, 4, chips);
    flow->setContentsMargins(kEndSpace, 0, kEndSpace, 6);
    flow->addWidget(new DocumentIdentityChip(container_, true, chips));
    flow->addWidget(new LastBackupChip(container_, true, chips));
    flow->addWidget(new PortfolioSwitcher(container_, true, chips));
    column->addWidget(chips);
  } else {
    content_->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(kEndSpace, 0, kEndSpace, 0);
    row->setSpacing(12);
    titleLabel_ = plainLabel(content_);
    row->addWidget(titleLabel_);
    scroll_ = new QScrollArea(content_);
    scroll_->setObjectName(QStringLiteral("topBarScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("topBarChips"));
    strip->setAutoFillBackground(false);
    auto* line = new QHBoxLayout(strip);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addStretch(1);
    line->addWidget(new DocumentIdentityChip(container_, false, strip));
    line->addWidget(new LastBackupChip(container_, false, strip));
    line->addWidget(new PortfolioSwitcher(container_, false, strip));
    line->addSpacing(8);
    line->addWidget(makeButtons(strip));
    scroll_->setWidget(strip);
    // The natural position is the right end: the buttons stay in view.
    QScrollBar* bar = scroll_->horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int max) { bar->setValue(max); });
    row->addWidget(scroll_, 1);
  }
  titleLabel_->setObjectName(QStringLiteral("topBarTitle"));
  titleLabel_->setTextFormat(Qt::PlainText);
  titleLabel_->setFont(titleFont(font()));
  titleLabel_->setText(title_);
  content_->show();
}

}  // namespace pv
