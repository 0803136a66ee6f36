// The rows the settings tabs are built of: a muted note line, a pressable
// row with an icon, title and subtitle, a drop-down list, a divider, a
// caption and value line and an information notice. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QString>

class QComboBox;
class QFrame;
class QIcon;
class QLabel;

namespace pv {

// A line in the small body style and the on-surface-variant colour, wrapped.
[[nodiscard]] QLabel* noteLine(const QString& text, QWidget* parent);

// A drop-down list at most `maxWidth` pixels wide whose items are cut with
// an ellipsis.
[[nodiscard]] QComboBox* choiceList(const QString& name, QWidget* parent, int maxWidth = 380);
// Shows `index` without telling the list's listeners.
void selectQuietly(QComboBox& list, int index);

// A one-pixel horizontal line.
[[nodiscard]] QFrame* settingsDivider(QWidget* parent);

// A row of a settings list: an optional icon, a title and a subtitle,
// pressed as one button when it has an action.
class SettingsRow final : public QAbstractButton {
 public:
  SettingsRow(const QString& title, const QString& subtitle, bool pressable, QWidget* parent);

  [[nodiscard]] QLabel& subtitle() const noexcept { return *subtitle_; }
  void setIcon(const QIcon& icon);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool pressable_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* subtitle_;
};

// A caption in a fixed column, so that successive values align, then the
// value. Named `prefix` + "-line-" + `name`, its value `prefix` + "-value-"
// + `name`.
[[nodiscard]] QWidget* infoLine(const QString& prefix, const QString& name, const QString& caption,
                                const QString& value, QWidget* parent);

// A notice, not an error: a rounded box with an information icon, named
// `prefix` + "-notice-" + `name`.
[[nodiscard]] QWidget* diagnosticNotice(const QString& prefix, const QString& name, const QString& message,
                                        QWidget* parent);

}  // namespace pv
