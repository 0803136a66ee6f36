// The File menu's "Archive…": the archive flow with the menu's prompts (the
// archive dialog, the save panel and the two confirmations) and one message
// for its result at the foot of the context's window. One archive command
// runs at a time in the application. UI thread; its futures finish on the
// application's thread.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "documents/archive/archive_flow.h"
#include "app/state/state_fwd.h"

namespace pv {

class AppLocalizations;
class FilePanels;

// Whether an archive command is running.
extern const SettableProvider<bool> archiveCommandRunningProvider;

// The menu's answers to the flow's questions, over `context`. The
// confirmations answer no at once, without a dialog, once the context has
// gone.
class MenuArchivePrompts final : public ArchivePrompts {
 public:
  MenuArchivePrompts(QWidget* context, StateContainer& container, std::shared_ptr<FilePanels> panels);

  [[nodiscard]] QFuture<std::optional<ArchiveChoice>> chooseDate() override;
  // The save panel with the name "Archive.pvdb".
  [[nodiscard]] QFuture<std::optional<QString>> chooseFile() override;
  [[nodiscard]] QFuture<bool> confirmReplace(const QString& path) override;
  [[nodiscard]] QFuture<bool> confirmRemoval(const ArchivePlan& plan) override;

 private:
  QPointer<QWidget> context_;
  StateContainer& container_;
  std::shared_ptr<FilePanels> panels_;
};

// The text of the message for a result; empty for a cancelled run.
[[nodiscard]] QString archiveResultText(const AppLocalizations& words, const ArchiveFlowResult& result);

using ArchiveFlowRunner = std::function<QFuture<ArchiveFlowResult>(ArchivePrompts& prompts)>;

// Runs `flow` with the menu's prompts and shows the message for its result;
// does nothing while another archive command runs. Fails with the errors
// the flow passes on, the running mark cleared.
QFuture<void> runArchiveCommand(QWidget* context, StateContainer& container, std::shared_ptr<FilePanels> panels,
                                ArchiveFlowRunner flow);

// The command as the menu calls it: runArchiveFlow with the document
// manager and the platform's save panel.
QFuture<void> runArchiveFromMenu(QWidget* context, StateContainer& container);

}  // namespace pv
