#include "split/cloud/loftdesk_split_share_service.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <utility>

#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "cloud/store/firestore_access.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "network/http_exchange.h"
#include "network/retry_on_unauthorized.h"
#include "split/cloud/firestore_split_publish_backend.h"
#include "split/cloud/send_within_limit.h"
#include "split/engine/balance_engine.h"
#include "split/records/split_store.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcSplitShare, "pv.split.share")

// The most of a refusal's body a diagnostic line shows.
constexpr qsizetype kLoggedBodyLimit = 500;

QObject* application() { return QCoreApplication::instance(); }

template <class T>
QFuture<T> failed(LoftdeskSplitShareProblem problem) {
  return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(LoftdeskSplitShareException(problem)));
}

// A refusal's body for the diagnostic line: cut short, and without the
// credential should the answer repeat it.
QString loggedBody(const QByteArray& body, const QString& idToken) {
  QString text = QString::fromUtf8(body.left(kLoggedBodyLimit * 4)).left(kLoggedBodyLimit);
  if (!idToken.isEmpty()) text.replace(idToken, QStringLiteral("<token>"));
  return text;
}

}  // namespace

SplitShareService::~SplitShareService() = default;

LoftdeskSplitShareService::LoftdeskSplitShareService(std::shared_ptr<AuthService> auth,
                                                     std::shared_ptr<const FirestoreSplitPublishBackend> backend,
                                                     SplitShareSettings settings, std::shared_ptr<Clock> clock)
    : auth_(std::move(auth)), backend_(std::move(backend)), settings_(std::move(settings)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()), network_(new QNetworkAccessManager()) {}

LoftdeskSplitShareService::~LoftdeskSplitShareService() {
  // Deferred: the exchange that let the service go may still be running
  // inside one of the manager's children.
  network_->deleteLater();
}

QFuture<SplitShareResult> LoftdeskSplitShareService::shareGroup(const QString& currency,
                                                                const std::vector<SplitExpense>& expenses,
                                                                const QString& groupId, const QString& groupName,
                                                                const std::vector<SplitPerson>& people,
                                                                const QString& ownerDisplayName) {
  const std::optional<QString> owner = auth_ ? auth_->current().uid : std::nullopt;
  if (!owner || owner->isEmpty()) return failed<SplitShareResult>(LoftdeskSplitShareProblem::signIn);
  return thenOn(application(), publishGroup(currency, expenses, groupId, groupName, people, ownerDisplayName, *owner),
                [] { return SplitShareResult{}; });
}

QFuture<void> LoftdeskSplitShareService::publishGroup(const QString& currency, const std::vector<SplitExpense>& expenses,
                                                      const QString& groupId, const QString& groupName,
                                                      const std::vector<SplitPerson>& people,
                                                      const QString& ownerDisplayName, const QString& ownerUid) {
  InsertionOrderedMap<FirestoreFields> batch;
  try {
    std::vector<SplitExpense> rewritten;
    rewritten.reserve(expenses.size());
    const InsertionOrderedMap<QString> owned{{QString::fromUtf16(kSplitMe), ownerUid}};
    for (const SplitExpense& expense : expenses) rewritten.push_back(expense.remapMemberIds(owned));
    const InsertionOrderedMap<Decimal> snapshot = BalanceEngine().shareSnapshot(rewritten, currency);
    for (const SplitPerson& person : people) {
      if (!person.deletedAt) batch.set(SplitShareWire::memberPath(groupId, person.uid), SplitShareWire::memberDoc(person.name));
    }
    for (const SplitExpense& expense : rewritten) {
      batch.set(SplitShareWire::expensePath(groupId, expense.uid), SplitShareWire::expenseDoc(expense));
    }
    batch.set(SplitShareWire::groupPath(groupId),
              SplitShareWire::shareSnapshotFields(currency, BalanceEngine::minorUnitDigitsFor(rewritten, currency),
                                                  snapshot));
  } catch (...) {
    return QtFuture::makeExceptionalFuture(std::current_exception());
  }
  std::shared_ptr<const FirestoreSplitPublishBackend> backend = backend_;
  const QFuture<void> group =
      backend->setMerge(SplitShareWire::groupPath(groupId), SplitShareWire::groupDoc(ownerUid, currency, groupName));
  const QFuture<void> owner = thenOn(application(), group, [backend, groupId, ownerUid, ownerDisplayName] {
    return backend->setMerge(SplitShareWire::memberPath(groupId, ownerUid), SplitShareWire::memberDoc(ownerDisplayName));
  });
  return thenOn(application(), owner, [backend, batch = std::move(batch)] { return backend->commitMergeBatch(batch); });
}

QFuture<SplitShareLink> LoftdeskSplitShareService::mintPersonalInvite(const QString& groupId, const SplitPerson& person) {
  if (!auth_) return failed<SplitShareLink>(LoftdeskSplitShareProblem::signIn);
  QFuture<std::optional<QString>> token;
  try {
    token = auth_->freshIdToken();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<SplitShareLink>(std::current_exception());
  }
  std::shared_ptr<LoftdeskSplitShareService> self = shared_from_this();
  return thenOn(application(), token,
                [self, groupId, person](const std::optional<QString>& idToken) -> QFuture<SplitShareLink> {
                  if (!idToken || idToken->isEmpty()) return failed<SplitShareLink>(LoftdeskSplitShareProblem::signIn);
                  return self->mintInviteLink(groupId, *idToken, person.name, person.uid);
                });
}

QFuture<SplitShareLink> LoftdeskSplitShareService::mintInviteLink(const QString& groupId, const QString& idToken,
                                                                  const QString& displayNameHint,
                                                                  const QString& memberId) {
  const std::optional<QUrl> function = settings_.usableInviteFunction();
  const std::optional<QString> web = settings_.usableInviteWeb();
  if (!function || !web) {
    qCWarning(lcSplitShare).noquote() << "LoftdeskSplitShareService: mint failed: no usable invitation address is set";
    return failed<SplitShareLink>(LoftdeskSplitShareProblem::unreachable);
  }
  std::shared_ptr<LoftdeskSplitShareService> self = shared_from_this();
  const QByteArray body = SplitShareWire::inviteRequestBody(groupId, memberId, displayNameHint);
  CredentialedSend send = [self, url = *function, body](const QString& token) {
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return withinLimit(sendHttp(*self->network_, request, QByteArrayLiteral("POST"), body, SplitShareWire::kAnswerLimit),
                       *self->clock_, kSendLimit);
  };
  CredentialRefresh refresh = [self] { return self->auth_->forceFreshIdToken(); };
  const QFuture<HttpResponse> answered = sendRetryingOnUnauthorized(std::move(refresh), std::move(send), idToken, clock_);
  return continueOn(application(), answered, [wire = SplitShareWire(*web), idToken](const QFuture<HttpResponse>& ended) {
    if (const std::exception_ptr failure = failureOf(ended); failure || !holdsValue(ended)) {
      qCWarning(lcSplitShare).noquote() << "LoftdeskSplitShareService: mint failed:"
                                        << (failure ? failureText(failure) : QStringLiteral("cancelled"));
      // An answer past the cap came: the function is reachable but broken.
      bool tooLarge = false;
      try {
        if (failure) std::rethrow_exception(failure);
      } catch (const ResponseTooLarge&) {
        tooLarge = true;
      } catch (...) {
      }
      throw LoftdeskSplitShareException(tooLarge ? LoftdeskSplitShareProblem::inviteFailed
                                                 : LoftdeskSplitShareProblem::unreachable);
    }
    const HttpResponse& response = ended.result();
    const SplitInviteAnswer answer = SplitShareWire::readInviteAnswer(response.statusCode, response.body);
    if (const QString* token = std::get_if<QString>(&answer)) return SplitShareLink{wire.inviteUrl(*token)};
    if (response.statusCode != 200) {
      qCWarning(lcSplitShare).noquote() << QStringLiteral("LoftdeskSplitShareService: CreateInviteLink %1: %2")
                                               .arg(response.statusCode)
                                               .arg(loggedBody(response.body, idToken));
    }
    throw LoftdeskSplitShareException(std::get<LoftdeskSplitShareProblem>(answer));
  });
}

const ComputedProvider<SplitShareSettings> splitShareSettingsProvider(QStringLiteral("splitShareSettingsProvider"),
                                                                      [](Ref&) { return SplitShareSettings::ofBuild(); });

const ComputedProvider<std::shared_ptr<Clock>> splitShareClockProvider(
    QStringLiteral("splitShareClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<std::shared_ptr<LoftdeskSplitShareService>> loftdeskSplitShareServiceProvider(
    QStringLiteral("loftdeskSplitShareServiceProvider"), [](Ref& ref) -> std::shared_ptr<LoftdeskSplitShareService> {
      std::shared_ptr<AuthService> auth = ref.watch(authServiceProvider);
      const FirestoreAccess access = ref.watch(firestoreAccessProvider);
      const SplitShareSettings settings = ref.watch(splitShareSettingsProvider);
      std::shared_ptr<Clock> clock = ref.watch(splitShareClockProvider);
      if (!auth || access.projectId.isEmpty()) return nullptr;
      IdTokenGetter token = [auth] { return auth->freshIdToken(); };
      std::shared_ptr<const FirestoreSplitPublishBackend> backend;
      try {
        backend = std::make_shared<const FirestoreSplitPublishBackend>(firestoreRestClientFor(access, token, clock));
      } catch (const ArgumentError&) {
        return nullptr;  // an origin the client refuses: no sharing
      }
      return std::make_shared<LoftdeskSplitShareService>(std::move(auth), std::move(backend), settings, clock);
    });

}  // namespace pv
