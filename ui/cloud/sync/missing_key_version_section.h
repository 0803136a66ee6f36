// The card the sync section shows while a pull found records under document
// key versions this computer does not hold: the user picks another of their
// devices, and each missing version is fetched from the key lane that device
// wrote for this one, one version at a time. The fetch is a state value, so
// that a test can script it. UI thread only.
#pragma once

#include <QFrame>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/keys/services/dek_version_fetch_service.h"

class QVBoxLayout;

namespace pv {

using DekVersionFetch = std::function<QFuture<DekVersionFetchResult>(
    StateContainer&, const QString& approverDeviceId, std::int64_t dekVersion, const QString& documentUid,
    const QString& thisDeviceId, const QString& userUid)>;
// dekVersionFetchServiceProvider's fetchVersion for the document.
extern const ComputedProvider<DekVersionFetch> dekVersionFetchProvider;

class MissingKeyVersionSection final : public QFrame {
 public:
  struct State {
    std::optional<QString> keySourceDeviceId;
    std::optional<std::int64_t> fetchingKeyVersion;
    std::optional<QString> fetchStatusLine;
    std::optional<QString> fetchErrorLine;
  };

  // `container` must outlive the card.
  MissingKeyVersionSection(StateContainer& container, QString documentUid, QString userUid,
                           QWidget* parent = nullptr);
  ~MissingKeyVersionSection() override;

  [[nodiscard]] const State& state() const noexcept { return state_; }
  void chooseSource(const QString& deviceId);
  void fetchVersion(std::int64_t version);

 private:
  void change(const std::function<void(State&)>& edit);
  void rebuildSoon();
  void rebuild();
  void rewatch();

  StateContainer& container_;
  QString documentUid_;
  QString userUid_;
  State state_;
  std::vector<StateSubscription> watches_;
  QString ringKey_;
  StateSubscription ringWatch_;
  bool rebuildQueued_ = false;
  QVBoxLayout* slot_;
  QWidget* body_ = nullptr;
};

}  // namespace pv
