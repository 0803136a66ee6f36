// The lists of the capture-device card, each built once and brought up to
// date by apply(): the devices asking to join, and the approved devices
// with those holding a grant off the approved list. A list keeps its rows
// and relabels them; rows are added or dropped only as the count changes.
// What a row's buttons do is the card's. UI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "cloud/blobs/capturer_card.h"
#include "cloud/blobs/capturer_device_code.h"
#include "cloud/keys/transports/join_invite_transport.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class JoinRequestRow;

// "Asking to join" and a row per request: a press on the row approves it,
// its close button dismisses it.
class JoinRequestList final : public QWidget {
 public:
  struct Actions {
    std::function<void(const CapturerDeviceCode&)> approve;
    std::function<void(const QString& requestId)> dismiss;
  };
  JoinRequestList(Actions actions, QWidget* parent);

  void apply(const QList<JoinRequestEntry>& requests);
  // While an approval is being prepared the rows cannot be pressed.
  void setPressable(bool pressable);

 private:
  Actions actions_;
  QVBoxLayout* column_;
  QList<JoinRequestRow*> rows_;
  bool pressable_ = true;
};

// A row per approved device, then, when there are any, "Not on your
// approved list" with a row per unlisted device.
class CapturerDeviceList final : public QWidget {
 public:
  struct Actions {
    // The row's shown name, grantee uid and capture device id.
    std::function<void(const QString&, const QString&, const QString&)> revoke;
    std::function<void(const UnlistedCapturer&)> remove;
  };
  CapturerDeviceList(Actions actions, QWidget* parent);

  void apply(const CapturerCardListed& card);

 private:
  struct Listed {
    QWidget* row;
    QLabel* title;
    QLabel* words;
    QLabel* account;
    QLabel* sharedName;
    QLabel* removed;
    QPushButton* revoke;
  };
  struct Unlisted {
    QWidget* row;
    QLabel* title;
    QPushButton* remove;
  };
  Listed addListed();
  Unlisted addUnlisted();

  Actions actions_;
  QWidget* listedBlock_;
  QVBoxLayout* listedColumn_;
  QWidget* unlistedHead_;
  QVBoxLayout* unlistedColumn_;
  QList<Listed> listed_;
  QList<Unlisted> unlisted_;
  CapturerCardListed shown_;
};

}  // namespace pv
