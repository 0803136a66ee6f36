// The Appearance tab: language, light or dark, date and number formats, the
// theme presets, a custom accent (a swatch or typed in hexadecimal), the
// colour-blind palette, a live preview and the reset row. Every control
// writes through its preference controller, which applies and saves the
// choice; the tab only shows the choices as they are, and keeps nothing but
// the hexadecimal field's text. UI thread only.
#pragma once

#include <QWidget>

#include <vector>

#include "app/state/state_fwd.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;

namespace pv {

class HexAccentField;
class Swatch;
class ThemePreview;

class AppearanceTab final : public QWidget {
 public:
  // The sixteen custom accents, in order (ARGB).
  static constexpr quint32 kCustomAccents[] = {0xFFEF4444, 0xFFF97316, 0xFFF59E0B, 0xFFEAB308,
                                               0xFF84CC16, 0xFF22C55E, 0xFF10B981, 0xFF14B8A6,
                                               0xFF06B6D4, 0xFF3B82F6, 0xFF6366F1, 0xFF8B5CF6,
                                               0xFFA855F7, 0xFFEC4899, 0xFFF43F5E, 0xFF64748B};

  explicit AppearanceTab(StateContainer& container, QWidget* parent = nullptr);
  ~AppearanceTab() override;

  [[nodiscard]] const ThemePreview& preview() const noexcept { return *preview_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* languageRow();
  QWidget* modeRow();
  QWidget* dateFormatRow();
  QWidget* numberFormatRow();
  QWidget* presetSwatches();
  QWidget* customSwatches();
  QWidget* accessibilityRow();

  void refreshLanguage();
  void refreshDateFormat();
  void refreshNumberFormat();
  void refreshTheme();

  StateContainer& container_;
  QWidget* language_ = nullptr;
  QComboBox* languages_ = nullptr;
  std::vector<int> offeredLanguages_;  // as LanguageChoice values
  std::vector<QAbstractButton*> modes_;
  QComboBox* dateFormats_ = nullptr;
  QLabel* dateLine_ = nullptr;
  QComboBox* numberFormats_ = nullptr;
  QLabel* numberLine_ = nullptr;
  std::vector<Swatch*> presets_;
  std::vector<Swatch*> customs_;
  HexAccentField* hex_ = nullptr;
  QCheckBox* colorblind_ = nullptr;
  ThemePreview* preview_ = nullptr;
  QAbstractButton* reset_ = nullptr;
  QLabel* resetSubtitle_ = nullptr;
};

}  // namespace pv
