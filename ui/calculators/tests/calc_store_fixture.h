// A temporary application-support folder with its calculators' store, and
// a state container whose store lives there and whose clock is a fake one.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "app/preferences/atomic_write.h"
#include "app/state/state_container.h"
#include "core/testing/fake_clock.h"
#include "documents/documents_state.h"
#include "ui/calculators/form/calculators_state.h"
#include "ui/calculators/form/calculators_store.h"

namespace pv::testsupport {

class CalcStoreFolder {
 public:
  CalcStoreFolder()
      : writer_(std::make_shared<AtomicFileWriter>()),
        store(std::make_shared<CalculatorsStore>(dir_.path(), writer_)),
        clock(std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc()))) {}

  [[nodiscard]] QString path() const { return dir_.path(); }
  [[nodiscard]] QString file() const { return QDir(dir_.path()).filePath(QStringLiteral("calculators.json")); }
  [[nodiscard]] QByteArray contents() const {
    QFile f(file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void put(const QByteArray& text) const {
    QFile f(file());
    (void)f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
  }
  // Every write queued before this one has ended once it returns.
  void settle() const { store->saveEntry(QStringLiteral("zz-settle"), nlohmann::ordered_json::object()).waitForFinished(); }
  [[nodiscard]] nlohmann::ordered_json stored() const {
    return store->load().result();
  }

  [[nodiscard]] std::vector<Override> overrides() const {
    const QString support = dir_.path();
    const auto shared = store;
    const std::shared_ptr<Clock> fake = clock;
    return {Override::of(applicationSupportDirectoryProvider,
                         ComputedProvider<QString>(QStringLiteral("support"), [support](Ref&) { return support; })),
            Override::of(calculatorsStoreProvider, ComputedProvider<std::shared_ptr<CalculatorsStore>>(
                                                       QStringLiteral("store"), [shared](Ref&) { return shared; })),
            Override::of(calculatorsClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                                       QStringLiteral("clock"), [fake](Ref&) { return fake; }))};
  }

 private:
  QTemporaryDir dir_;
  std::shared_ptr<AtomicFileWriter> writer_;

 public:
  std::shared_ptr<CalculatorsStore> store;
  std::shared_ptr<FakeClock> clock;
};

}  // namespace pv::testsupport
