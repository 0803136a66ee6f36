#include "app/preferences/language_preference.h"
#include "app/state/state_container.h"

#include <QLocale>

#include <array>

namespace pv {
namespace {

struct LanguageRow {
  LanguageChoice choice;
  const char* code;
  const char* name;
  const char* language;  // null for automatic
  const char* display;   // UTF-8
};

constexpr std::array<LanguageRow, 4> kLanguages{{
    {LanguageChoice::automatic, "auto", "automatic", nullptr, nullptr},
    {LanguageChoice::english, "en", "english", "en", "English"},
    {LanguageChoice::italian, "it", "italian", "it", "Italiano"},
    {LanguageChoice::spanish, "es", "spanish", "es", "Espa\xc3\xb1ol"},
}};

const LanguageRow& rowOf(LanguageChoice choice) { return kLanguages[static_cast<std::size_t>(choice)]; }

}  // namespace

QString storedCode(LanguageChoice choice) { return QString::fromLatin1(rowOf(choice).code); }

std::optional<LanguageChoice> decodeLanguageChoice(const QString& code) {
  for (const LanguageRow& row : kLanguages) {
    if (code == QLatin1String(row.code)) return row.choice;
  }
  return std::nullopt;
}

std::optional<Locale> localeOf(LanguageChoice choice) {
  const char* language = rowOf(choice).language;
  if (language == nullptr) return std::nullopt;
  return Locale{QString::fromLatin1(language), {}};
}

std::optional<QString> displayName(LanguageChoice choice) {
  const char* display = rowOf(choice).display;
  if (display == nullptr) return std::nullopt;
  return QString::fromUtf8(display);
}

QString toString(LanguageChoice choice) {
  return QStringLiteral("LanguageChoice.") + QString::fromLatin1(rowOf(choice).name);
}

LanguagePreferenceStore languagePreferenceStore(const QString& folder, std::shared_ptr<AtomicFileWriter> writer) {
  return {PreferenceFile(folder, QString::fromLatin1(kLanguageFile), QString::fromLatin1(kLanguageMember),
                         std::move(writer)),
          &decodeLanguageChoice, &storedCode};
}

QFuture<LanguageChoice> loadLaunchLanguage(const LanguagePreferenceStore& store) {
  return loadLaunchChoice(store, LanguageChoice::automatic);
}

std::optional<Locale> resolveAppLocale(LanguageChoice choice, const std::vector<Locale>& offered) {
  const std::optional<Locale> wanted = localeOf(choice);
  if (!wanted.has_value()) return std::nullopt;
  for (const Locale& locale : offered) {
    if (locale.languageCode() == wanted->languageCode()) return wanted;
  }
  return std::nullopt;
}

QString syncIntlDefaultLocale(const Locale& inUse) {
  const QString name = inUse.languageCode() == QStringLiteral("en") ? QStringLiteral("en_US") : inUse.name();
  QLocale::setDefault(QLocale(name));
  return name;
}

const ComputedProvider<std::shared_ptr<const LanguagePreferenceStore>> languagePreferenceStoreProvider(
    QStringLiteral("languagePreferenceStoreProvider"), [](Ref& ref) {
      return std::make_shared<const LanguagePreferenceStore>(
          languagePreferenceStore(ref.watch(preferenceFolderProvider), ref.watch(atomicFileWriterProvider)));
    });

ControllerProvider<LanguageController> seededLanguageController(LanguageChoice seed) {
  return {QStringLiteral("languageControllerProvider"),
          [seed] { return std::make_unique<LanguageController>(languagePreferenceStoreProvider, seed); }};
}

const ControllerProvider<LanguageController> languageControllerProvider(
    QStringLiteral("languageControllerProvider"),
    [] { return std::make_unique<LanguageController>(languagePreferenceStoreProvider, std::nullopt); });

const ComputedProvider<std::vector<Locale>> enabledLanguagesProvider(
    QStringLiteral("enabledLanguagesProvider"), [](Ref&) { return std::vector<Locale>{{QStringLiteral("en"), {}}}; });

const ComputedProvider<std::optional<Locale>> appLocaleProvider(QStringLiteral("appLocaleProvider"), [](Ref& ref) {
  return resolveAppLocale(ref.watch(languageControllerProvider), ref.watch(enabledLanguagesProvider));
});

}  // namespace pv
