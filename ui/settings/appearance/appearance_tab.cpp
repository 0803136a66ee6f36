#include "ui/settings/appearance/appearance_tab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "app/state/platform_values.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/pill_button.h"
#include "ui/foundation/design/stroked_icon.h"
#include "ui/settings/appearance/appearance_texts.h"
#include "ui/settings/appearance/hex_accent_field.h"
#include "ui/settings/appearance/swatch.h"
#include "ui/settings/appearance/theme_preview.h"
#include "ui/settings/section_title.h"
#include "ui/settings/settings_rows.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kListWidth = 380;
const QString kDefaultPreset = u"slate_teal"_s;

QIcon modeIcon(ThemeMode mode, const QColor& colour) {
  return strokedIcon(colour, 18, [mode](QPainter& painter) {
    const QPointF c(10, 10);
    switch (mode) {
      case ThemeMode::system: {
        // A circle, its right half filled.
        painter.drawEllipse(c, 7, 7);
        painter.setBrush(painter.pen().color());
        painter.drawPie(QRectF(3, 3, 14, 14), -90 * 16, 180 * 16);
        break;
      }
      case ThemeMode::light: {
        painter.drawEllipse(c, 3.5, 3.5);
        for (int i = 0; i < 8; ++i) {
          const double a = i * M_PI / 4;
          painter.drawLine(c + QPointF(6 * std::cos(a), 6 * std::sin(a)), c + QPointF(8 * std::cos(a), 8 * std::sin(a)));
        }
        break;
      }
      case ThemeMode::dark: {
        QPainterPath moon;
        moon.addEllipse(c, 7, 7);
        QPainterPath bite;
        bite.addEllipse(QPointF(14, 6), 6, 6);
        painter.drawPath(moon.subtracted(bite));
        break;
      }
    }
  });
}

QString modeKey(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system: return u"system"_s;
    case ThemeMode::light: return u"light"_s;
    case ThemeMode::dark: return u"dark"_s;
  }
  return {};
}

QString modeLabel(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system: return u"System"_s;
    case ThemeMode::light: return u"Light"_s;
    case ThemeMode::dark: return u"Dark"_s;
  }
  return {};
}

// A circular arrow turning back.
QIcon restoreIcon(const QColor& colour) {
  return strokedIcon(colour, 20, [](QPainter& painter) {
    painter.drawArc(QRectF(3.5, 3.5, 13, 13), 150 * 16, -300 * 16);
    const QPointF head[] = {{3, 5}, {4.4, 9.3}, {8.6, 8}};
    painter.drawPolyline(head, 3);
  });
}

constexpr ThemeMode kModes[] = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};

}  // namespace

AppearanceTab::AppearanceTab(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(u"settings-appearance"_s);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);

  column->addWidget(languageRow());

  column->addWidget(new SectionTitle(u"Appearance"_s, this));
  column->addSpacing(12);
  column->addWidget(modeRow());

  column->addSpacing(28);
  column->addWidget(new SectionTitle(u"Date format"_s, this));
  column->addSpacing(8);
  column->addWidget(dateFormatRow());

  column->addSpacing(28);
  column->addWidget(numberFormatRow());

  column->addWidget(new SectionTitle(u"Theme"_s, this));
  column->addSpacing(4);
  column->addWidget(noteLine(
      u"A neutral foundation with one precise accent. Money colors stay fixed across every theme."_s, this));
  column->addSpacing(14);
  column->addWidget(presetSwatches());

  column->addSpacing(24);
  column->addWidget(new SectionTitle(u"Custom accent"_s, this));
  column->addSpacing(4);
  column->addWidget(noteLine(u"Pick any accent \u2014 the app derives a full, balanced light + dark scheme. Money "
                             u"colors are unaffected."_s,
                             this));
  column->addSpacing(14);
  column->addWidget(customSwatches());

  column->addSpacing(14);
  const ThemeChoice choice = container_.read(themeControllerProvider);
  hex_ = new HexAccentField(choice.customAccent ? std::optional<QColor>(choice.accent()) : std::nullopt,
                            [this](const QColor& colour) {
                              container_.controller(themeControllerProvider).setCustomAccent(colour);
                            },
                            this);
  column->addWidget(hex_);

  column->addSpacing(28);
  column->addWidget(new SectionTitle(u"Accessibility"_s, this));
  column->addSpacing(8);
  column->addWidget(accessibilityRow());

  column->addSpacing(24);
  column->addWidget(new SectionTitle(u"Preview"_s, this));
  column->addSpacing(12);
  preview_ = new ThemePreview(this);
  column->addWidget(preview_);

  column->addSpacing(28);
  column->addWidget(settingsDivider(this));
  auto* reset = new SettingsRow(u"Reset theme to default"_s, QString(), true, this);
  reset->setObjectName(u"settings-reset-theme"_s);
  resetSubtitle_ = &reset->subtitle();
  reset_ = reset;
  QObject::connect(reset, &QAbstractButton::clicked, this, [this] {
    ThemeController& theme = container_.controller(themeControllerProvider);
    theme.setPreset(kDefaultPreset);
    theme.setMode(ThemeMode::system);
  });
  column->addWidget(reset);
  auto* about = new SettingsRow(u"Pennyvane Loftdesk"_s, u"local-first, simple, powerful."_s, false, this);
  about->setObjectName(u"settings-about"_s);
  column->addWidget(about);
  column->addStretch(1);

  container_.observe(this, themeControllerProvider, [this](const ThemeChoice&) { refreshTheme(); });
  container_.observe(this, liveCatalogueProvider, [this](const auto&) {
    refreshDateFormat();
    refreshNumberFormat();
    refreshTheme();
  });
  container_.observe(this, enabledLanguagesProvider, [this](const auto&) { refreshLanguage(); });
  container_.observe(this, languageControllerProvider, [this](const auto&) { refreshLanguage(); });
  container_.observe(this, dateFormatControllerProvider, [this](const auto&) { refreshDateFormat(); });
  container_.observe(this, loftdeskDateFormatProvider, [this](const auto&) { refreshDateFormat(); });
  container_.observe(this, numberFormatControllerProvider, [this](const auto&) { refreshNumberFormat(); });
  container_.observe(this, numberMarksProvider, [this](const auto&) {
    refreshNumberFormat();
    refreshTheme();
  });
}

AppearanceTab::~AppearanceTab() = default;

void AppearanceTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // In the system mode the shown brightness is the palette's.
  if (event->type() == QEvent::PaletteChange && preview_ != nullptr) refreshTheme();
}

QWidget* AppearanceTab::languageRow() {
  language_ = new QWidget(this);
  language_->setObjectName(u"settings-language-row"_s);
  auto* column = new QVBoxLayout(language_);
  column->setContentsMargins(0, 0, 0, 28);
  column->setSpacing(8);
  column->addWidget(new SectionTitle(u"Language"_s, language_));
  languages_ = choiceList(u"settings-language"_s, language_);
  column->addWidget(languages_);
  QObject::connect(languages_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= offeredLanguages_.size()) return;
    container_.controller(languageControllerProvider)
        .set(static_cast<LanguageChoice>(offeredLanguages_[static_cast<std::size_t>(index)]));
  });
  language_->hide();
  return language_;
}

QWidget* AppearanceTab::modeRow() {
  auto* row = new QWidget(this);
  row->setObjectName(u"settings-mode"_s);
  auto* buttons = new QHBoxLayout(row);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  auto* group = new QButtonGroup(row);
  group->setExclusive(true);
  for (const ThemeMode mode : kModes) {
    auto* button = new PillButton(PillButton::Shape{.radius = 18, .fillWhenChecked = true}, row);
    button->setObjectName(u"settings-mode-"_s + modeKey(mode));
    button->setCheckable(true);
    button->setText(modeLabel(mode));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    group->addButton(button);
    buttons->addWidget(button);
    modes_.push_back(button);
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, mode] { container_.controller(themeControllerProvider).setMode(mode); });
  }
  buttons->addStretch(1);
  return row;
}

QWidget* AppearanceTab::dateFormatRow() {
  auto* row = new QWidget(this);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  dateFormats_ = choiceList(u"settings-date-format"_s, row);
  for (const DateFormatChoice choice : kDateFormatChoices) dateFormats_->addItem(dateFormatItemLabel(choice));
  QObject::connect(dateFormats_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kDateFormatChoices))) return;
    container_.controller(dateFormatControllerProvider).set(kDateFormatChoices[index]);
  });
  column->addWidget(dateFormats_);
  dateLine_ = noteLine(QString(), row);
  dateLine_->setObjectName(u"settings-date-format-automatic-line"_s);
  column->addWidget(dateLine_);
  return row;
}

QWidget* AppearanceTab::numberFormatRow() {
  auto* row = new QWidget(this);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 28);
  column->setSpacing(4);
  column->addWidget(new SectionTitle(u"Number format"_s, row));
  column->addSpacing(4);
  numberFormats_ = choiceList(u"settings-number-format"_s, row);
  for (const NumberFormatChoice choice : kNumberFormatChoices) numberFormats_->addItem(numberFormatItemLabel(choice));
  QObject::connect(numberFormats_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kNumberFormatChoices))) return;
    container_.controller(numberFormatControllerProvider).set(kNumberFormatChoices[index]);
  });
  column->addWidget(numberFormats_);
  numberLine_ = noteLine(QString(), row);
  numberLine_->setObjectName(u"settings-number-format-automatic-line"_s);
  column->addWidget(numberLine_);
  return row;
}

QWidget* AppearanceTab::presetSwatches() {
  auto* box = new QWidget(this);
  box->setObjectName(u"settings-presets"_s);
  auto* flow = new FlowLayout(14, 14, box);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const ThemePreset& preset : themePresets()) {
    auto* swatch = new Swatch(preset.accent, preset.name, std::nullopt, box);
    swatch->setObjectName(u"settings-preset-"_s + preset.id);
    flow->addWidget(swatch);
    presets_.push_back(swatch);
    QObject::connect(swatch, &QAbstractButton::clicked, this,
                     [this, id = preset.id] { container_.controller(themeControllerProvider).setPreset(id); });
  }
  return box;
}

QWidget* AppearanceTab::customSwatches() {
  auto* box = new QWidget(this);
  box->setObjectName(u"settings-custom-accents"_s);
  auto* flow = new FlowLayout(12, 12, box);
  flow->setContentsMargins(0, 0, 0, 0);
  int number = 0;
  for (const quint32 argb : kCustomAccents) {
    ++number;
    auto* swatch = new Swatch(QColor::fromRgba(argb), std::nullopt, u"Custom color %1"_s.arg(number), box);
    swatch->setObjectName(u"settings-custom-%1"_s.arg(number));
    flow->addWidget(swatch);
    customs_.push_back(swatch);
    QObject::connect(swatch, &QAbstractButton::clicked, this, [this, argb] {
      container_.controller(themeControllerProvider).setCustomAccent(QColor::fromRgba(argb));
    });
  }
  return box;
}

QWidget* AppearanceTab::accessibilityRow() {
  auto* row = new QWidget(this);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  colorblind_ = new QCheckBox(u"Colorblind-safe money colors"_s, row);
  colorblind_->setObjectName(u"settings-colorblind"_s);
  column->addWidget(colorblind_, 0, Qt::AlignLeft);
  QLabel* subtitle = noteLine(u"Uses a blue/orange (Okabe\u2013Ito) palette instead of green/red, and pairs every "
                              u"amount with a +/\u2212 sign."_s,
                              row);
  subtitle->setContentsMargins(24, 0, 0, 0);
  column->addWidget(subtitle);
  QObject::connect(colorblind_, &QCheckBox::toggled, this,
                   [this](bool on) { container_.controller(themeControllerProvider).setColorblind(on); });
  return row;
}

void AppearanceTab::refreshLanguage() {
  const std::vector<LanguageChoice> offered = offeredLanguageChoices(container_.read(enabledLanguagesProvider));
  std::vector<int> codes;
  for (const LanguageChoice choice : offered) codes.push_back(static_cast<int>(choice));
  if (codes != offeredLanguages_) {
    offeredLanguages_ = codes;
    const QSignalBlocker quiet(languages_);
    languages_->clear();
    for (const LanguageChoice choice : offered) languages_->addItem(languageItemLabel(choice));
  }
  language_->setVisible(!offered.empty());
  const auto current = static_cast<int>(container_.read(languageControllerProvider));
  const auto found = std::find(offeredLanguages_.begin(), offeredLanguages_.end(), current);
  selectQuietly(*languages_, found == offeredLanguages_.end() ? 0 : static_cast<int>(found - offeredLanguages_.begin()));
}

void AppearanceTab::refreshDateFormat() {
  const DateFormatChoice choice = container_.read(dateFormatControllerProvider);
  const auto* found = std::find(std::begin(kDateFormatChoices), std::end(kDateFormatChoices), choice);
  selectQuietly(*dateFormats_, static_cast<int>(found - std::begin(kDateFormatChoices)));
  const bool automatic = choice == DateFormatChoice::automatic;
  if (automatic) {
    const QString shown = container_.read(loftdeskDateFormatProvider).shortDate(sampleDay());
    dateLine_->setText(container_.read(liveCatalogueProvider)->settingsDateFormatAutomaticLine(shown));
  }
  dateLine_->setVisible(automatic);
}

void AppearanceTab::refreshNumberFormat() {
  const NumberFormatChoice choice = container_.read(numberFormatControllerProvider);
  const auto* found = std::find(std::begin(kNumberFormatChoices), std::end(kNumberFormatChoices), choice);
  selectQuietly(*numberFormats_, static_cast<int>(found - std::begin(kNumberFormatChoices)));
  const bool automatic = choice == NumberFormatChoice::automatic;
  if (automatic) {
    numberLine_->setText(
        container_.read(liveCatalogueProvider)->settingsNumberFormatAutomaticLine(sample(container_.read(numberMarksProvider))));
  }
  numberLine_->setVisible(automatic);
}

void AppearanceTab::refreshTheme() {
  const ThemeChoice choice = container_.read(themeControllerProvider);
  const AppTheme theme =
      AppTheme::fromAccent(choice.accent(), shownBrightness(choice.mode, palette()), choice.colorblind);
  const ColorScheme& scheme = theme.scheme;

  for (std::size_t i = 0; i < modes_.size(); ++i) {
    QAbstractButton& button = *modes_[i];
    button.setIcon(modeIcon(kModes[i], scheme.onSurface));
    const QSignalBlocker quiet(button);
    button.setChecked(kModes[i] == choice.mode);
  }
  const std::span<const ThemePreset> presets = themePresets();
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    presets_[i]->setRingColours(scheme.onSurface, scheme.outlineVariant);
    presets_[i]->setSelected(!choice.customAccent && presets[i].id == choice.presetId);
  }
  for (Swatch* swatch : customs_) {
    swatch->setRingColours(scheme.onSurface, scheme.outlineVariant);
    swatch->setSelected(choice.customAccent && *choice.customAccent == swatch->colour().rgba());
  }
  {
    const QSignalBlocker quiet(colorblind_);
    colorblind_->setChecked(choice.colorblind);
  }
  static_cast<SettingsRow*>(reset_)->setIcon(restoreIcon(scheme.onSurfaceVariant));
  resetSubtitle_->setText(
      container_.read(liveCatalogueProvider)->settingsThemeResetSubtitle(presetById(kDefaultPreset).name, modeLabel(ThemeMode::system)));
  preview_->showTheme(theme, container_.read(numberMarksProvider));
}

}  // namespace pv
