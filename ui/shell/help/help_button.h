// The page help of the top bar: the help files bundled as resources under
// ":/assets/help/", the help button and the opening of a page's help. The
// bundled loader's futures are ready when given; openHelp's finishes on the
// caller's thread, from its event loop.
#pragma once

#include <QFuture>
#include <QString>
#include <QToolButton>

namespace pv {

class StateContainer;

// The text of the topic's help file; fails when there is none.
[[nodiscard]] QFuture<QString> bundledHelpLoader(const QString& topic);

// What a page without a help file shows: "# " + title, then "Help for
// this screen is coming soon.".
[[nodiscard]] QString comingSoonHelp(const QString& title);

// Loads the topic's help and, when `context` is still shown, opens the help
// panel over its window; finishes when the panel closes (or at once when it
// does not open).
QFuture<void> openHelp(QWidget* context, StateContainer& container, const QString& topic, const QString& title);

// A help icon whose tooltip and accessible name are "Help: " + the title.
class HelpButton final : public QToolButton {
 public:
  HelpButton(StateContainer& container, int iconSize, QWidget* parent);
  void setTopic(const QString& topic, const QString& title);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void paintIcon();

  StateContainer& container_;
  QString topic_;
  QString title_;
  int iconSize_;
};

}  // namespace pv
