// The page shown while no document is open: the default document, a new or
// an existing one, the import, and the recent documents.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "documents/recents/document_meta.h"

class QVBoxLayout;

namespace pv {

class Clock;
class FilePanels;
class StateContainer;

class WelcomePage final : public QWidget {
 public:
  // `container` must outlive the page. Without `panels` the system's file
  // dialogs are used, without `clock` the system clock; `openImport` shows
  // the import screen over the page (the button is disabled without it).
  explicit WelcomePage(StateContainer& container, QWidget* parent = nullptr,
                       std::shared_ptr<FilePanels> panels = {}, std::shared_ptr<const Clock> clock = {},
                       std::function<void(QWidget* over)> openImport = {});
  ~WelcomePage() override;

  // Draws the recent list again; file existence is checked each time.
  void redrawRecents();

 private:
  FilePanels& panels();

  StateContainer& container_;
  std::shared_ptr<FilePanels> panels_;
  std::shared_ptr<const Clock> clock_;
  std::vector<DocumentMeta> recents_;
  QWidget* recentArea_ = nullptr;
  QVBoxLayout* recentList_ = nullptr;
};

}  // namespace pv
