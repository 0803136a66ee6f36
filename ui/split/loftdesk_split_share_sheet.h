// The sheet shown after a split was shared: its title, and a row for each
// person it can be shared with that copies a one-time personal invitation
// link to the clipboard for secrets. One link is minted per person while
// the sheet is open, however often the row is pressed; a failed minting is
// forgotten, so the next press asks again. A modal dialog; UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "split/cloud/split_share_wire.h"
#include "split/model/split_person.h"

namespace pv {

class Clock;
class InlineConfirmation;
class InlineFailure;
class LoftdeskSplitShareService;
class SecretClipboard;

struct SplitShareSheetInputs {
  std::shared_ptr<LoftdeskSplitShareService> service;
  std::shared_ptr<SecretClipboard> clipboard;
  std::shared_ptr<Clock> clock;  // of the confirmation's display time
  QString groupId;
  QString groupName;
  SplitShareResult result;
  std::vector<SplitPerson> people;
};

class LoftdeskSplitShareSheet final : public QDialog {
 public:
  static constexpr int kMaxWidth = 480;
  static constexpr int kMaxHeight = 640;

  explicit LoftdeskSplitShareSheet(SplitShareSheetInputs inputs, QWidget* parent = nullptr);
  ~LoftdeskSplitShareSheet() override;

  // Opens the sheet window-modal over `over`; finishes on the UI thread
  // once it has closed.
  [[nodiscard]] static QFuture<void> show(QWidget* over, SplitShareSheetInputs inputs);

  // The people without a deletion moment who are not linked peers, in the
  // given order.
  [[nodiscard]] static std::vector<SplitPerson> shareablePeople(const std::vector<SplitPerson>& people);

 private:
  struct Minting {
    QFuture<SplitShareLink> link;
    int generation = 0;
  };
  void copyInvite(const SplitPerson& person);
  void mintingFailed(const QString& uid, int generation);
  void fit();

  SplitShareSheetInputs inputs_;
  std::map<QString, Minting> mintings_;
  int generations_ = 0;
  InlineFailure* failure_ = nullptr;
  InlineConfirmation* confirmation_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* close_ = nullptr;
};

}  // namespace pv
