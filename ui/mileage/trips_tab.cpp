#include "ui/mileage/trips_tab.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "mileage/state/mileage_providers.h"
#include "mileage/storage/mileage_repository.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/mileage/mileage_empty_state.h"
#include "ui/mileage/post_trip_expense_dialog.h"
#include "ui/mileage/trip_form_dialog.h"
#include "ui/mileage/trip_form_values.h"
#include "ui/mileage/trip_list_model.h"
#include "ui/mileage/trip_row.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

QWidget* centred(QWidget* inner, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

}  // namespace

TripsTab::TripsTab(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(u"trips-tab"_s);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  auto* progress = new QProgressBar(this);
  progress->setObjectName(u"trips-loading"_s);
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(160);
  stack_->addWidget(centred(progress, stack_));

  error_ = plainLabel(stack_);
  error_->setObjectName(u"trips-error"_s);
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  stack_->addWidget(centred(error_, stack_));

  auto* empty = new MileageEmptyState(MileageGlyph::route, u"No trips yet"_s,
                                      u"Add a trip manually, or track it from your phone."_s, stack_);
  empty->setObjectName(u"trips-empty"_s);
  stack_->addWidget(empty);

  model_ = new TripListModel(this);
  list_ = new TripListView(*model_, rowActions(), stack_);
  list_->setObjectName(u"trips-list"_s);
  stack_->addWidget(list_);

  const auto changed = [this](const auto&) { scheduleRefresh(); };
  state_.observe(this, tripsStreamProvider, changed);
  state_.observe(this, allVehiclesIncludingDeletedStreamProvider, changed);
  state_.observe(this, numberMarksProvider, changed);
  state_.observe(this, loftdeskDateFormatProvider, changed);
}

void TripsTab::scheduleRefresh() {
  // Once the graph has settled, for every change told meanwhile.
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void TripsTab::refresh() {
  const AsyncValue<std::vector<Trip>> trips = state_.read(tripsStreamProvider);
  if (trips.isLoading()) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (const AsyncError* error = trips.errorOrNull()) {
    error_->setText(u"Could not load trips:\n"_s + errorText(error->error));
    stack_->setCurrentIndex(1);
    return;
  }
  if (trips.value().empty()) {
    stack_->setCurrentIndex(2);
    return;
  }
  // A failed or loading vehicle list only leaves the labels out.
  const AsyncValue<std::vector<Vehicle>> vehicles = state_.read(allVehiclesIncludingDeletedStreamProvider);
  const std::map<QString, QString> labels =
      vehicles.hasData() ? vehicleLabels(vehicles.value()) : std::map<QString, QString>{};
  const NumberMarks marks = state_.read(numberMarksProvider);
  const LoftdeskDateFormat format = state_.read(loftdeskDateFormatProvider);

  std::vector<TripListEntry> entries;
  for (Trip& trip : newestFirst(trips.value())) {
    std::optional<QString> label;
    if (trip.vehicleUid) {
      if (const auto found = labels.find(*trip.vehicleUid); found != labels.end()) label = found->second;
    }
    entries.push_back({std::move(trip), std::move(label)});
  }
  model_->setEntries(std::move(entries), marks, format);
  stack_->setCurrentIndex(3);
}

TripRowActions TripsTab::rowActions() {
  return TripRowActions{
      .classify =
          [this](const Trip& trip, TripClassification classification) {
            AppDatabase* const db = state_.read(databaseProvider);
            if (db == nullptr) return QFuture<void>();
            QFuture<void> written = upsertTrip(*db, trip.copyWith(classification));
            whenFinished(this, written, [this](QFuture<void> done) {
              try {
                rethrowIfFailed(done);
              } catch (...) {
                failed(u"Could not classify this trip: "_s + classifyFault(std::current_exception()).message());
              }
            });
            return written;
          },
      .open = [this](const Trip& trip) { openForm(trip); },
      .post = [this](const Trip& trip) { openPost(trip); },
      .remove =
          [this](const Trip& trip) {
            // Out of the button's own click.
            QMetaObject::invokeMethod(this, [this, trip] { confirmDelete(trip); }, Qt::QueuedConnection);
          },
  };
}

void TripsTab::openForm(const std::optional<Trip>& trip) {
  if (form_ != nullptr) return;
  auto* dialog = new TripFormDialog(state_, trip, window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  form_ = dialog;
  dialog->open();
}

void TripsTab::openPost(const Trip& trip) {
  if (form_ != nullptr) return;
  auto* dialog = new PostTripExpenseDialog(state_, trip, window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  form_ = dialog;
  dialog->open();
}

void TripsTab::confirmDelete(const Trip& trip) {
  // On the heap: a tab that goes while the question is up takes it along.
  auto* box = new QMessageBox(this);
  box->setObjectName(u"trip-delete-question"_s);
  box->setWindowTitle(u"Delete trip?"_s);
  setPlainTexts(*box, u"This can't be undone."_s);
  QPushButton* cancel = box->addButton(literalText(u"Cancel"_s), QMessageBox::RejectRole);
  cancel->setObjectName(u"trip-delete-cancel"_s);
  QPushButton* remove = box->addButton(literalText(u"Delete"_s), QMessageBox::DestructiveRole);
  remove->setObjectName(u"trip-delete-confirm"_s);
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  const QPointer<QMessageBox> alive(box);
  box->exec();
  if (alive.isNull()) return;
  const bool confirmed = box->clickedButton() == remove;
  delete box;
  if (!confirmed) return;
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return;
  whenFinished(this, deleteTrip(*db, trip.uid), [this](QFuture<void> done) {
    try {
      rethrowIfFailed(done);
    } catch (...) {
      // The trip stays listed, as it still is.
      failed(u"Could not delete this trip: "_s + classifyFault(std::current_exception()).message());
    }
  });
}

void TripsTab::failed(const QString& words) {
  if (SnackBarHost* host = nearestSnackBarHost(this)) (void)showFailureSnackBarOnce(*host, words);
}

}  // namespace pv::mileage
