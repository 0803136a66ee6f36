#include "import/feeds/simplefin_answer.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QUrlQuery>

#include <limits>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/decimal.h"

namespace pv {
namespace {

using Json = nlohmann::json;

QString textOf(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

[[noreturn]] void refuse(const char* what) { throw SimpleFinAnswerError(std::string("SimpleFIN answer: ") + what); }

const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A text member: empty when missing or null; another type fails the fetch.
QString optionalText(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_string()) refuse("a text field holds another type");
  return textOf(value->get_ref<const std::string&>());
}

// The generic rendering of an error entry that is not a text: objects as
// "{key: value, ...}" and lists as "[a, b]", texts unquoted.
QString rendered(const Json& value) {
  if (value.is_string()) return textOf(value.get_ref<const std::string&>());
  if (value.is_object()) {
    QStringList entries;
    for (const auto& [key, item] : value.items()) entries.append(textOf(key) + QStringLiteral(": ") + rendered(item));
    return u'{' + entries.join(QStringLiteral(", ")) + u'}';
  }
  if (value.is_array()) {
    QStringList entries;
    for (const Json& item : value) entries.append(rendered(item));
    return u'[' + entries.join(QStringLiteral(", ")) + u']';
  }
  return textOf(value.dump());
}

QDate postedDay(const Json& transaction, const QDate& today) {
  const Json* posted = member(transaction, "posted");
  if (posted == nullptr || posted->is_null()) return today;
  if (!posted->is_number_integer()) refuse("\"posted\" is not a whole number");
  if (posted->is_number_unsigned() && posted->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
    refuse("\"posted\" is out of range");
  }
  const qint64 seconds = posted->get<qint64>();
  // QDateTime's range is far wider than any bank's, but not unlimited.
  constexpr qint64 kLimit = qint64(100'000) * 366 * 86'400;
  if (seconds > kLimit || seconds < -kLimit) refuse("\"posted\" is out of range");
  const QDate day = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().date();
  if (!day.isValid()) refuse("\"posted\" is out of range");
  return day;
}

TransactionInfo mapTransaction(const Json& transaction, const QDate& today) {
  TransactionInfo info;
  info.date = postedDay(transaction, today);
  const QString payee = optionalText(transaction, "payee");
  const QString description = optionalText(transaction, "description");
  const QString memo = optionalText(transaction, "memo");
  info.payee = payee.isEmpty() ? description : payee;
  info.memo = memo.isEmpty() ? description : memo;
  const QString amount = optionalText(transaction, "amount");
  info.amount = Decimal::parse(QStringView(amount)).value_or(Decimal());
  info.fitId = optionalText(transaction, "id");
  return info;
}

BankFeedAccount mapAccount(const Json& account, const std::map<std::string, QString>& organisations,
                           const QDate& today) {
  BankFeedAccount mapped;
  if (const Json* transactions = member(account, "transactions"); transactions != nullptr && !transactions->is_null()) {
    if (!transactions->is_array()) refuse("\"transactions\" is not a list");
    for (const Json& transaction : *transactions) {
      if (transaction.is_object()) mapped.transactions.append(mapTransaction(transaction, today));
    }
  }
  mapped.id = optionalText(account, "id");
  mapped.name = optionalText(account, "name");
  if (const Json* connection = member(account, "conn_id"); connection != nullptr && connection->is_string()) {
    const auto found = organisations.find(connection->get_ref<const std::string&>());
    if (found != organisations.end()) mapped.institution = found->second;
  }
  return mapped;
}

// A list member: none when missing or null; another type fails the fetch.
const Json* listMember(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || value->is_null()) return nullptr;
  if (!value->is_array()) refuse("a list field holds another type");
  return value;
}

}  // namespace

bool simpleFinUrlAllowed(const QUrl& url, SimpleFinTransport transport) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return transport == SimpleFinTransport::allowLoopbackHttp && url.scheme() == QLatin1String("http") &&
         url.host() == QLatin1String("127.0.0.1");
}

QUrl decodeSimpleFinSetupToken(const QString& token, SimpleFinTransport transport) {
  // toLatin1 turns what is not Latin-1 into "?", which Base64 refuses.
  const QByteArray encoded = token.trimmed().toLatin1();
  QByteArray::FromBase64Result bytes = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!bytes) {
    bytes = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  }
  if (!bytes || bytes.decoded.isEmpty()) throw BankFeedFormatError(kSimpleFinTokenRefused);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes.decoded);
  if (decoder.hasError()) throw BankFeedFormatError(kSimpleFinTokenRefused);
  const QUrl url(text, QUrl::StrictMode);
  if (!simpleFinUrlAllowed(url, transport)) throw BankFeedFormatError(kSimpleFinTokenRefused);
  return url;
}

QString checkedSimpleFinAccessUrl(const QByteArray& body, SimpleFinTransport transport) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = QString(decoder.decode(body)).trimmed();
  if (decoder.hasError() || text.isEmpty() || !text.contains(u'@')) throw BankFeedFormatError(kSimpleFinNoAccessUrl);
  if (!simpleFinUrlAllowed(QUrl(text, QUrl::StrictMode), transport)) throw BankFeedFormatError(kSimpleFinNoAccessUrl);
  return text;
}

SimpleFinRequest simpleFinAccountsRequest(const QString& accessUrl, SimpleFinTransport transport) {
  const QUrl parsed(accessUrl, QUrl::StrictMode);
  if (!simpleFinUrlAllowed(parsed, transport)) throw BankFeedFormatError(kSimpleFinBadAccessUrl);
  // The user information as written: QUrl would re-encode it.
  QString userInfo;
  const qsizetype start = accessUrl.indexOf(QStringLiteral("://"));
  if (start >= 0) {
    const QStringView rest = QStringView(accessUrl).mid(start + 3);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#') ++end;
    const QStringView authority = rest.left(end);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) userInfo = authority.left(at).toString();
  }
  const qsizetype colon = userInfo.indexOf(u':');
  const QString user = colon < 0 ? userInfo : userInfo.left(colon);
  const QString password = colon < 0 ? QString() : userInfo.mid(colon + 1);

  QUrl url;
  url.setScheme(parsed.scheme());
  url.setHost(parsed.host());
  if (parsed.port() != -1) url.setPort(parsed.port());
  url.setPath(parsed.path(QUrl::FullyEncoded) + QStringLiteral("/accounts"), QUrl::StrictMode);
  url.setQuery(QStringLiteral("version=2"));
  if (!url.isValid()) throw BankFeedFormatError(kSimpleFinBadAccessUrl);
  return {url, QByteArrayLiteral("Basic ") + (user + u':' + password).toUtf8().toBase64()};
}

BankFeedFetchResult mapSimpleFinAnswer(std::string_view json, const QDate& today) {
  const Json answer = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) refuse("not JSON");
  if (!answer.is_object()) refuse("not an object");

  std::map<std::string, QString> organisations;
  if (const Json* connections = listMember(answer, "connections")) {
    for (const Json& connection : *connections) {
      if (!connection.is_object()) continue;
      const Json* id = member(connection, "conn_id");
      if (id == nullptr || !id->is_string()) continue;
      organisations[id->get<std::string>()] = optionalText(connection, "org_name");
    }
  }
  BankFeedFetchResult result;
  if (const Json* accounts = listMember(answer, "accounts")) {
    for (const Json& account : *accounts) {
      if (account.is_object()) result.accounts.append(mapAccount(account, organisations, today));
    }
  }
  if (const Json* errors = listMember(answer, "errlist")) {
    for (const Json& error : *errors) result.errors.append(rendered(error));
  }
  return result;
}

}  // namespace pv
