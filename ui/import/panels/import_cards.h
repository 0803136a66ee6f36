// The cards the import pages review a file with: a count card (what a plan
// holds, kind by kind), a warnings card and an error card, and the rounded
// fill they stand on. Texts from a file are drawn as plain text. UI thread
// only.
#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <utility>
#include <vector>

class QLabel;

namespace pv {

// A panel filled with one colour of its palette, its corners rounded.
class FilledPanel : public QWidget {
 public:
  static constexpr int kRadius = 12;

  // `alpha` of 255: the error colour is laid on as a light tint.
  FilledPanel(QPalette::ColorRole role, int alpha, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPalette::ColorRole role_;
  int alpha_;
};

// The icon and the title, then one row per entry: the record kind's key in
// words (importSummaryLabel) on the left, the count in semi-bold on the
// right, in the given order.
class CountCard final : public QWidget {
 public:
  CountCard(const QIcon& icon, const QString& title, const std::vector<std::pair<QString, qint64>>& counts,
            QWidget* parent = nullptr);
};

inline constexpr int kWarningsListed = 8;

// "n warning(s)" beside a warning icon, the first eight warnings after
// "• " in small type, then "…and n more" for the others.
class WarningsCard final : public FilledPanel {
 public:
  explicit WarningsCard(const QStringList& warnings, QWidget* parent = nullptr);
};

// An error icon and the text beside it, on the error colour.
class ErrorCard final : public FilledPanel {
 public:
  explicit ErrorCard(const QString& text, QWidget* parent = nullptr);
  void setText(const QString& text);
  [[nodiscard]] QString text() const;

 private:
  QLabel* text_;
};

// A card of the design system (a surface with a rounded outline) whose
// layout holds its content.
[[nodiscard]] QWidget* importCard(const QString& objectName, QWidget* parent);
// A label drawing `text` plainly, `weight` and `scale` times the font's size.
[[nodiscard]] QLabel* importText(const QString& text, QWidget* parent, int weight = -1, qreal scale = 1.0);

}  // namespace pv
