// The form that adds a tag or changes a tag's name and colour: a name and a
// palette of sixteen colours. A failed write says so in a failure bar and
// gives the form back. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

#include "ledger/editing/tag_editor.h"

class QLineEdit;
class QPushButton;

namespace pv {

class InlineFailure;
class StateContainer;

// The form's colours, in the order shown.
inline constexpr std::array<quint32, 16> kTagPalette{
    0xFFE53935U, 0xFFD81B60U, 0xFF8E24AAU, 0xFF5E35B1U, 0xFF3949ABU, 0xFF1E88E5U, 0xFF00ACC1U, 0xFF00897BU,
    0xFF43A047U, 0xFF7CB342U, 0xFFC0CA33U, 0xFFFDD835U, 0xFFFFB300U, 0xFFFB8C00U, 0xFF6D4C41U, 0xFF757575U};

// A round swatch of one colour; checked, it has a ring and a white tick.
class ColorSwatch final : public QAbstractButton {
 public:
  static constexpr int kSize = 32;
  ColorSwatch(quint32 argb, QWidget* parent = nullptr);
  [[nodiscard]] quint32 argb() const noexcept { return argb_; }
  [[nodiscard]] QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  quint32 argb_;
};

class TagFormDialog final : public QDialog {
 public:
  static constexpr int kWidth = 340;

  // Adds a tag without one, else edits it; writes to the open document of
  // `container`, which must outlive the form's write.
  TagFormDialog(StateContainer& container, std::optional<Tag> tag, QWidget* parent = nullptr);

  // The colour chosen, as 0xAARRGGBB.
  [[nodiscard]] quint32 color() const noexcept { return editor_.fields().color; }
  [[nodiscard]] bool saving() const noexcept { return saving_; }
  void choose(quint32 argb);
  void save();
  void done(int result) override;

 private:
  void setSaving(bool saving);

  StateContainer& container_;
  TagEditor editor_;
  bool saving_ = false;
  bool closed_ = false;
  QLineEdit* name_;
  InlineFailure* error_;
  std::vector<ColorSwatch*> swatches_;
  QPushButton* cancel_;
  QPushButton* save_;
};

// Opens the form modally over `context`; returns at once.
void showTagForm(QWidget* context, StateContainer& container, std::optional<Tag> tag);

}  // namespace pv
