// The interface language: a machine-wide choice in "language.json", and the
// locale the application asks for (none: the system decides among the
// offered languages). The launch loader's future finishes on the thread
// pool.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "app/preferences/preference_file.h"
#include "app/preferences/system_region.h"

namespace pv {

enum class LanguageChoice { automatic, english, italian, spanish };

inline constexpr const char* kLanguageFile = "language.json";
inline constexpr const char* kLanguageMember = "language";

// "auto", "en", "it", "es".
[[nodiscard]] QString storedCode(LanguageChoice choice);
// The choice whose code is exactly `code`.
[[nodiscard]] std::optional<LanguageChoice> decodeLanguageChoice(const QString& code);
// None for automatic.
[[nodiscard]] std::optional<Locale> localeOf(LanguageChoice choice);
// "English", "Italiano", "Español"; none for automatic.
[[nodiscard]] std::optional<QString> displayName(LanguageChoice choice);
// "LanguageChoice.english".
[[nodiscard]] QString toString(LanguageChoice choice);

using LanguagePreferenceStore = ChoiceFileStore<LanguageChoice>;
using LanguageController = ChoiceController<LanguageChoice>;

[[nodiscard]] LanguagePreferenceStore languagePreferenceStore(const QString& folder,
                                                              std::shared_ptr<AtomicFileWriter> writer);
// The stored choice, automatic when none; never fails.
[[nodiscard]] QFuture<LanguageChoice> loadLaunchLanguage(const LanguagePreferenceStore& store);

// The choice's locale when an offered locale has its language, else none.
[[nodiscard]] std::optional<Locale> resolveAppLocale(LanguageChoice choice, const std::vector<Locale>& offered);
// Makes the default QLocale follow the locale in use: "en_US" for English,
// else the locale's name. Gives the name set.
QString syncIntlDefaultLocale(const Locale& inUse);

extern const ComputedProvider<std::shared_ptr<const LanguagePreferenceStore>> languagePreferenceStoreProvider;
extern const ControllerProvider<LanguageController> languageControllerProvider;
// Start-up's replacement of languageControllerProvider.
[[nodiscard]] ControllerProvider<LanguageController> seededLanguageController(LanguageChoice seed);
// Only English.
extern const ComputedProvider<std::vector<Locale>> enabledLanguagesProvider;
extern const ComputedProvider<std::optional<Locale>> appLocaleProvider;

}  // namespace pv
