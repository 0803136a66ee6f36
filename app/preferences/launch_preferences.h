// The machine-wide display preferences start-up reads before it makes the
// state container, in this order: the date format, the language, the system
// region for dates, the number format, the number-format notice decision,
// the system region for numbers and whether that region could be read.
// Its futures finish on the application's thread, from its event loop.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/language_preference.h"
#include "app/preferences/number_format_preference.h"

namespace pv {

struct LaunchPreferences {
  DateFormatChoice dateFormat = DateFormatChoice::automatic;
  LanguageChoice language = LanguageChoice::automatic;
  std::optional<Locale> region;
  NumberFormatChoice numberFormat = NumberFormatChoice::automatic;
  NumberFormatNoticeState notice = NumberFormatNoticeState::done;
  std::optional<Locale> numberRegion;
  bool numberRegionRead = false;
};

// Never fails. `channel` (none without a host) must outlive the future.
[[nodiscard]] QFuture<LaunchPreferences> loadLaunchPreferences(const QString& folder,
                                                               std::shared_ptr<AtomicFileWriter> writer,
                                                               RegionChannel* channel);
// The state container's seeds, the writer of the launch included, so that
// later writes queue behind the launch's.
[[nodiscard]] std::vector<Override> launchPreferenceOverrides(const LaunchPreferences& launch,
                                                              std::shared_ptr<AtomicFileWriter> writer);

}  // namespace pv
