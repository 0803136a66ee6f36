#include "import/legacy/pvk/pvk_opener.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "import/legacy/legacy_json.h"
#include "import/legacy/legacy_mapping.h"

namespace pv {

namespace {

using Json = nlohmann::json;

void putLength(unsigned char* at, quint32 value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

quint32 takeLength(QByteArrayView request, qsizetype& at) {
  if (request.size() - at < 4) throw Error("The reader's request is cut short.");
  quint32 value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<quint32>(static_cast<unsigned char>(request[at + i])) << (8 * i);
  at += 4;
  return value;
}

QByteArrayView takeBytes(QByteArrayView request, qsizetype& at) {
  const quint32 length = takeLength(request, at);
  if (static_cast<quint64>(request.size() - at) < length) throw Error("The reader's request is cut short.");
  const QByteArrayView part = request.sliced(at, length);
  at += length;
  return part;
}

// UTF-16 text of an optional secret: a presence byte, then the code units.
std::optional<QStringView> takeText(QByteArrayView request, qsizetype& at) {
  if (at >= request.size()) throw Error("The reader's request is cut short.");
  const bool present = request[at++] != 0;
  const QByteArrayView part = takeBytes(request, at);
  if (!present) return std::nullopt;
  if (part.size() % 2 != 0) throw Error("The reader's request holds a broken text.");
  return QStringView(reinterpret_cast<const char16_t*>(part.data()), part.size() / 2);
}

const char* problemKey(PvkProblem problem) { return pvkProblemName(problem); }

PvkProblem problemOf(const std::string& name) {
  for (const PvkProblem p : {PvkProblem::notPvk, PvkProblem::damaged, PvkProblem::unsupportedType,
                             PvkProblem::needsPassword, PvkProblem::needsHost, PvkProblem::wrongPassword,
                             PvkProblem::wrongHost}) {
    if (name == pvkProblemName(p)) return p;
  }
  throw Error("The reader answered an unknown problem.");
}

PvkStoreProblem storeProblemOf(const std::string& name) {
  for (const PvkStoreProblem p : {PvkStoreProblem::cutShort, PvkStoreProblem::trailingBytes,
                                  PvkStoreProblem::badString, PvkStoreProblem::badDate, PvkStoreProblem::tooOld}) {
    if (name == pvkStoreProblemName(p)) return p;
  }
  throw Error("The reader answered an unknown store problem.");
}

bool isKeyPrefix(const QString& text) {
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The prefix that opened a file in this run: a constant of the build that
// wrote them, so it is tried first for the next.
struct FoundKeyPrefix {
  std::mutex lock;
  QString prefix;
};

FoundKeyPrefix& foundKeyPrefix() {
  static FoundKeyPrefix found;
  return found;
}

}  // namespace

const ComputedProvider<PvkOpener> pvkOpenerProvider(QStringLiteral("pvkOpenerProvider"), [](Ref&) -> PvkOpener {
  return [](QByteArrayView bytes, const PvkSecrets& secrets) {
    FoundKeyPrefix& found = foundKeyPrefix();
    QString first;
    {
      const std::scoped_lock held(found.lock);
      first = found.prefix.isEmpty() ? legacyKeyPrefix().toString() : found.prefix;
    }
    std::optional<PvkOpenResult> result = openPvkInReader(pvkReaderProgram(), bytes, secrets, first);
    if (const auto* ok = result ? std::get_if<PvkReadOk>(&*result) : nullptr; ok && !ok->read.report.keyPrefix.isEmpty()) {
      const std::scoped_lock held(found.lock);
      found.prefix = ok->read.report.keyPrefix;
    }
    return result;
  };
});

PvkOpenResult openPvkNow(QByteArrayView bytes, const PvkSecrets& secrets, QStringView keyPrefix) {
  try {
    return PvkReadOk{readLegacyPvk(bytes, secrets, keyPrefix)};
  } catch (const PvkException& e) {
    return PvkReadFailed{e.problem(), std::nullopt};
  } catch (const PvkStoreException& e) {
    return PvkReadFailed{std::nullopt, e.problem()};
  } catch (...) {
    return PvkReadFailed{PvkProblem::damaged, std::nullopt};
  }
}

SecretBytes encodePvkRequest(QByteArrayView bytes, const PvkSecrets& secrets, QStringView keyPrefix) {
  const auto textSize = [](std::optional<QStringView> text) {
    return 1 + 4 + (text ? static_cast<std::size_t>(text->size()) * 2 : 0);
  };
  const std::size_t size = 4 + static_cast<std::size_t>(keyPrefix.size()) * 2 + textSize(secrets.password()) +
                           textSize(secrets.computerName()) + 4 + static_cast<std::size_t>(bytes.size());
  SecretBytes request(size);
  unsigned char* at = request.data();
  const auto putText = [&](QStringView text) {
    putLength(at, static_cast<quint32>(text.size() * 2));
    at += 4;
    if (!text.isEmpty()) std::memcpy(at, text.utf16(), static_cast<std::size_t>(text.size()) * 2);
    at += text.size() * 2;
  };
  putText(keyPrefix);
  for (const std::optional<QStringView> secret : {secrets.password(), secrets.computerName()}) {
    *at++ = secret ? 1 : 0;
    putText(secret.value_or(QStringView()));
  }
  putLength(at, static_cast<quint32>(bytes.size()));
  at += 4;
  if (!bytes.isEmpty()) std::memcpy(at, bytes.data(), static_cast<std::size_t>(bytes.size()));
  return request;
}

PvkRequest decodePvkRequest(QByteArrayView request) {
  qsizetype at = 0;
  const QByteArrayView prefix = takeBytes(request, at);
  if (prefix.size() % 2 != 0) throw Error("The reader's request holds a broken text.");
  PvkRequest decoded;
  decoded.keyPrefix = QString(reinterpret_cast<const QChar*>(prefix.data()), prefix.size() / 2);
  const std::optional<QStringView> password = takeText(request, at);
  const std::optional<QStringView> computerName = takeText(request, at);
  decoded.secrets = PvkSecrets(password, computerName);
  decoded.bytes = takeBytes(request, at).toByteArray();
  if (at != request.size()) throw Error("The reader's request has bytes after its end.");
  return decoded;
}

QByteArray encodePvkAnswer(const PvkOpenResult& result) {
  Json head = Json::object();
  if (const auto* failed = std::get_if<PvkReadFailed>(&result)) {
    head["ok"] = false;
    if (failed->problem) head["problem"] = problemKey(*failed->problem);
    if (failed->storeProblem) head["storeProblem"] = pvkStoreProblemName(*failed->storeProblem);
    return QByteArray::fromStdString(head.dump()) + '\n';
  }
  const PvkRead& read = std::get<PvkReadOk>(result).read;
  const PvkReadReport& report = read.report;
  head["ok"] = true;
  head["entriesRead"] = report.entriesRead;
  if (report.endedAt) head["endedAt"] = *report.endedAt;
  head["layout"] = report.layout == PvkPvoLayout::current ? "current" : "older";
  head["windows1252Texts"] = report.windows1252Texts;
  head["currencyIdsToConfirm"] = report.currencyIdsToConfirm;
  head["placeholderDates"] = report.placeholderDates;
  head["keyPrefix"] = report.keyPrefix.toStdString();
  return QByteArray::fromStdString(head.dump()) + '\n' + QByteArray::fromStdString(read.document.sourceMap().dump());
}

PvkOpenResult decodePvkAnswer(QByteArrayView answer) {
  if (answer.size() > kPvkMaxAnswerSize) throw Error("The reader's answer is too large.");
  const qsizetype newline = answer.indexOf('\n');
  if (newline < 0) throw Error("The reader's answer has no head line.");
  const Json head = Json::parse(answer.first(newline).begin(), answer.first(newline).end());
  if (!head.is_object()) throw Error("The reader's head line is no object.");
  if (!head.at("ok").get<bool>()) {
    if (newline + 1 != answer.size()) throw Error("The reader's failure has bytes after it.");
    PvkReadFailed failed;
    if (head.contains("problem")) failed.problem = problemOf(head.at("problem").get<std::string>());
    if (head.contains("storeProblem")) failed.storeProblem = storeProblemOf(head.at("storeProblem").get<std::string>());
    if (failed.problem.has_value() == failed.storeProblem.has_value())
      throw Error("The reader's failure holds no single problem.");
    return failed;
  }
  PvkReadReport report;
  report.entriesRead = head.at("entriesRead").get<int>();
  if (head.contains("endedAt")) report.endedAt = head.at("endedAt").get<int>();
  const std::string layout = head.at("layout").get<std::string>();
  if (layout != "current" && layout != "older") throw Error("The reader answered an unknown layout.");
  report.layout = layout == "current" ? PvkPvoLayout::current : PvkPvoLayout::older;
  report.windows1252Texts = head.at("windows1252Texts").get<int>();
  report.currencyIdsToConfirm = head.at("currencyIdsToConfirm").get<std::vector<qint64>>();
  report.placeholderDates = head.at("placeholderDates").get<int>();
  if (head.contains("keyPrefix")) {
    const QString prefix = QString::fromStdString(head.at("keyPrefix").get<std::string>());
    if (isKeyPrefix(prefix)) report.keyPrefix = prefix;
  }
  const QByteArrayView map = answer.sliced(newline + 1);
  return PvkReadOk{PvkRead{readLegacyJson(QString::fromUtf8(map)), std::move(report)}};
}

std::optional<PvkOpenResult> openPvkInReader(const QString& program, QByteArrayView bytes, const PvkSecrets& secrets,
                                             QStringView keyPrefix, int timeoutMs) {
  QProcess reader;
  reader.setProgram(program);
  reader.setProcessChannelMode(QProcess::SeparateChannels);
  reader.setStandardErrorFile(QProcess::nullDevice());
  QByteArray answer;
  bool tooLarge = false;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  QObject::connect(&reader, &QProcess::readyReadStandardOutput, &loop, [&] {
    answer += reader.readAllStandardOutput();
    if (answer.size() > kPvkMaxAnswerSize) {
      tooLarge = true;
      loop.quit();
    }
  });
  QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
  reader.start(QIODevice::ReadWrite);
  if (!reader.waitForStarted(timeoutMs)) {
    if (reader.state() != QProcess::NotRunning) {
      reader.kill();
      reader.waitForFinished(5000);
    }
    return std::nullopt;
  }
  {
    const SecretBytes request = encodePvkRequest(bytes, secrets, keyPrefix);
    reader.write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
  }
  reader.closeWriteChannel();
  timer.start(timeoutMs);
  if (reader.state() != QProcess::NotRunning) loop.exec();
  const auto killReader = [&] {
    if (reader.state() == QProcess::NotRunning) return;
    reader.kill();
    reader.waitForFinished(5000);
  };
  if (timedOut || tooLarge || reader.state() != QProcess::NotRunning) {
    killReader();
    return std::nullopt;
  }
  answer += reader.readAllStandardOutput();
  if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) return std::nullopt;
  try {
    return decodePvkAnswer(answer);
  } catch (...) {
    return std::nullopt;
  }
}

QString pvkReaderProgram() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pv_pvk_reader"));
}

QString pvkProblemText(const AppLocalizations&, PvkProblem problem) {
  return QString::fromUtf8(problem == PvkProblem::unsupportedType ? kPvkUnsupported : kPvkNotRecognised);
}

QString pvkFailureText(const AppLocalizations& catalogue, const PvkReadFailed& failure) {
  if (!failure.storeProblem) return pvkProblemText(catalogue, failure.problem.value_or(PvkProblem::damaged));
  return QString::fromUtf8(*failure.storeProblem == PvkStoreProblem::tooOld ? kPvkUnsupported : kPvkDamagedRecord);
}

QStringList pvkReportLines(const AppLocalizations& catalogue, const PvkRead& read) {
  const PvkReadReport& report = read.report;
  QStringList lines;
  if (report.endedAt && *report.endedAt < 48) lines << catalogue.pvkEndsEarly(report.entriesRead, kPvkEntryCount);
  if (report.windows1252Texts > 0)
    lines << QStringLiteral("Accents and special characters were read as Western European (Windows-1252).");
  if (!report.currencyIdsToConfirm.empty()) {
    std::map<qint64, QString> names;
    for (const LegacyCurrency& currency : read.document.currencies) {
      if (currency.id) names.emplace(*currency.id, currency.name);
    }
    const auto toConfirm = [&](qint64 id) {
      return std::binary_search(report.currencyIdsToConfirm.begin(), report.currencyIdsToConfirm.end(), id);
    };
    for (const LegacyAccount& account : read.document.accounts) {
      if (!account.currencyId || !toConfirm(*account.currencyId)) continue;
      const auto name = names.find(*account.currencyId);
      if (name == names.end()) continue;
      lines << QStringLiteral("Account \"%1\": its currency was read as %2 from an older currency list. Check it.")
                   .arg(account.name, legacyCurrencyCode(name->second));
    }
  }
  if (report.placeholderDates > 0) lines << catalogue.pvkUnknownDates(report.placeholderDates);
  return lines;
}

}  // namespace pv
