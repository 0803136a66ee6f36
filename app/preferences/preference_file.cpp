#include "app/preferences/preference_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include "app/state/state_container.h"
#include "database/database.h"
#include "app/state/process_state.h"

namespace pv {

const ComputedProvider<QString> preferenceFolderProvider(QStringLiteral("preferenceFolderProvider"),
                                                         [](Ref&) { return documentSupportFolder(); });

const ComputedProvider<std::shared_ptr<AtomicFileWriter>> atomicFileWriterProvider(
    QStringLiteral("atomicFileWriterProvider"), [](Ref& ref) { return ref.watch(processStateProvider)->files; });

PreferenceFile::PreferenceFile(QString folder, QString fileName, QString member,
                               std::shared_ptr<AtomicFileWriter> writer)
    : folder_(std::move(folder)), fileName_(std::move(fileName)), member_(std::move(member)),
      writer_(std::move(writer)) {}

QString PreferenceFile::path() const { return QDir(folder_).filePath(fileName_); }

QFuture<std::optional<QString>> PreferenceFile::load() const {
  return loadAs<std::optional<QString>>([](std::optional<QString> text) { return text; });
}

std::optional<QString> PreferenceFile::read() const {
  try {
    QFile in(path());
    if (!in.exists() || !in.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = in.readAll();
    if (text.isEmpty()) return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(text);
    if (!json.isObject()) return std::nullopt;
    const QJsonValue value = json.object().value(member_);
    if (!value.isString()) return std::nullopt;
    return value.toString();
  } catch (...) {
    return std::nullopt;
  }
}

void PreferenceFile::inBackground(std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); }

QFuture<void> PreferenceFile::save(const QString& text) const {
  const QByteArray json = QJsonDocument(QJsonObject{{member_, text}}).toJson(QJsonDocument::Compact);
  try {
    return writer_->atomicWriteString(path(), QString::fromUtf8(json), AtomicFileWriter::Failures::dropped);
  } catch (...) {
    return QtFuture::makeReadyFuture();
  }
}

}  // namespace pv
