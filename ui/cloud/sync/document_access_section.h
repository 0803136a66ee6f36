// The cloud page's document access card: moving the open document's key
// between this computer and the other active devices of the user's sync
// ring, by writing a key lane for another device ("Share this document") or
// taking the lane another device wrote for this one ("Get this document's
// key"); the opening tab follows whether this computer holds any version of
// the key. What it asks of the key services is one state value, so that a
// test can script it. UI thread only.
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "ui/cloud/parts/queued_call.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/document_manifest_service.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace pv {

template <class T>
class FutureProvider;

struct DeviceEnrollmentRecord;

struct KnownDekHoldersKey {
  QString candidateDeviceIdsKey;  // the candidates' device ids joined with ","
  QString documentUid;
  QString userUid;
  friend bool operator==(const KnownDekHoldersKey&, const KnownDekHoldersKey&) = default;
};

struct DocumentAccessActions {
  // The document's key version in the newest verifiable document list.
  std::function<QFuture<DekVersionResolution>(StateContainer&, const QString& documentUid, const QString& userUid)>
      resolveDekVersion;
  std::function<QFuture<DekLaneGrantResult>(StateContainer&, const QString& thisDeviceId, std::int64_t dekVersion,
                                            const QString& documentUid, const QString& targetDeviceId,
                                            const QString& userUid)>
      grant;
  // This device's trusted-device registry: device id to the signing key
  // recorded when it was verified.
  std::function<QFuture<std::map<QString, QByteArray>>(StateContainer&, const QString& userUid)> trustedDevices;
  // Fetches, checks and adopts the lane the source wrote for this device;
  // true when a key came back.
  std::function<QFuture<bool>(StateContainer&, const QString& sourceDeviceId, std::int64_t dekVersion,
                              const QString& thisDeviceId, const QString& documentUid,
                              const QByteArray& sourceSignPublicKey, const QString& userUid)>
      claim;
  // knownDekHoldersProvider's build: none while what it needs loads.
  std::function<std::optional<QFuture<std::set<QString>>>(Ref&, const KnownDekHoldersKey&)> knownHolders;
};
// Over the enrolment service, the document list and the keychain.
extern const ComputedProvider<DocumentAccessActions> documentAccessActionsProvider;

// The candidates known to hold the document's key: its creator device, and
// those left a lane of the resolved version by a device trusted here.
extern const Family<KnownDekHoldersKey, FutureProvider<std::set<QString>>> knownDekHoldersProvider;
void refreshKnownDekHolders(StateContainer& container, const KnownDekHoldersKey& key);
// The key's text: the user, the document and the candidates.
[[nodiscard]] QString knownDekHoldersKeyText(const KnownDekHoldersKey& key);

// After a document key arrived (a fetched version, a claim, a recovery): the
// held keys are read again and the attachments that waited for one upload.
void takeUpArrivedDocumentKeys(StateContainer& container);

// An expanded drop-down over ring devices with the hint "Choose a device",
// each item its picker label (" — already has access" appended for the
// holders), valued by its device id; long labels end in an ellipsis.
[[nodiscard]] QComboBox* ringDevicePicker(const std::vector<DeviceEnrollmentRecord>& devices,
                                          const QString& chosenDeviceId, const std::set<QString>& holders,
                                          const char* name, QWidget* parent);

class DocumentAccessSection final : public QFrame {
 public:
  struct State {
    std::optional<int> initialTab;  // 0 share, 1 get; decided once
    int shownTab = 0;
    QString targetDeviceId;
    bool granting = false;
    std::optional<QString> grantResultLine;
    bool grantSucceeded = false;
    std::optional<QString> grantErrorLine;
    QString sourceDeviceId;
    bool receiving = false;
    std::optional<QString> receiveResultLine;
    bool receiveSucceeded = false;
    std::optional<QString> receiveErrorLine;
  };

  // `container` must outlive the card.
  DocumentAccessSection(StateContainer& container, QString documentUid, QString displayName,
                        QWidget* parent = nullptr);
  ~DocumentAccessSection() override;

  [[nodiscard]] const State& state() const noexcept { return state_; }
  void chooseTarget(const QString& deviceId);
  void chooseSource(const QString& deviceId);
  void grant();
  void receive();

 private:
  void change(const std::function<void(State&)>& edit);
  // A tab's lines while its devices load, fail or are none, over its
  // content.
  struct TabParts {
    QWidget* loading = nullptr;
    QLabel* error = nullptr;
    QLabel* none = nullptr;
    QWidget* content = nullptr;
  };
  // Makes every widget once; apply() shows, hides and words them.
  void buildOnce();
  [[nodiscard]] static TabParts buildTab(QWidget* tab);
  void apply();
  void rewatch();
  void applyShareTab(const std::vector<DeviceEnrollmentRecord>& devices);
  void applyGetTab(const std::vector<DeviceEnrollmentRecord>& devices);
  [[nodiscard]] std::optional<QString> deviceId() const;
  [[nodiscard]] std::vector<DeviceEnrollmentRecord> activeDevices() const;
  [[nodiscard]] QString thisDeviceLabel() const;
  [[nodiscard]] KnownDekHoldersKey holdersKey(const std::vector<DeviceEnrollmentRecord>& devices) const;

  StateContainer& container_;
  QString documentUid_;
  QString displayName_;
  State state_;
  QString ringKey_;
  QString holdersKey_;
  std::vector<StateSubscription> watches_;
  StateSubscription ringWatch_;
  StateSubscription allRingWatch_;
  StateSubscription holdersWatch_;
  std::optional<std::set<QString>> lastHolders_;  // kept while they load again
  QueuedCall applySoon_{this, [this] { apply(); }};
  QVBoxLayout* slot_;
  QWidget* body_ = nullptr;
  QLabel* identityError_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  TabParts shareTab_;
  QLabel* shareText_ = nullptr;
  QComboBox* target_ = nullptr;
  QPushButton* grant_ = nullptr;
  QLabel* grantSucceeded_ = nullptr;  // the result line, in the colour of how it ended
  QLabel* grantFailed_ = nullptr;
  QLabel* grantError_ = nullptr;
  TabParts getTab_;
  QLabel* getText_ = nullptr;
  QComboBox* source_ = nullptr;
  QPushButton* receive_ = nullptr;
  QLabel* receiveSucceeded_ = nullptr;
  QLabel* receiveFailed_ = nullptr;
  QLabel* receiveError_ = nullptr;
};

}  // namespace pv
