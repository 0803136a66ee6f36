// The parts the home cards are made of: a summary tile (metric card), the
// frame of the other cards (panel) and the two-line rule of their rows; and
// the centred box the home pages show while loading, failed or empty.
// UI thread only, except the pure rule.
#pragma once

#include <QFrame>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "ui/foundation/design/app_icon.h"

class QLabel;
class QVBoxLayout;

namespace pv {

enum class HomeRowShape { oneLine, twoLines, stacked };

// From the natural widths of the date label and the amount: one line when
// 122 + date + 16 + amount fits `available`; else two lines, date and amount
// sharing the second one when date + 16 + amount fits `available` - 26, and
// stacked when not.
[[nodiscard]] HomeRowShape homeRowShape(int dateWidth, int amountWidth, int available);

// A box named `name` holding `inner` in its middle.
[[nodiscard]] QWidget* centredHomeState(QWidget* inner, const QString& name);

struct MetricCardContent {
  QString label{};
  QString value{};
  AppIcon icon = AppIcon::accountBalance;
  std::optional<QColor> valueColour{};
  std::optional<QString> note{};
  QStringList fallbackCodes{};
  bool compact = false;
};

// One summary tile: the whole card is one button that runs its action; it
// is announced as "label: value (note)". Children: "<name>-value",
// "<name>-label", "<name>-note" and "<name>-fx".
class MetricCard final : public QPushButton {
 public:
  MetricCard(const QString& name, const MetricCardContent& content, std::function<void()> onTap,
             QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitValue();
  QLabel* value_;
  QVBoxLayout* column_;
  bool compact_;
  double valuePointSize_ = 0;
};

// The frame of a home card: a title (a button with a chevron when it has an
// action), an optional trailing button, then the body. Children:
// "<name>-title" and "<name>-trailing".
class HomePanel final : public QFrame {
 public:
  HomePanel(const QString& name, const QString& title, QWidget* body, std::function<void()> titleAction = {},
            QPushButton* trailing = nullptr, QWidget* parent = nullptr);
};

// One row of the recent and upcoming cards; a tappable one is a button.
struct HomeRowContent {
  AppIcon icon = AppIcon::arrowUpRight;
  QColor iconColour{};
  QString title{};
  std::optional<QString> subtitle{};
  QString date{};
  QFont dateFont{};
  QString amount{};
  QFont amountFont{};
  QColor amountColour{};
  std::optional<QColor> dateColour{};  // none: the style's text colour
};

class HomeRow final : public QFrame {
 public:
  HomeRow(const QString& name, HomeRowContent content, std::function<void()> onTap = {}, QWidget* parent = nullptr);
  [[nodiscard]] HomeRowShape shape() const noexcept { return shape_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void place(HomeRowShape shape);

  HomeRowContent content_;
  std::function<void()> onTap_;
  QLabel* icon_;
  QWidget* titleColumn_;
  QLabel* date_;
  QLabel* amount_;
  HomeRowShape shape_ = HomeRowShape::oneLine;
  bool placed_ = false;
};

}  // namespace pv
