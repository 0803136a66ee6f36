#include "ui/foundation/preferences/theme_preference.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

#include "app/state/state_container.h"
#include "core/future_watch.h"

namespace pv {

QString ThemeChoice::encode() const {
  return presetId + u'|' + (customAccent ? QString::number(*customAccent) : QString()) + u'|' +
         QString::number(static_cast<int>(mode)) + u'|' + (colorblind ? u'1' : u'0');
}

ThemeChoice ThemeChoice::decode(const QString& text) {
  ThemeChoice choice;
  if (text.isEmpty()) return choice;
  const QStringList fields = text.split(u'|');
  const auto field = [&](qsizetype i) { return i < fields.size() ? fields[i] : QString(); };
  if (!field(0).isEmpty()) choice.presetId = field(0);
  if (!field(1).isEmpty()) {
    bool parsed = false;
    const qint64 accent = field(1).toLongLong(&parsed);
    // As a 32-bit colour value: the low 32 bits.
    if (parsed) choice.customAccent = static_cast<quint32>(static_cast<quint64>(accent) & 0xFFFFFFFFu);
  }
  bool parsed = false;
  const int mode = field(2).toInt(&parsed);
  choice.mode = static_cast<ThemeMode>(std::clamp(parsed ? mode : 0, 0, 2));
  choice.colorblind = field(3) == QStringLiteral("1");
  return choice;
}

ThemeChoice ThemeChoice::copyWith(const Changes& changes) const {
  ThemeChoice next = *this;
  if (changes.presetId) next.presetId = *changes.presetId;
  if (changes.customAccent) next.customAccent = changes.customAccent;
  if (changes.clearCustomAccent) next.customAccent.reset();
  if (changes.mode) next.mode = *changes.mode;
  if (changes.colorblind) next.colorblind = *changes.colorblind;
  return next;
}

QColor ThemeChoice::accent() const {
  if (customAccent) return QColor::fromRgba(*customAccent);
  return presetById(presetId).accent;
}

ThemePreferenceStore::ThemePreferenceStore(const QString& folder, std::shared_ptr<AtomicFileWriter> writer)
    : file_(folder, QString::fromLatin1(kThemeFile), QStringLiteral("theme"), std::move(writer)) {}

QFuture<std::optional<ThemeChoice>> ThemePreferenceStore::load() const {
  return file_.loadAs<std::optional<ThemeChoice>>([](const std::optional<QString>& stored) {
    return stored ? std::optional<ThemeChoice>(ThemeChoice::decode(*stored)) : std::nullopt;
  });
}

QFuture<void> ThemePreferenceStore::save(const ThemeChoice& choice) const { return file_.save(choice.encode()); }

QFuture<LaunchTheme> loadLaunchThemeInSteps(const ThemePreferenceStore& store, AppDatabase* db) {
  // The file is read on the pool and the setting on the document's worker:
  // each step is taken on from the application's thread.
  QObject* const app = QCoreApplication::instance();
  const QFuture<LaunchTheme> read = thenOn(app, store.load(), [app, store, db](const std::optional<ThemeChoice>& stored) {
    if (stored) return LaunchTheme{*stored};
    if (db == nullptr) return LaunchTheme{};
    const QFuture<std::optional<ThemeChoice>> moved =
        thenOn(app, legacyDocumentTheme(*db),
               [app, store](const std::optional<QString>& legacy) -> QFuture<std::optional<ThemeChoice>> {
                 if (!legacy) return QtFuture::makeReadyFuture(std::optional<ThemeChoice>());
                 const ThemeChoice decoded = ThemeChoice::decode(*legacy);
                 return thenOn(app, store.save(decoded), [decoded] { return std::optional<ThemeChoice>(decoded); });
               });
    return LaunchTheme{ThemeChoice(), recoverOn(moved, [] { return std::optional<ThemeChoice>(); })};
  });
  return recoverOn(read, [] { return LaunchTheme{}; });
}

QFuture<ThemeChoice> loadLaunchTheme(const ThemePreferenceStore& store, AppDatabase* db) {
  QObject* const app = QCoreApplication::instance();
  const QFuture<ThemeChoice> chosen = thenOn(app, loadLaunchThemeInSteps(store, db), [app](const LaunchTheme& launch) {
    return thenOn(app, launch.fromDocument, [choice = launch.choice](const std::optional<ThemeChoice>& moved) {
      return moved.value_or(choice);
    });
  });
  return recoverOn(chosen, [] { return ThemeChoice(); });
}

ThemeChoice ThemeController::build(Ref& ref) {
  dropLoad();
  if (seed_) {
    if (late_) load(*late_);
    return *seed_;
  }
  load(ref.read(themePreferenceStoreProvider)->load());
  return {};
}

void ThemeController::loaded(const std::optional<ThemeChoice>& stored) {
  if (stored) setState(*stored);
}

void ThemeController::change(const ThemeChoice::Changes& changes) {
  const ThemeChoice next = state().copyWith(changes);
  choose(next);  // a load still running is dropped
  // The file's own chain keeps the writes in the order of the changes.
  lastWrite_ = container().read(themePreferenceStoreProvider)->save(next);
}

void ThemeController::setMode(ThemeMode mode) { change({.mode = mode}); }
void ThemeController::setPreset(const QString& presetId) { change({.presetId = presetId, .clearCustomAccent = true}); }
void ThemeController::setCustomAccent(const QColor& accent) { change({.customAccent = accent.rgba()}); }
void ThemeController::setColorblind(bool on) { change({.colorblind = on}); }

const ComputedProvider<std::shared_ptr<const ThemePreferenceStore>> themePreferenceStoreProvider(
    QStringLiteral("themePreferenceStoreProvider"), [](Ref& ref) {
      return std::make_shared<const ThemePreferenceStore>(ref.watch(preferenceFolderProvider),
                                                          ref.watch(atomicFileWriterProvider));
    });

const ControllerProvider<ThemeController> themeControllerProvider(QStringLiteral("themeControllerProvider"),
                                                                  [] { return std::make_unique<ThemeController>(); });

}  // namespace pv
