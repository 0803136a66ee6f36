// The shell's navigation controls: the entry icons with their badges, the
// entry buttons of the side rail, the compact bar and its "More" sheet, and
// the announcer of a focused rail entry. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/shell/navigation/destinations.h"

class QLabel;
class QBoxLayout;

namespace pv {

class Announcer;

// What the counting badges and the sync attention icon show.
struct BadgeValues {
  int dueSchedules = 0;
  int doctorNotices = 0;
  bool syncNeedsAttention = false;
};

// One icon as the icon builder makes it.
struct NavIconLook {
  NavGlyph glyph;
  QString kind;                  // the icon widget's object name
  std::optional<QString> badge;  // none: no badge; empty: a dot
  int dotSize = 0;               // a dot's diameter; 0 for the default
  QString toolTip;
};

// The icon builder: the schedule and doctor counting badges on Schedule and
// Settings, the attention dot on Cloud, the plain icon elsewhere.
[[nodiscard]] NavIconLook navIconFor(const AppDestination& entry, const BadgeValues& badges);

class NavIcon final : public QWidget {
 public:
  explicit NavIcon(QWidget* parent);
  void setLook(const NavIconLook& look);
  [[nodiscard]] const std::optional<QString>& badge() const noexcept { return look_.badge; }
  [[nodiscard]] QSize sizeHint() const override { return {32, 28}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NavIconLook look_{NavGlyph{IconMotif::dashboardTiles, false}, {}, {}, 0, {}};
};

// An entry of the rail, the compact bar or the "More" sheet: its icon and
// label, checked while it is the selected one.
class DestinationButton final : public QAbstractButton {
 public:
  enum class Shape { stacked, row };  // icon above the label, or beside it
  DestinationButton(Shape shape, const QString& label, QWidget* parent);

  // `selectedGlyph`: the plain icon shown while checked; none keeps `look`.
  void setIcons(const NavIconLook& look, std::optional<NavGlyph> selectedGlyph);
  [[nodiscard]] NavIcon* icon() const noexcept { return icon_; }
  [[nodiscard]] QLabel* label() const noexcept { return label_; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void checkStateSet() override;
  void nextCheckState() override {}  // the shell decides what is selected

 private:
  void showIcon();
  Shape shape_;
  NavIcon* icon_;
  QLabel* label_;
  QBoxLayout* layout_;
  NavIconLook look_{NavGlyph{IconMotif::dashboardTiles, false}, {}, {}, 0, {}};
  std::optional<NavGlyph> selectedGlyph_;
};

// Announces a rail entry when the keyboard focus node around its label
// gains focus while accessibility is on. Follows the label to another
// node when it is moved; lets go when the node goes.
class DestinationFocusAnnouncer final : public QObject {
 public:
  DestinationFocusAnnouncer(QWidget* label, QString announcement, std::shared_ptr<Announcer> announcer);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach();
  QPointer<QWidget> label_;
  QPointer<QWidget> node_;
  std::vector<QPointer<QWidget>> watched_;  // the label up to the node: a move of any changes the node
  QString announcement_;
  std::shared_ptr<Announcer> announcer_;
};

// The fixed header above the rail's entries.
class RailHeader final : public QWidget {
 public:
  explicit RailHeader(QWidget* parent);
};

// The bottom bar of the compact layout: Home, Register, Schedule, Reports
// (those present) and "More".
class CompactNavigationBar final : public QWidget {
 public:
  CompactNavigationBar(std::function<void(int)> select, std::function<void()> openMore, QWidget* parent);
  void setDestinations(const AppDestinations& list, int selected, const BadgeValues& badges);
  void setSelected(int selected);
  void setBadges(const BadgeValues& badges);

 private:
  std::function<void(int)> select_;
  std::function<void()> openMore_;
  AppDestinations list_;
  std::vector<std::pair<int, DestinationButton*>> items_;  // index in the list, item
  DestinationButton* more_ = nullptr;
  QBoxLayout* row_;
};

// The sheet the compact bar's "More" opens: a list, as tall as its
// content, of the entries that are not on the bar.
class MoreSheet final : public QDialog {
 public:
  MoreSheet(const AppDestinations& list, int selected, const BadgeValues& badges, std::function<void(int)> select,
            QWidget* parent);
};

}  // namespace pv
