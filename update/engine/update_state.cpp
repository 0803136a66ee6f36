#include "update/engine/update_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QPromise>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/preferences/atomic_write.h"
#include "update/engine/update_log.h"
#include "update/sparkle/update_feed_selection.h"

namespace pv {
namespace {

QJsonObject objectOf(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) throw UpdateStateFormatError("not JSON");
  if (!document.isObject()) throw UpdateStateFormatError("not an object");
  return document.object();
}

// A JSON number with no fraction that fits 53 bits.
qint64 integerOf(const QJsonValue& value, const char* key) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  if (!value.isDouble()) throw UpdateStateFormatError(std::string(key) + ": not an integer");
  const double number = value.toDouble();
  if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > kLimit) {
    throw UpdateStateFormatError(std::string(key) + ": not an integer");
  }
  return static_cast<qint64>(number);
}

std::optional<QString> stringOrNull(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  if (!value.isString()) throw UpdateStateFormatError(std::string(key) + ": not a string");
  return value.toString();
}

std::optional<QDateTime> dateOrNull(const QJsonObject& object, const char* key) {
  const std::optional<QString> text = stringOrNull(object, key);
  return text ? updateStateDateOf(*text) : std::nullopt;
}

QJsonValue textOrNull(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }
QJsonValue dateOrNullValue(const std::optional<QDateTime>& time) {
  return time ? QJsonValue(updateStateDateText(*time)) : QJsonValue();
}

std::optional<QByteArray> fileBytes(const QString& path) {
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) throw UpdateStateFormatError("unreadable");
  return file.readAll();
}

}  // namespace

UpdateCheckState readUpdateCheckState(const QByteArray& json) {
  const QJsonObject object = objectOf(json);
  UpdateCheckState state;
  state.etag = stringOrNull(object, "etag");
  state.lastCheckedAt = dateOrNull(object, "lastCheckedAt");
  state.lastVerifiedManifestPubDate = dateOrNull(object, "lastVerifiedManifestPubDate");
  const QJsonValue failures = object.value(QLatin1String("consecutiveSignatureFailures"));
  if (!failures.isUndefined() && !failures.isNull()) {
    state.consecutiveSignatureFailures = integerOf(failures, "consecutiveSignatureFailures");
  }
  return state;
}

UpdateInstallState readUpdateInstallState(const QByteArray& json) {
  const QJsonObject object = objectOf(json);
  UpdateInstallState state;
  const QJsonValue sequence = object.value(QLatin1String("persistedInstalledSequence"));
  if (!sequence.isUndefined() && !sequence.isNull()) {
    state.persistedInstalledSequence = integerOf(sequence, "persistedInstalledSequence");
  }
  const QJsonValue attempts = object.value(QLatin1String("failedInstallAttempts"));
  if (attempts.isUndefined() || attempts.isNull()) return state;
  if (!attempts.isObject()) throw UpdateStateFormatError("failedInstallAttempts: not an object");
  static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,18}$"));
  const QJsonObject counts = attempts.toObject();
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (!decimal.match(it.key()).hasMatch()) throw UpdateStateFormatError("failedInstallAttempts: bad key");
    state.failedInstallAttempts[it.key().toLongLong()] = integerOf(it.value(), "failedInstallAttempts");
  }
  return state;
}

QByteArray updateCheckStateJson(const UpdateCheckState& state) {
  // QJsonObject sorts its keys; the file keeps the table's order.
  const auto member = [](const char* key, const QJsonValue& value) {
    return QJsonDocument(QJsonObject{{QLatin1String(key), value}}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
  };
  return '{' + member("etag", textOrNull(state.etag)) + ',' +
         member("lastVerifiedManifestPubDate", dateOrNullValue(state.lastVerifiedManifestPubDate)) + ',' +
         member("consecutiveSignatureFailures", QJsonValue(state.consecutiveSignatureFailures)) + ',' +
         member("lastCheckedAt", dateOrNullValue(state.lastCheckedAt)) + '}';
}

QString updateStateDateText(const QDateTime& time) {
  const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
  if (time.timeSpec() == Qt::LocalTime) return time.toString(format);
  if (time.offsetFromUtc() == 0) return time.toUTC().toString(format) + QLatin1Char('Z');
  return time.toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> updateStateDateOf(const QString& text) {
  QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
  if (!time.isValid()) time = QDateTime::fromString(text.trimmed(), Qt::ISODate);
  if (!time.isValid()) return std::nullopt;
  return time;
}

FileUpdateCheckStateStore::FileUpdateCheckStateStore(QString file, UpdateCheckState state,
                                                     std::shared_ptr<AtomicFileWriter> writer)
    : file_(std::move(file)),
      state_(std::move(state)),
      writer_(std::move(writer)),
      pendingWrite_(QtFuture::makeReadyFuture()) {}

std::shared_ptr<FileUpdateCheckStateStore> FileUpdateCheckStateStore::load(const QString& supportDirectory,
                                                                           std::shared_ptr<AtomicFileWriter> writer) {
  const QString file = QDir(supportDirectory).filePath(QString::fromLatin1(kUpdateCheckStateFile));
  UpdateCheckState state;
  try {
    if (const std::optional<QByteArray> bytes = fileBytes(file)) state = readUpdateCheckState(*bytes);
  } catch (...) {
    updateLog(QStringLiteral("the update check-state file is unreadable (starting fresh)"), std::current_exception());
    state = {};
  }
  return std::make_shared<FileUpdateCheckStateStore>(file, std::move(state), std::move(writer));
}

void FileUpdateCheckStateStore::setLastCheckedAt(const QDateTime& time) {
  state_.lastCheckedAt = time;
  // The writer chains the writes of one path in call order; a failed one is
  // dropped and later ones still run.
  pendingWrite_ = writer_->atomicWriteString(file_, QString::fromUtf8(updateCheckStateJson(state_)),
                                             AtomicFileWriter::Failures::dropped);
}

std::shared_ptr<FileUpdateStateStore> FileUpdateStateStore::load(const QString& supportDirectory) {
  const QString file = QDir(supportDirectory).filePath(QString::fromLatin1(kUpdateInstallStateFile));
  try {
    if (const std::optional<QByteArray> bytes = fileBytes(file)) {
      return std::make_shared<FileUpdateStateStore>(readUpdateInstallState(*bytes));
    }
  } catch (...) {
    updateLog(QStringLiteral("the update state file is unreadable (starting fresh)"), std::current_exception());
  }
  return std::make_shared<FileUpdateStateStore>(UpdateInstallState{});
}

std::chrono::microseconds nextCheckDelay(double u) {
  constexpr double kDayMicros = 86400.0 * 1e6;
  constexpr long long kMaxJitter = 8640000000;  // a tenth of a day
  // Rounding can reach the top for u just below 1; the range stays open there.
  const long long jitter = std::min(std::llround((u * 0.2 - 0.1) * kDayMicros), kMaxJitter - 1);
  return std::chrono::hours(24) + std::chrono::microseconds(jitter);
}

std::chrono::microseconds nextCheckDelay() { return nextCheckDelay(QRandomGenerator::global()->generateDouble()); }

struct UpdateCycleGate::Signal {
  QPromise<void> promise;
  bool done = false;
};

UpdateCycleGate& UpdateCycleGate::instance() {
  static UpdateCycleGate gate;
  return gate;
}

UpdateCycleGate::Begun UpdateCycleGate::begin() {
  auto signal = std::make_shared<Signal>();
  signal->promise.start();
  current_ = signal;
  return Begun{[this, signal] {
                 if (current_ == signal) current_.reset();
                 if (!signal->done) {
                   signal->done = true;
                   signal->promise.finish();
                 }
               },
               CancelToken{}};
}

std::optional<QFuture<void>> UpdateCycleGate::currentCycle() const {
  if (!current_) return std::nullopt;
  return current_->promise.future();
}

QString currentUpdatePlatformKey() { throw UnsupportedOperationError("auto-update is not supported on linux"); }

QString updateManifestUrl(const UpdateFeedSelection& selection) {
  return QStringLiteral("https://") + selection.host() + QStringLiteral("/loftdesk/stable/manifest.json");
}

QString updateSignatureUrl(const UpdateFeedSelection& selection) {
  return QStringLiteral("https://") + selection.host() + QStringLiteral("/loftdesk/stable/manifest.json.sig");
}

qint64 availableBytesFromDf(const QByteArray& output) {
  const QList<QByteArray> lines = output.trimmed().split('\n');
  if (lines.size() < 2) return kAssumedFreeSpaceBytes;
  const QList<QByteArray> fields = lines.last().simplified().split(' ');
  if (fields.size() < 4) return kAssumedFreeSpaceBytes;
  bool ok = false;
  const qlonglong blocks = fields[3].toLongLong(&ok);
  // A negative or overflowing count is no measurement either.
  if (!ok || blocks < 0 || blocks > kAssumedFreeSpaceBytes / 1024) return kAssumedFreeSpaceBytes;
  return blocks * 1024;
}

QFuture<qint64> probeAvailableDiskSpaceBytes(const QString& path) {
  auto promise = std::make_shared<QPromise<qint64>>();
  promise->start();
  QFuture<qint64> future = promise->future();
  auto* process = new QProcess;
  const auto finish = [promise, process](qint64 bytes) {
    promise->addResult(bytes);
    promise->finish();
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
    finish(status == QProcess::NormalExit && code == 0 ? availableBytesFromDf(process->readAllStandardOutput())
                                                       : kAssumedFreeSpaceBytes);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;  // the others end in finished()
    try {
      throw UnsupportedOperationError("df could not be started");
    } catch (...) {
      updateLog(QStringLiteral("could not measure the free disk space (assuming enough)"), std::current_exception());
    }
    finish(kAssumedFreeSpaceBytes);
  });
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start(QStringLiteral("df"), {QStringLiteral("-k"), path});
  return future;
}

bool readyTreeCanLaunch(const QString& directory) {
  struct Entry {
    const char* relativePath;
    bool isDirectory;
  };
  static constexpr Entry kRequired[] = {
      {"Contents/MacOS/Pennyvane Loftdesk", false},
      {"Contents/Frameworks/LoftdeskEngine.framework", true},
      {"Contents/Frameworks/App.framework", true},
  };
  const QDir root(directory);
  for (const Entry& entry : kRequired) {
    const QFileInfo info(root.filePath(QString::fromLatin1(entry.relativePath)));
    if (!info.exists() || info.isDir() != entry.isDirectory) return false;
  }
  return true;
}

}  // namespace pv
