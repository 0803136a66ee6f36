// The bar across the shell's main column: the section's title, the chips
// of the open document, its newest backup and the active portfolio, then
// the search, help, theme and About buttons. Wide, it is one 56-pixel row
// whose chips scroll out to the left before the buttons do; compact, the
// title row holds the buttons and the chips wrap on lines below. UI thread
// only.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace pv {

class HelpButton;
class StateContainer;

class TopBar final : public QWidget {
 public:
  // `openSearch` is the shell's open-search action.
  TopBar(StateContainer& container, std::function<void()> openSearch, QWidget* parent);

  // The selected section's label and help topic.
  void setSection(const QString& title, const QString& helpTopic);
  void setCompact(bool compact);
  [[nodiscard]] bool compact() const noexcept { return compact_; }

 private:
  void rebuild();
  QWidget* makeButtons(QWidget* parent);

  StateContainer& container_;
  std::function<void()> openSearch_;
  QString title_;
  QString helpTopic_;
  bool compact_ = false;
  QWidget* content_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  HelpButton* help_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace pv
