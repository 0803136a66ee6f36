#include "app/preferences/launch_preferences.h"

#include <QCoreApplication>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "app/state/process_state.h"

namespace pv {

QFuture<LaunchPreferences> loadLaunchPreferences(const QString& folder, std::shared_ptr<AtomicFileWriter> writer,
                                                 RegionChannel* channel) {
  auto launch = std::make_shared<LaunchPreferences>();
  const QString platform = platformLocaleName();
  const NumberFormatPreferenceStore formats = numberFormatPreferenceStore(folder, writer);
  QObject* const app = QCoreApplication::instance();
  // Each step reads a file on the pool or asks the host: every one is
  // taken on from the application's thread.
  QFuture<LanguageChoice> language = thenOn(app, loadLaunchDateFormat(dateFormatPreferenceStore(folder, writer)),
                                            [launch, folder, writer](DateFormatChoice choice) {
                                              launch->dateFormat = choice;
                                              return loadLaunchLanguage(languagePreferenceStore(folder, writer));
                                            });
  QFuture<std::optional<Locale>> region = thenOn(app, language, [launch, channel, platform](LanguageChoice choice) {
    launch->language = choice;
    return recoverOn(readSystemRegion(channel, platform),
                     [] { return regionFromPlatformDispatcher(); });
  });
  QFuture<NumberFormatChoice> numberFormat = thenOn(app, region, [launch, formats](const std::optional<Locale>& read) {
    launch->region = read.has_value() ? read : regionFromPlatformDispatcher();
    return loadLaunchNumberFormat(formats);
  });
  QFuture<NumberFormatNoticeState> notice =
      thenOn(app, numberFormat, [launch, folder, writer, formats](NumberFormatChoice choice) {
        launch->numberFormat = choice;
        return loadLaunchNumberFormatNotice(folder, numberFormatNoticeStore(folder, writer), formats);
      });
  QFuture<std::optional<Locale>> numberRegion =
      thenOn(app, notice, [launch, channel, platform](NumberFormatNoticeState state) {
        launch->notice = state;
        return readSystemNumberRegion(channel, platform);
      });
  QFuture<LaunchPreferences> done = thenOn(app, numberRegion, [launch](const std::optional<Locale>& read) {
    launch->numberRegionRead = read.has_value();
    launch->numberRegion = read.has_value() ? read : regionFromPlatformDispatcher();
    return *launch;
  });
  // Whatever failed, what was read so far.
  return recoverOn(std::move(done), [launch] { return *launch; });
}

std::vector<Override> launchPreferenceOverrides(const LaunchPreferences& launch,
                                                std::shared_ptr<AtomicFileWriter> writer) {
  return {
      Override::of(dateFormatControllerProvider, seededDateFormatController(launch.dateFormat)),
      Override::of(languageControllerProvider, seededLanguageController(launch.language)),
      Override::of(regionLocaleProvider, fixedRegionLocale(launch.region)),
      Override::of(numberFormatControllerProvider, seededNumberFormatController(launch.numberFormat)),
      Override::of(numberRegionLocaleProvider, fixedNumberRegionLocale(launch.numberRegion)),
      Override::of(numberRegionReadProvider, fixedNumberRegionRead(launch.numberRegionRead)),
      // The writer the launch read used carries on as the process's one.
      Override::of(processStateProvider,
                   ComputedProvider<std::shared_ptr<ProcessState>>(
                       QStringLiteral("processStateProvider"),
                       [writer](Ref&) { return std::make_shared<ProcessState>(writer); })),
  };
}

}  // namespace pv
