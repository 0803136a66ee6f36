// pv_fake_cloud: the loopback fakes of the cloud services for manual runs
// (scripts/run.sh --fake-cloud), never part of App. Serves on 127.0.0.1
// until it is ended (a signal ends it; all state is in memory).
//
//   pv_fake_cloud [--port N] [--store-port N] [--functions-port N] [--storage-port N]
//                 [--seed-account EMAIL]... [--seed-two-step-account EMAIL]...
//                 [--two-step-reset-notice STATE]
//
// The identity service answers on --port (9099), the document store on
// --store-port (the next port) for PV_CLOUD_PROJECT_ID's project (else
// "pennyvane-loftdesk-fake"), taking the identity service's ID tokens; all
// signed-in users may read its "feature_flags", and the owner of a group
// under "split_groups" writes it. The cloud functions answer on
// --functions-port (the port after the store's): "/CreateInviteLink" mints
// claim tokens for the members of a group, "/LinkMember" claims one once
// and makes the caller a member, and the account service's
// two-step reset cancel turns a pending notice of the caller "paused"
// ("paused"); one that is "done" is too late, and no notice or a paused one
// is "none"; "/PlaidCreateLinkToken" starts a pending link session of the
// caller and "/PlaidUnlink" answers 200, and the flags "plaid_backend" and
// "loftdesk_sync_enabled" are on.
// --two-step-reset-notice writes a notice in that state
// (requested, waiting, paused or done) for each account seeded by
// --seed-account.
// The object storage answers on --storage-port (the port after the
// functions') for PV_CLOUD_STORAGE_BUCKET's bucket (else
// "pennyvane-loftdesk-fake.appspot.com"), taking the identity service's ID
// tokens; each user writes under "<folder>/<uid>/".
// The API key it asks for is PV_CLOUD_API_KEY's (read from the environment,
// so that no command line shows it), else "fake-api-key".
// A seeded account gets a fresh random password, printed once here; a
// two-step one also gets an authenticator with a fresh key, printed once in
// base32 for an authenticator app (or `oathtool --totp -b KEY`).
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>

#include <QByteArray>
#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/fake_document_store.h"
#include "cloud/testing/fake_identity_service.h"
#include "cloud/testing/fake_object_storage.h"

namespace {

QString freshPassword() {
  static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString password;
  for (int i = 0; i < 16; ++i) {
    password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(static_cast<int>(sizeof alphabet) - 1)]);
  }
  return password;
}

// RFC 4648 base32 without padding, as authenticator apps take a key.
QString base32(const QByteArray& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  QString out;
  unsigned buffer = 0;
  int bits = 0;
  for (const char byte : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(byte);
    bits += 8;
    while (bits >= 5) {
      out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  if (bits > 0) out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

int usage() {
  std::fprintf(stderr,
               "usage: pv_fake_cloud [--port N] [--store-port N] [--functions-port N] [--storage-port N] "
               "[--seed-account EMAIL]... "
               "[--seed-two-step-account EMAIL]... [--two-step-reset-notice STATE]\n");
  return 2;
}

// The user of one of the identity service's ID tokens that has not expired
// (they are unsigned: only their claims are read).
std::optional<std::string> userOfIdToken(const std::string& token) {
  const std::size_t first = token.find('.');
  const std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
  if (second == std::string::npos) return std::nullopt;
  const auto payload = QByteArray::fromBase64Encoding(
      QByteArray::fromStdString(token.substr(first + 1, second - first - 1)),
      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
  if (!payload) return std::nullopt;
  const nlohmann::json claims = nlohmann::json::parse(payload.decoded.toStdString(), nullptr, false);
  if (!claims.is_object() || !claims.contains("user_id") || !claims["user_id"].is_string() ||
      !claims.contains("exp") || !claims["exp"].is_number_integer() ||
      claims["exp"].get<std::int64_t>() <= QDateTime::currentSecsSinceEpoch()) {
    return std::nullopt;
  }
  return claims["user_id"].get<std::string>();
}

std::string noticePath(const std::string& uid) { return "users/" + uid + "/account_notices/two_step_reset"; }

// A notice document's fields in the state, updated now; a waiting one may
// be carried out in a week.
std::string noticeFields(const std::string& state) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  nlohmann::json fields = {{"state", {{"stringValue", state}}},
                           {"updatedAt", {{"timestampValue", now.toString(Qt::ISODateWithMs).toStdString()}}}};
  if (state == "waiting") {
    fields["notBefore"] = {{"timestampValue", now.addDays(7).toString(Qt::ISODateWithMs).toStdString()}};
  }
  return fields.dump();
}

// The state of the caller's notice, empty without one.
std::string noticeState(const pv::testing::FakeDocumentStore& store, const std::string& uid) {
  const std::optional<std::string> fields = store.fieldsOf(noticePath(uid));
  if (!fields) return {};
  const nlohmann::json parsed = nlohmann::json::parse(*fields, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("state") || !parsed["state"].is_object()) return {};
  const nlohmann::json& state = parsed["state"];
  return state.contains("stringValue") && state["stringValue"].is_string() ? state["stringValue"].get<std::string>()
                                                                          : std::string();
}

bool readPort(const QString& text, int& port) {
  bool ok = false;
  port = text.toInt(&ok);
  return ok && port >= 0 && port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  int port = 9099;
  std::optional<int> storePort;
  std::optional<int> functionsPort;
  std::optional<int> storagePort;
  std::string noticeStateToSeed;
  std::string apiKey = qEnvironmentVariable("PV_CLOUD_API_KEY", QStringLiteral("fake-api-key")).toStdString();
  QStringList seeded;
  QStringList twoStep;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (i + 1 >= arguments.size()) return usage();
    const QString value = arguments[++i];
    if (argument == QStringLiteral("--port")) {
      if (!readPort(value, port)) return usage();
    } else if (argument == QStringLiteral("--store-port")) {
      int read = 0;
      if (!readPort(value, read)) return usage();
      storePort = read;
    } else if (argument == QStringLiteral("--functions-port")) {
      int read = 0;
      if (!readPort(value, read)) return usage();
      functionsPort = read;
    } else if (argument == QStringLiteral("--storage-port")) {
      int read = 0;
      if (!readPort(value, read)) return usage();
      storagePort = read;
    } else if (argument == QStringLiteral("--two-step-reset-notice")) {
      if (!QStringList{QStringLiteral("requested"), QStringLiteral("waiting"), QStringLiteral("paused"),
                       QStringLiteral("done")}
               .contains(value)) {
        return usage();
      }
      noticeStateToSeed = value.toStdString();
    } else if (argument == QStringLiteral("--seed-account")) {
      seeded << value;
    } else if (argument == QStringLiteral("--seed-two-step-account")) {
      twoStep << value;
    } else {
      return usage();
    }
  }
  try {
    pv::testing::FakeIdentityService identity(apiKey, port);
    std::vector<std::string> seededUids;
    for (const QString& email : seeded) {
      const QString password = freshPassword();
      seededUids.push_back(identity.addAccount(email.toStdString(), password.toStdString(), /*emailVerified=*/true));
      std::printf("pv_fake_cloud: account %s, password %s\n", qPrintable(email), qPrintable(password));
    }
    for (const QString& email : twoStep) {
      const QString password = freshPassword();
      const std::string uid = identity.addAccount(email.toStdString(), password.toStdString(), /*emailVerified=*/true);
      QByteArray key(20, '\0');
      QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
      identity.addTotpFactor(uid, "Authenticator", key.toStdString());
      std::printf("pv_fake_cloud: account %s, password %s, authenticator key %s\n", qPrintable(email),
                  qPrintable(password), qPrintable(base32(key)));
    }
    std::printf("pv_fake_cloud: identity service on %s\n", qPrintable(identity.origin()));
    const std::string project =
        qEnvironmentVariable("PV_CLOUD_PROJECT_ID", QStringLiteral("pennyvane-loftdesk-fake")).toStdString();
    pv::testing::FakeDocumentStore store(project, storePort.value_or(port == 0 ? 0 : port + 1));
    store.setTokenResolver(userOfIdToken);
    store.allowReadsByAnyone("feature_flags");
    // The bank aggregator's back end is switched on.
    store.putDocument("feature_flags/plaid_backend", R"({"enabled":{"booleanValue":true}})");
    // Document sync is allowed.
    store.putDocument("feature_flags/loftdesk_sync_enabled", R"({"enabled":{"booleanValue":true}})");
    std::printf("pv_fake_cloud: document store on %s\n", qPrintable(store.origin()));
    store.allowGroupsOwnedBy("split_groups", "createdBy");
    // As the service's rules keep them: an account's root key and its escrow
    // are written once. Without them a second computer's genesis replaced
    // the first's root key instead of asking to be approved.
    store.addCreateOnly("sync_docs/[^/]+/escrowPublicKey/.*");
    store.addCreateOnly("users/[^/]+/escrow/[^/]+");
    if (!noticeStateToSeed.empty()) {
      for (const std::string& uid : seededUids) store.putDocument(noticePath(uid), noticeFields(noticeStateToSeed));
    }
    pv::testing::FakeCloudFunctions functions(functionsPort.value_or(port == 0 ? 0 : store.port() + 1));
    using Functions = pv::testing::FakeCloudFunctions;
    functions.serve(Functions::kTwoStepResetCancelPath, [&store](const Functions::Call& call) {
      const std::string bearer = call.header("authorization");
      const std::optional<std::string> uid =
          bearer.rfind("Bearer ", 0) == 0 ? userOfIdToken(bearer.substr(7)) : std::nullopt;
      if (!uid) return Functions::twoStepResetCancelAnswer("signInRequired");
      const std::string state = noticeState(store, *uid);
      if (state == "requested" || state == "waiting") {
        store.putDocument(noticePath(*uid), noticeFields("paused"));
        return Functions::twoStepResetCancelAnswer("paused");
      }
      return Functions::twoStepResetCancelAnswer(state == "done" ? "too_late" : "none");
    });
    functions.serveCreateInviteLink(userOfIdToken, [&store](const std::string& groupId, const std::string& uid) {
      return store.fieldsOf("split_groups/" + groupId + "/members/" + uid).has_value();
    });
    // A claim joins the caller to the group under the name they gave.
    functions.serveLinkMember(userOfIdToken, [&store](const std::string& groupId, const std::string& uid,
                                                      const std::string& displayName) {
      const std::string memberPath = "split_groups/" + groupId + "/members/" + uid;
      nlohmann::json member = nlohmann::json::object();
      if (!displayName.empty()) member["displayName"] = {{"stringValue", displayName}};
      store.putDocument(memberPath, member.dump());
      const std::optional<std::string> group = store.fieldsOf("split_groups/" + groupId);
      const nlohmann::json fields = group ? nlohmann::json::parse(*group, nullptr, false) : nlohmann::json();
      if (fields.is_object() && fields.contains("name") && fields["name"].contains("stringValue")) {
        return fields["name"]["stringValue"].get<std::string>();
      }
      return std::string();
    });
    // A link session starts pending; the fake has no hosted page to finish it.
    functions.servePlaid(userOfIdToken, [&store](const std::string& uid, const std::string& linkToken) {
      store.putDocument("users/" + uid + "/plaid_link_sessions/" + linkToken, R"({"status":{"stringValue":"pending"}})");
    });
    std::printf("pv_fake_cloud: cloud functions on %s\n", qPrintable(functions.url("").toString()));
    const std::string bucket =
        qEnvironmentVariable("PV_CLOUD_STORAGE_BUCKET", QStringLiteral("pennyvane-loftdesk-fake.appspot.com")).toStdString();
    pv::testing::FakeObjectStorage objects(bucket, storagePort.value_or(port == 0 ? 0 : functions.port() + 1));
    objects.setTokenResolver(userOfIdToken);
    std::printf("pv_fake_cloud: object storage on %s\n", qPrintable(objects.origin()));
    std::fflush(stdout);
    return QCoreApplication::exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pv_fake_cloud: %s\n", error.what());
    return 1;
  }
}
