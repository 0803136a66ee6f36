#include "ui/calculators/form/calculators_store.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "app/preferences/atomic_write.h"
#include "core/json_text.h"
#include "core/pool_task.h"

namespace pv {

nlohmann::ordered_json calculatorEntriesOf(const QByteArray& text) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::object();
  const nlohmann::ordered_json decoded =
      parseOrderedJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (!decoded.is_object()) return entries;
  for (const auto& [name, inputs] : decoded.items()) {
    if (inputs.is_object()) entries[name] = inputs;
  }
  return entries;
}

CalculatorsStore::CalculatorsStore(QString supportDirectory, std::shared_ptr<AtomicFileWriter> writer)
    : folder_(std::move(supportDirectory)),
      writer_(std::move(writer)),
      reads_(std::make_unique<QThreadPool>()),
      writes_(std::make_unique<QThreadPool>()) {
  writes_->setMaxThreadCount(1);
}

CalculatorsStore::~CalculatorsStore() {
  writes_->waitForDone();
  reads_->waitForDone();
}

QString CalculatorsStore::filePath() const { return folder_ + QStringLiteral("/calculators.json"); }

nlohmann::ordered_json CalculatorsStore::readNow() const {
  try {
    QFile file(filePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return nlohmann::ordered_json::object();
    return calculatorEntriesOf(file.readAll());
  } catch (...) {
    return nlohmann::ordered_json::object();
  }
}

void CalculatorsStore::writeNow(const nlohmann::ordered_json& all) const {
  try {
    QDir().mkpath(folder_);
    const std::string text = dumpJson(all, -1, JsonBadUtf8::Replace);
    writer_->atomicWriteString(filePath(), QString::fromStdString(text), AtomicFileWriter::Failures::dropped)
        .waitForFinished();
  } catch (...) {
    // A failed write leaves the file as it was; the calculators go on.
  }
}

QFuture<nlohmann::ordered_json> CalculatorsStore::load() const {
  return QtConcurrent::run(reads_.get(), [this] { return readNow(); });
}

QFuture<void> CalculatorsStore::save(nlohmann::ordered_json all) {
  return runOnPool<void>([this, all = std::move(all)] { writeNow(all); }, writes_.get());
}

QFuture<void> CalculatorsStore::saveEntry(QString name, nlohmann::ordered_json entry) {
  return runOnPool<void>(
      [this, name = std::move(name), entry = std::move(entry)] {
        nlohmann::ordered_json all = readNow();
        all[name.toStdString()] = entry;
        writeNow(all);
      },
      writes_.get());
}

}  // namespace pv
