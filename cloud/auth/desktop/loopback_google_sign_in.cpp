#include "cloud/auth/desktop/loopback_google_sign_in.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPromise>

#include <variant>

#include "cloud/auth/desktop/google_code_exchange.h"
#include "cloud/auth/desktop/loopback_receiver.h"
#include "cloud/auth/desktop/pkce.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/uid.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcBrowserSignIn, "pv.cloud.auth.browserSignIn")

GoogleSignInException unknownExchange() {
  return GoogleSignInException(GoogleSignInFailure::exchange, QStringLiteral("unknown"));
}

// Whether the opener took the address; a failing opener counts as no.
QFuture<bool> openedBy(const BrowserOpener& open, const QString& url) {
  QFuture<bool> opening;
  try {
    opening = open(url);
  } catch (...) {
    return QtFuture::makeReadyFuture(false);
  }
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> opened = promise->future();
  whenFinished(opening, [promise](const QFuture<bool>& ended) {
    promise->addResult(holdsValue(ended) && ended.result());
    promise->finish();
  });
  return opened;
}

class LoopbackAttempt final : public GoogleSignInAttempt, public std::enable_shared_from_this<LoopbackAttempt> {
 public:
  LoopbackAttempt(std::unique_ptr<LoopbackReceiver> receiver, QUrl url, QString verifier,
                  std::shared_ptr<Clock> clock, std::shared_ptr<QNetworkAccessManager> network, QUrl endpoint)
      : receiver_(std::move(receiver)),
        url_(std::move(url)),
        verifier_(std::move(verifier)),
        clock_(std::move(clock)),
        network_(std::move(network)),
        endpoint_(std::move(endpoint)) {
    result_.start();
  }

  ~LoopbackAttempt() override { finish(std::make_exception_ptr(GoogleSignInException(GoogleSignInFailure::cancelled))); }

  void start(const BrowserOpener& open) {
    const std::weak_ptr<LoopbackAttempt> weak = weak_from_this();
    timer_ = clock_->startTimer(kAttemptTimeout, [weak] {
      if (const auto alive = weak.lock()) {
        alive->finish(std::make_exception_ptr(GoogleSignInException(GoogleSignInFailure::timedOut)));
      }
    });
    opened_ = openedBy(open, url_.toString(QUrl::FullyEncoded));
    whenFinished(&anchor_, receiver_->callbackResult(), [weak](const QFuture<CallbackResult>& arrived) {
      if (const auto alive = weak.lock()) alive->called(arrived);
    });
  }

  [[nodiscard]] QFuture<bool> opened() const override { return opened_; }
  [[nodiscard]] QFuture<DesktopGoogleTokens> result() const override { return result_.future(); }
  [[nodiscard]] QString authorizationUrl() const override { return url_.toString(QUrl::FullyEncoded); }

  QFuture<void> cancel() override {
    finish(std::make_exception_ptr(GoogleSignInException(GoogleSignInFailure::cancelled)));
    return QtFuture::makeReadyFuture();
  }

 private:
  void called(const QFuture<CallbackResult>& arrived) {
    if (timer_) timer_->cancel();
    // A receiver closed before anything came has nothing to say.
    if (!holdsValue(arrived)) return;
    const CallbackResult callback = arrived.result();
    if (std::holds_alternative<CallbackDenied>(callback)) {
      finish(std::make_exception_ptr(GoogleSignInException(GoogleSignInFailure::denied)));
      return;
    }
    const auto* code = std::get_if<CallbackCode>(&callback);
    if (code == nullptr) {
      finish(std::make_exception_ptr(unknownExchange()));
      return;
    }
    if (finished_) return;
    QFuture<DesktopGoogleTokens> exchanged;
    try {
      exchanged = exchangeGoogleCode(*network_, clock_, code->code, verifier_, receiver_->redirectUri(), endpoint_);
    } catch (const GoogleSignInException&) {
      finish(std::current_exception());
      return;
    } catch (...) {
      finish(std::make_exception_ptr(unknownExchange()));
      return;
    }
    const std::weak_ptr<LoopbackAttempt> weak = weak_from_this();
    whenFinished(&anchor_, exchanged, [weak](const QFuture<DesktopGoogleTokens>& ended) {
      const auto alive = weak.lock();
      if (!alive) return;
      const std::exception_ptr failure = failureOf(ended);
      if (!failure) {
        alive->finish(nullptr, ended.result());
        return;
      }
      try {
        std::rethrow_exception(failure);
      } catch (const GoogleSignInException&) {
        alive->finish(failure);
      } catch (...) {
        alive->finish(std::make_exception_ptr(unknownExchange()));
      }
    });
  }

  // The first outcome counts: the timer stops and the listener closes on
  // every way out.
  void finish(const std::exception_ptr& failure, const DesktopGoogleTokens& tokens = {}) {
    if (finished_) return;
    finished_ = true;
    timer_.reset();
    receiver_->close();
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& error) {
        qCInfo(lcBrowserSignIn).noquote() << "browser sign-in ended:" << error.what();
      }
      result_.setException(failure);
    } else {
      qCInfo(lcBrowserSignIn) << "browser sign-in ended with" << tokens;
      result_.addResult(tokens);
    }
    result_.finish();
  }

  QObject anchor_;
  std::unique_ptr<LoopbackReceiver> receiver_;
  QUrl url_;
  QString verifier_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<QNetworkAccessManager> network_;
  QUrl endpoint_;
  std::unique_ptr<Timer> timer_;
  QFuture<bool> opened_;
  QPromise<DesktopGoogleTokens> result_;
  bool finished_ = false;
};

}  // namespace

LoopbackGoogleDesktopSignIn::LoopbackGoogleDesktopSignIn(GoogleDesktopFlowSettings settings,
                                                         BrowserOpener openBrowser, std::shared_ptr<Clock> clock,
                                                         std::shared_ptr<QNetworkAccessManager> network,
                                                         std::shared_ptr<const SecureRandom> random)
    : settings_(std::move(settings)),
      openBrowser_(std::move(openBrowser)),
      clock_(std::move(clock)),
      network_(network ? std::move(network) : std::make_shared<QNetworkAccessManager>()),
      random_(random ? std::move(random) : std::make_shared<SodiumSecureRandom>()) {
  if (!openBrowser_) throw ArgumentError("openBrowser", "must be given");
  if (!clock_) throw ArgumentError("clock", "must be given");
}

LoopbackGoogleDesktopSignIn::~LoopbackGoogleDesktopSignIn() = default;

std::shared_ptr<GoogleSignInAttempt> LoopbackGoogleDesktopSignIn::begin(const std::optional<QString>& loginHint) {
  const QString verifier = newVerifier(*random_);
  const QString state = newState(*random_);
  std::unique_ptr<LoopbackReceiver> receiver;
  try {
    receiver = LoopbackReceiver::start(state);
  } catch (const std::exception& error) {
    qCInfo(lcBrowserSignIn).noquote() << "browser sign-in could not begin:" << error.what();
    throw GoogleSignInException(GoogleSignInFailure::listen);
  }
  QUrl url = googleAuthorizationUrl(settings_.client, s256Challenge(verifier), loginHint, receiver->redirectUri(),
                                    state);
  auto attempt = std::make_shared<LoopbackAttempt>(std::move(receiver), std::move(url), verifier, clock_, network_,
                                                   settings_.exchangeEndpoint);
  attempt->start(openBrowser_);
  return attempt;
}

}  // namespace pv
