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
#include <set>
#include <utility>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "ui/cloud/parts/queued_call.h"
#include "cloud/keys/services/dek_version_fetch_service.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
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
  using Devices = std::vector<DeviceEnrollmentRecord>;
  // Builds the card's parts once; apply() brings them up to date.
  void build();
  void apply();
  void showChoices(const Devices& devices, const std::set<qint64>& missing);
  void clearChoices();
  void rewatch();

  StateContainer& container_;
  QString documentUid_;
  QString userUid_;
  State state_;
  std::vector<StateSubscription> watches_;
  QString ringKey_;
  StateSubscription ringWatch_;
  QueuedCall applySoon_{this, [this] { apply(); }};
  QLabel* title_ = nullptr;
  QLabel* identityError_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QLabel* devicesError_ = nullptr;
  QLabel* noDevices_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  // The picker and the fetch buttons, with the devices and versions they
  // were made for.
  QString choicesKey_;
  QComboBox* picker_ = nullptr;
  std::vector<QHBoxLayout*> choiceRows_;
  std::vector<std::pair<std::int64_t, QPushButton*>> fetchButtons_;
  QLabel* status_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace pv
