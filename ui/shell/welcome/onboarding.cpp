#include "ui/shell/welcome/onboarding.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/encryption/background_work.h"
#include "ui/documents/encryption/protection_offers.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "ui/shell/help/spotlight_tour.h"
#include "ui/shell/startup/bounded_boot_step.h"
#include "ui/shell/welcome/onboarding_chooser_page.h"
#include "ui/shell/welcome/onboarding_services.h"

namespace pv {

namespace {

class Onboarding final : public std::enable_shared_from_this<Onboarding> {
 public:
  Onboarding(QWidget* shell, StateContainer& container)
      : shell_(shell),
        container_(container),
        db_(container.read(documentManagerProvider).database),
        clock_(container.read(onboardingClockProvider)) {
    done_.start();
  }

  QFuture<void> start() {
    QFuture<void> result = done_.future();
    if (!db_ || !shellShown()) {
      finish();
      return result;
    }
    const auto self = shared_from_this();
    whenFinished(onboardingDue(*db_), [self](const QFuture<bool>& due) { self->dueRead(due); });
    return result;
  }

 private:
  [[nodiscard]] bool shellShown() const {
    const QWidget* const alive = shell_.data();
    return alive != nullptr && alive->isVisible();
  }

  void dueRead(QFuture<bool> due) {
    try {
      rethrowIfFailed(due);
      if (!due.result() || !shellShown()) return finish();
    } catch (...) {
      return fail(std::current_exception());
    }
    // Stored before the chooser shows; a failed or late write is logged by
    // the step and the chooser shows anyway.
    const std::shared_ptr<AppDatabase> db = db_;
    const std::function<QFuture<bool>()> store = [db] {
      auto stored = std::make_shared<QPromise<bool>>();
      stored->start();
      QFuture<bool> result = stored->future();
      whenFinished(markOnboarded(*db), [stored](QFuture<void> written) {
        try {
          rethrowIfFailed(written);
          stored->addResult(true);
        } catch (...) {
          stored->setException(std::current_exception());
        }
        stored->finish();
      });
      return result;
    };
    const auto self = shared_from_this();
    whenFinished(boundedBootStep<bool>(QString::fromLatin1(kOnboardingMarkerStep), store, false, *clock_),
                 [self](const QFuture<bool>&) { self->showChooser(); });
  }

  void showChooser() {
    if (!shellShown()) return finish();
    auto* chooser = new OnboardingChooserPage(container_);
    chooser->showOver(shell_->window());
    const auto self = shared_from_this();
    whenFinished(chooser->closed(), [self](const QFuture<void>&) { self->offerEncryption(); });
  }

  void offerEncryption() {
    if (!shellShown()) return finish();
    const auto self = shared_from_this();
    whenFinished(maybeOfferEncryption(shell_, container_), [self](const QFuture<void>&) { self->showTour(); });
  }

  void showTour() {
    if (!shellShown()) return finish();
    const auto self = shared_from_this();
    whenFinished(showSpotlightTour(shell_), [self](const QFuture<void>&) { self->finish(); });
  }

  void finish() { done_.finish(); }
  void fail(const std::exception_ptr& error) {
    done_.setException(error);
    done_.finish();
  }

  QPointer<QWidget> shell_;
  StateContainer& container_;
  std::shared_ptr<AppDatabase> db_;
  // Outlives the marker's bounded step: this object waits for it.
  std::shared_ptr<Clock> clock_;
  QPromise<void> done_;
};

}  // namespace

QFuture<void> maybeShowOnboarding(QWidget* shell, StateContainer& container) {
  return std::make_shared<Onboarding>(shell, container)->start();
}

}  // namespace pv
