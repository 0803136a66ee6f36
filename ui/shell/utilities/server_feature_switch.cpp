#include "ui/shell/utilities/server_feature_switch.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

#include "core/future_watch.h"
#include "app/state/session_state.h"
#include "core/json_text.h"
#include "core/outside_errors.h"
#include "network/http_exchange.h"

namespace pv {
namespace {

constexpr int kNotFound = 404;
constexpr int kOk = 200;

}  // namespace

FeatureFlagDocuments::~FeatureFlagDocuments() = default;

RestFeatureFlagDocuments::RestFeatureFlagDocuments(QUrl origin, QString projectId, TokenSource token)
    : origin_(std::move(origin)), projectId_(std::move(projectId)), token_(std::move(token)),
      network_(std::make_unique<QNetworkAccessManager>()) {}

RestFeatureFlagDocuments::~RestFeatureFlagDocuments() = default;

QFuture<std::optional<QByteArray>> RestFeatureFlagDocuments::readDocument(const QString& collection,
                                                                         const QString& documentId) {
  QNetworkAccessManager* network = network_.get();
  QUrl url = origin_;
  url.setPath(QStringLiteral("/v1/projects/%1/databases/(default)/documents/%2/%3")
                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(projectId_)),
                       QString::fromLatin1(QUrl::toPercentEncoding(collection)),
                       QString::fromLatin1(QUrl::toPercentEncoding(documentId))),
              QUrl::TolerantMode);
  QObject* context = network;
  const QFuture<HttpResponse> answered = thenOn(context, token_(), [network, url](const std::optional<QString>& token) {
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    if (token.has_value() && !token->isEmpty()) {
      request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8());
    }
    return sendHttp(*network, request, QByteArrayLiteral("GET"));
  });
  return thenOn(context, answered, [](const HttpResponse& response) -> std::optional<QByteArray> {
    if (response.statusCode == kNotFound) return std::nullopt;
    if (response.statusCode != kOk) {
      throw HttpStatusException(response.statusCode);
    }
    return response.body;
  });
}

bool flagDocumentEnabled(const QByteArray& document) {
  const nlohmann::json read =
      parseJson(std::string_view(document.constData(), static_cast<std::size_t>(document.size())));
  if (read.is_discarded() || !read.is_object()) return false;
  const auto fields = read.find("fields");
  if (fields == read.end() || !fields->is_object()) return false;
  const auto enabled = fields->find("enabled");
  if (enabled == fields->end() || !enabled->is_object()) return false;
  const auto flag = enabled->find("booleanValue");
  return flag != enabled->end() && flag->is_boolean() && flag->get<bool>();
}

ServerFeatureSwitch::ServerFeatureSwitch(std::shared_ptr<FeatureFlagDocuments> documents)
    : documents_(std::move(documents)), flagDocumentId_(QString::fromLatin1(kPlaidBackendFlag)) {
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    resumed_ = connect(application, &QGuiApplication::applicationStateChanged, this,
                       [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) refresh();
                       });
  }
  refresh();
}

ServerFeatureSwitch::~ServerFeatureSwitch() { dispose(); }

QFuture<void> ServerFeatureSwitch::refresh() {
  const int generation = ++generation_;
  QFuture<std::optional<QByteArray>> read;
  try {
    read = documents_->readDocument(QString::fromLatin1(kFeatureFlagsCollection), flagDocumentId_);
  } catch (...) {
    read = QtFuture::makeReadyFuture(std::optional<QByteArray>());
  }
  return continueOn(this, read, [this, generation](const QFuture<std::optional<QByteArray>>& ended) -> QFuture<void> {
    bool enabled = false;  // a failed read reads as off
    if (!failureOf(ended)) {
      if (!holdsValue(ended)) return QFuture<void>(ended);  // a cancellation changes nothing
      try {
        const std::optional<QByteArray> document = ended.result();
        enabled = document && flagDocumentEnabled(*document);
      } catch (...) {
        enabled = false;
      }
    }
    if (generation == generation_) setValue(enabled);
    return QtFuture::makeReadyFuture();
  });
}

void ServerFeatureSwitch::reset() {
  ++generation_;
  setValue(false);
}

void ServerFeatureSwitch::dispose() {
  if (resumed_) disconnect(resumed_);
  resumed_ = {};
  listeners_.clear();
}

std::uint64_t ServerFeatureSwitch::addListener(Listener listener) {
  listeners_.emplace(++lastListener_, std::move(listener));
  return lastListener_;
}

void ServerFeatureSwitch::removeListener(std::uint64_t id) { listeners_.erase(id); }

void ServerFeatureSwitch::setValue(bool value) {
  if (value == value_) return;
  value_ = value;
  const std::map<std::uint64_t, Listener> told = listeners_;
  for (const auto& [id, listener] : told) {
    if (listeners_.contains(id)) listener(value);
  }
}

StateSubscription refreshServerSwitchOnSignIn(StateContainer& container,
                                              std::shared_ptr<ServerFeatureSwitch> serverSwitch) {
  return container.listen(currentUserUidProvider,
                          [serverSwitch](const std::optional<QString>* previous, const std::optional<QString>& next) {
                            if (previous != nullptr && *previous == next) return;
                            if (!next.has_value()) {
                              serverSwitch->reset();
                            } else {
                              serverSwitch->refresh();
                            }
                          });
}

const ComputedProvider<std::shared_ptr<ServerFeatureSwitch>> plaidBackendSwitchProvider(
    QStringLiteral("plaidBackendSwitchProvider"), [](Ref&) { return std::shared_ptr<ServerFeatureSwitch>(); });

}  // namespace pv
