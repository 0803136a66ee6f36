#include "app/preferences/launch_preferences.h"

#include "app/state/process_state.h"

namespace pv {

QFuture<LaunchPreferences> loadLaunchPreferences(const QString& folder, std::shared_ptr<AtomicFileWriter> writer,
                                                 RegionChannel* channel) {
  auto launch = std::make_shared<LaunchPreferences>();
  const QString platform = platformLocaleName();
  const NumberFormatPreferenceStore formats = numberFormatPreferenceStore(folder, writer);
  return loadLaunchDateFormat(dateFormatPreferenceStore(folder, writer))
      .then([launch, folder, writer](DateFormatChoice choice) {
        launch->dateFormat = choice;
        return loadLaunchLanguage(languagePreferenceStore(folder, writer));
      })
      .unwrap()
      .then([launch, channel, platform](LanguageChoice choice) {
        launch->language = choice;
        return readSystemRegion(channel, platform).onFailed([] { return regionFromPlatformDispatcher(); });
      })
      .unwrap()
      .then([launch, formats](const std::optional<Locale>& region) {
        launch->region = region.has_value() ? region : regionFromPlatformDispatcher();
        return loadLaunchNumberFormat(formats);
      })
      .unwrap()
      .then([launch, folder, writer, formats](NumberFormatChoice choice) {
        launch->numberFormat = choice;
        return loadLaunchNumberFormatNotice(folder, numberFormatNoticeStore(folder, writer), formats);
      })
      .unwrap()
      .then([launch, channel, platform](NumberFormatNoticeState notice) {
        launch->notice = notice;
        return readSystemNumberRegion(channel, platform);
      })
      .unwrap()
      .then([launch](const std::optional<Locale>& numberRegion) {
        launch->numberRegionRead = numberRegion.has_value();
        launch->numberRegion = numberRegion.has_value() ? numberRegion : regionFromPlatformDispatcher();
        return *launch;
      })
      .onFailed([launch] { return *launch; });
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
