// The Documents tab of the cloud page: the account's synced documents that
// are not on this computer yet, judged by this device's trust in the devices
// that signed the account's document list, or the sentence saying why none
// can be listed; each listed document can be joined into a fresh local
// file, one join at a time. UI thread only.
#pragma once

#include <QFrame>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/state_fwd.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class FilePanels;
struct ManifestEntry;

class DocumentDiscoverySection final : public QFrame {
 public:
  struct State {
    std::optional<QString> joiningDocumentUid;
    std::optional<QString> joinStatusLine;
    std::optional<QString> joinErrorLine;
  };

  // `container` must outlive the section; without `panels` the platform's
  // save panel over this window asks where the joined file goes.
  explicit DocumentDiscoverySection(StateContainer& container, QWidget* parent = nullptr,
                                    std::shared_ptr<FilePanels> panels = {});
  ~DocumentDiscoverySection() override;

  [[nodiscard]] const State& state() const noexcept { return state_; }

  // Joins that document for the user, after asking when the open document
  // does not sync.
  void join(const QString& userUid, const ManifestEntry& entry);

 private:
  void change(const std::function<void(State&)>& edit);
  // Builds the tab's parts once; apply() brings them up to date from the
  // state and the values watched.
  void build();
  void apply();
  void showResult(const QString& userUid);
  [[nodiscard]] FilePanels& panels();

  StateContainer& container_;
  std::shared_ptr<FilePanels> panels_;
  State state_;
  std::optional<QString> heldDocumentUid_;  // the last uid known, kept while it reloads
  QVBoxLayout* slot_;
  QWidget* body_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QLabel* openHeading_ = nullptr;
  QLabel* openName_ = nullptr;
  QWidget* result_ = nullptr;  // the part the discovery's result decides
  QString resultKey_;          // what it was made for
  std::vector<std::pair<QString, QPushButton*>> joinButtons_;
  QLabel* status_ = nullptr;
  QLabel* joinError_ = nullptr;
};

}  // namespace pv
