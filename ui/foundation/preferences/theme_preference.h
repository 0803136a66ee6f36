// The user's choice of look — a preset or a custom accent, light, dark or
// system brightness, the colour-blind palette — kept machine-wide in
// "theme.json" in the support folder, so it applies before any document is
// open. Older versions kept it in the document setting "app.theme"; the
// launch loader moves it into the file once. Its loads and writes finish on
// the thread pool, the launch loader's on the application's thread, from
// its event loop.
#pragma once

#include <QColor>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "ui/foundation/design/app_theme.h"
#include "app/preferences/document_preferences.h"
#include "app/preferences/preference_file.h"
#include "app/state/future_value.h"
#include "app/state/state_fwd.h"

namespace pv {

class AppDatabase;

inline constexpr const char* kThemeFile = "theme.json";

enum class ThemeMode { system, light, dark };

struct ThemeChoice {
  QString presetId = QStringLiteral("slate_teal");
  std::optional<quint32> customAccent{};  // ARGB, alpha in the top byte
  ThemeMode mode = ThemeMode::system;
  bool colorblind = false;

  // Preset id, accent as unsigned decimal (empty for none), mode number and
  // "1"/"0", joined by "|": slate_teal||0|0 for the default.
  [[nodiscard]] QString encode() const;
  [[nodiscard]] static ThemeChoice decode(const QString& text);

  struct Changes {
    std::optional<QString> presetId{};
    std::optional<quint32> customAccent{};
    std::optional<ThemeMode> mode{};
    std::optional<bool> colorblind{};
    bool clearCustomAccent = false;  // wins over a given accent
  };
  [[nodiscard]] ThemeChoice copyWith(const Changes& changes) const;

  // The custom accent, else the preset's (an unknown id: the default's).
  [[nodiscard]] QColor accent() const;
  [[nodiscard]] AppTheme light() const { return AppTheme::fromAccent(accent(), Brightness::light, colorblind); }
  [[nodiscard]] AppTheme dark() const { return AppTheme::fromAccent(accent(), Brightness::dark, colorblind); }

  friend bool operator==(const ThemeChoice&, const ThemeChoice&) = default;
};

class ThemePreferenceStore {
 public:
  ThemePreferenceStore(const QString& folder, std::shared_ptr<AtomicFileWriter> writer);
  // None for a missing, empty or malformed file, or a "theme" that is no text.
  [[nodiscard]] QFuture<std::optional<ThemeChoice>> load() const;
  // Never fails.
  [[nodiscard]] QFuture<void> save(const ThemeChoice& choice) const;

 private:
  PreferenceFile file_;
};

// The choice to start with: the file's, else the document's old setting
// (then written into the file), else the default. Never fails.
[[nodiscard]] QFuture<ThemeChoice> loadLaunchTheme(const ThemePreferenceStore& store, AppDatabase* db);

// The same in two steps, so that the first frame need not wait for the
// document, whose worker checks the whole file before it reads a setting:
// `choice` is the file's, else the default; only when the file holds none
// does `fromDocument` read the old setting (and write it into the file),
// giving none when there is none. Both never fail; the second finishes on
// the application's thread.
struct LaunchTheme {
  ThemeChoice choice;
  QFuture<std::optional<ThemeChoice>> fromDocument = QtFuture::makeReadyFuture(std::optional<ThemeChoice>());
};
[[nodiscard]] QFuture<LaunchTheme> loadLaunchThemeInSteps(const ThemePreferenceStore& store, AppDatabase* db);

// Without a seed it starts at the default and takes the stored choice when
// it arrives, unless the user changed it first. With a seed and a late
// choice it starts at the seed and takes the late one the same way. It does
// not follow the document. The setters change the state at once and queue a
// write whose outcome is not reported.
class ThemeController final : public LoadOnceController<ThemeChoice, std::optional<ThemeChoice>> {
 public:
  explicit ThemeController(std::optional<ThemeChoice> seed = std::nullopt,
                           std::optional<QFuture<std::optional<ThemeChoice>>> late = std::nullopt)
      : seed_(std::move(seed)), late_(std::move(late)) {}
  ThemeChoice build(Ref& ref) override;

  void setMode(ThemeMode mode);
  void setPreset(const QString& presetId);
  void setCustomAccent(const QColor& accent);
  void setColorblind(bool on);
  [[nodiscard]] QFuture<void> lastWrite() const { return lastWrite_; }

 private:
  void loaded(const std::optional<ThemeChoice>& stored) override;
  void change(const ThemeChoice::Changes& changes);

  std::optional<ThemeChoice> seed_;
  std::optional<QFuture<std::optional<ThemeChoice>>> late_;
  QFuture<void> lastWrite_ = QtFuture::makeReadyFuture();
};

extern const ComputedProvider<std::shared_ptr<const ThemePreferenceStore>> themePreferenceStoreProvider;
extern const ControllerProvider<ThemeController> themeControllerProvider;

}  // namespace pv
