// The "Bank feeds" section of the settings: connects the open document to a
// SimpleFIN bridge with a setup token, syncs the feed into the ledger (with
// the match dialog for feed accounts not linked yet) and disconnects. While
// an operation runs every button is off; one failure shows as one line. A
// section closed during an operation draws nothing more: a connect or
// disconnect still completes, a sync stops before asking to match accounts
// and otherwise imports without a summary. UI thread only.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/state/state_fwd.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace pv {

class BankFeedMatchDialog;
struct BankFeedConnection;

inline const QString kSimpleFinTokenPage = QStringLiteral("https://bridge.simplefin.org/simplefin/create");

class BankFeedSection final : public QWidget {
 public:
  // `state` outlives the section.
  explicit BankFeedSection(StateContainer& state, QWidget* parent = nullptr);
  ~BankFeedSection() override;

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  // The match dialog while a sync waits on it.
  [[nodiscard]] BankFeedMatchDialog* matchDialog() const { return match_.data(); }

  void connectFeed();
  void disconnectFeed();
  void syncFeed();

  // One sync's hold on what it uses; it outlives the section.
  struct Sync;

 private:
  void showConnection(const BankFeedConnection& connection);
  void setBusy(bool busy);
  void setError(const QString& error);
  void clearError();
  void endSync(const QString& error = {});

  StateContainer& state_;
  bool busy_ = false;
  QStackedWidget* pages_;
  QLineEdit* token_;
  QPushButton* connect_;
  QPushButton* sync_;
  QPushButton* disconnect_;
  QProgressBar* progress_;
  QLabel* error_;
  QPointer<BankFeedMatchDialog> match_;
};

}  // namespace pv
