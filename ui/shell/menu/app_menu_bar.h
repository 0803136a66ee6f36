// The menu bar of the main window: the menu model with an action for every
// command, installed on the QMainWindow's QMenuBar of the widget it serves
// and rebuilt when the recent documents change. It is also the one place
// that turns the outcomes of opening a document into what the user sees (a
// failure message, the unlock dialog, the open-anyway offer) and that shows
// the undo offer and the number-format notice. UI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

class QMainWindow;
class QMenuBar;
class QWidget;

namespace pv {

class AppDatabase;
class FilePanels;
class SnackBarHost;
struct DocumentMeta;
struct DowngradeNoticeShown;
struct SameDeviceDuplicate;
struct OpenCallbacks;
struct UnopenedDocument;

// The commands whose flows other screens supply; each does nothing until
// it is given.
struct MenuFlows {
  std::function<void(QWidget* context)> archive;
  std::function<void(QWidget* context)> checkDocument;
  std::function<void(QWidget* context)> import;
  std::function<void(QWidget* context)> loanCalculator;
  std::function<void(QWidget* context)> savingsCalculator;
  std::function<void(QWidget* context)> mortgageCalculator;
};

class AppMenuBar final : public QObject {
 public:
  // `context` is the widget the menu serves (the application root); the
  // menu goes on the bar of the QMainWindow it is placed in, now or later.
  // Without panels the platform's dialogs over the window are used.
  AppMenuBar(StateContainer& container, QWidget* context, std::shared_ptr<FilePanels> panels = {},
             MenuFlows flows = {});
  ~AppMenuBar() override;

  // The bar the menus were last installed on, if any.
  [[nodiscard]] QMenuBar* installedBar() const;
  // The message area of the window, made with the menus.
  [[nodiscard]] SnackBarHost* messageArea() const;

  // A floating message; a failure message has a close control, stays until
  // closed and is never pushed away by a later message.
  void showFloating(const QString& text, std::optional<QString> actionLabel = {}, std::function<void()> onAction = {},
                    std::chrono::milliseconds duration = std::chrono::seconds(4), bool failure = false);
  // The downgrade notice, when the finding's document is still open.
  void showDowngradeNotice(DowngradeNoticeShown finding);
  // The detach choice for a document also open here as another file
  // (`otherPath`), while the menu is on screen and `database` is the open
  // document's; it lapses when another document is opened meanwhile.
  void offerDuplicateDetach(std::shared_ptr<AppDatabase> database, const QString& documentUid,
                            const QString& otherPath);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void install();
  void rebuild();
  void saveAs();
  void afterCopy(const QString& path);
  void copyFlowEnded(const std::shared_ptr<AppDatabase>& copy);
  void duplicateFound(const SameDeviceDuplicate& finding);
  void showUnlock(const QString& path);
  void showLockUncertain(const QString& path);
  void showBackupChoice(const UnopenedDocument& document);
  [[nodiscard]] OpenCallbacks openCallbacks();
  void offerUndo();
  [[nodiscard]] QMainWindow* mainWindow() const;
  [[nodiscard]] FilePanels& panels();

  StateContainer& container_;
  QWidget* context_;
  std::shared_ptr<FilePanels> panels_;
  MenuFlows flows_;
  QMainWindow* installedOn_ = nullptr;
  std::vector<DocumentMeta> recents_;
  std::vector<StateSubscription> listeners_;
  // The save-a-copy flow asks the detach question of its own copy, so a
  // duplicate finding for that copy is not asked again: findings wait while
  // the flow runs, and the copy it asked about is remembered.
  bool copyFlowRunning_ = false;
  std::weak_ptr<AppDatabase> copyAsked_;
  std::unique_ptr<SameDeviceDuplicate> heldDuplicate_;
};

}  // namespace pv
