// The application's root, the main window's central widget: the welcome
// page while no document is open, the launch placeholder while a launch
// cover is up, the shell otherwise. It keeps the application's theme,
// language and number marks in step with their state values, and the
// window title with the open document's name. UI thread only.
#pragma once

#include <QPalette>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/foundation/design/app_look.h"

class QStackedLayout;
class QVariantAnimation;

namespace pv {

class LiveCatalogueSync;
class StateContainer;
struct ThemeChoice;

class PennyvaneApp final : public QWidget {
 public:
  enum class Page { welcome, launchPlaceholder, shell };

  // `container` must outlive the root. The theme is the application's while
  // the root lives; its palette and style before it come back after.
  explicit PennyvaneApp(StateContainer& container, QWidget* parent = nullptr);
  ~PennyvaneApp() override;

  [[nodiscard]] Page page() const noexcept { return page_; }
  [[nodiscard]] QWidget* currentPage() const noexcept { return current_; }
  [[nodiscard]] const QString& title() const noexcept { return title_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void choosePage();
  void showTitle();
  void applyTheme(const ThemeChoice& choice);
  void applyLanguage();

  StateContainer& container_;
  QStackedLayout* stack_;
  QWidget* current_ = nullptr;
  Page page_ = Page::shell;
  bool chosen_ = false;
  QString title_;
  LiveCatalogueSync* catalogueSync_;
  QPalette paletteBefore_;
  AppLook lookBefore_;
  QPalette shownPalette_;
  QVariantAnimation* themeChange_;
  bool themed_ = false;
};

// The launch's steps after the root's first frame, for StartupServices'
// afterFirstFrame: the documents channel wired, then the launch file cover
// released and the last active document restored, both after the channel.
[[nodiscard]] std::vector<std::function<void(StateContainer&)>> launchAfterFirstFrame();

}  // namespace pv
