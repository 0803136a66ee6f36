// The reconcile dialog's list of candidates: a model of the register lines
// that can be reconciled with their ticks, and a list view that builds a
// tile ("reconcile-row-" and the id) only for the rows near its viewport.
// UI thread only.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "core/date_format.h"
#include "database/values/accounts/account_money_style.h"
#include "database/values/register/reconciliation_model.h"
#include "database/values/register/register_rows.h"
#include "ui/foundation/design/design_system.h"

class QCheckBox;
class QLabel;

namespace pv {

class AppLocalizations;

// How a tile writes its line.
struct CandidateLook {
  MoneyStyle money{};
  LoftdeskDateFormat dates{};
  FinanceColors colours{};
  std::shared_ptr<const AppLocalizations> catalogue{};
};

class ReconcileCandidateModel final : public QAbstractListModel {
 public:
  static constexpr int kIdRole = Qt::UserRole + 1;
  static constexpr int kTickedRole = Qt::UserRole + 2;  // bool
  static constexpr int kRowHeight = 48;

  explicit ReconcileCandidateModel(QObject* parent = nullptr);

  // The same ids in the same order update the rows in place; anything else
  // resets the model.
  void setCandidates(std::vector<RegisterRow> candidates);
  void setTicked(TickedIds ticked);

  [[nodiscard]] const std::vector<RegisterRow>& candidates() const noexcept { return candidates_; }
  [[nodiscard]] const TickedIds& ticked() const noexcept { return ticked_; }
  // The row of the id, or -1.
  [[nodiscard]] int rowOf(qint64 id) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<RegisterRow> candidates_;
  TickedIds ticked_;
};

// One candidate: its tick, payee, day and signed amount.
class CandidateTile final : public QWidget {
 public:
  CandidateTile(const RegisterRow& row, const CandidateLook& look, std::function<void(qint64, bool)> toggled,
                QWidget* parent = nullptr);

  [[nodiscard]] qint64 id() const noexcept { return id_; }
  [[nodiscard]] QCheckBox& tick() const noexcept { return *tick_; }
  void setTicked(bool on);
  // The line and its look again, the tick kept as it is.
  void setLine(const RegisterRow& row, const CandidateLook& look);
  // The payee, or "(no payee)", before it is cut to the width.
  [[nodiscard]] const QString& title() const noexcept { return payee_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void cutTitle();

  qint64 id_;
  QString payee_;
  QCheckBox* tick_;
  QLabel* title_;
  QLabel* subtitle_;
  QLabel* amount_;
};

class ReconcileCandidateList final : public QListView {
 public:
  // `toggled` hears a tick or an untick of one tile by the user.
  ReconcileCandidateList(ReconcileCandidateModel& model, std::function<void(qint64, bool)> toggled,
                         QWidget* parent = nullptr);

  void setLook(CandidateLook look);
  // Scrolls the candidate into view once it is laid out.
  void reveal(qint64 id);
  // The tile of the id while it is built, else null.
  [[nodiscard]] CandidateTile* tileOf(qint64 id) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Builds the tiles of the rows in and just around the viewport and drops
  // the others, so that a long list holds a screenful of widgets.
  void placeTiles();
  void placeTilesSoon();
  void rowsChanged(const QModelIndex& first, const QModelIndex& last);

  ReconcileCandidateModel& model_;
  std::function<void(qint64, bool)> toggled_;
  CandidateLook look_;
  std::set<int> built_;  // the rows that have a tile
  bool placePending_ = false;
};

}  // namespace pv
