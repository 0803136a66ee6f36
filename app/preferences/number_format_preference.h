// The decimal and group marks of amounts: a machine-wide choice in
// "number_format.json", automatic following the system region; and the
// one-time notice for installations from before the marks followed the
// region, decided at start-up and kept in "number_format_notice.json". The
// launch number format finishes on the thread pool, the launch notice on the
// application's thread, from its event loop.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

#include "core/money.h"
#include "app/state/future_value.h"
#include "app/preferences/preference_file.h"
#include "app/preferences/system_region.h"

namespace pv {

enum class NumberFormatChoice { automatic, commaPoint, pointComma, spaceComma, apostrophePoint };
enum class NumberFormatNoticeState { pending, done };

inline constexpr const char* kNumberFormatFile = "number_format.json";
inline constexpr const char* kNumberFormatMember = "numberFormat";
inline constexpr const char* kNumberFormatNoticeFile = "number_format_notice.json";
inline constexpr const char* kNumberFormatNoticeMember = "state";

// 1234 grouped, the decimal mark, then 56: "1,234.56" for the default marks.
[[nodiscard]] QString sample(const NumberMarks& marks);
// NumberMarks(decimal: ".", group: ",")
[[nodiscard]] QString toString(const NumberMarks& marks);

// "auto", "cp", "pc", "sc", "ap".
[[nodiscard]] QString storedCode(NumberFormatChoice choice);
[[nodiscard]] std::optional<NumberFormatChoice> decodeNumberFormatChoice(const QString& code);
// "pending", "done".
[[nodiscard]] QString storedCode(NumberFormatNoticeState state);
[[nodiscard]] std::optional<NumberFormatNoticeState> decodeNumberFormatNoticeState(const QString& code);
// The marks of a choice other than automatic (automatic gives the default).
[[nodiscard]] NumberMarks marksOf(NumberFormatChoice choice);

// Never automatic: comma and point without a region.
[[nodiscard]] NumberFormatChoice numberFormatForRegion(const std::optional<Locale>& region);
[[nodiscard]] NumberMarks numberMarksForRegion(const std::optional<Locale>& region);

// What the notice shows: the old and new samples, and the three examples
// when a comma now marks the decimals.
struct NumberFormatNoticeContent {
  QString oldSample;
  QString newSample;
  std::optional<QString> commaThousand;
  std::optional<QString> pointThousand;
  std::optional<QString> plainThousand;
  friend bool operator==(const NumberFormatNoticeContent&, const NumberFormatNoticeContent&) = default;
};
// None for the default marks.
[[nodiscard]] std::optional<NumberFormatNoticeContent> numberFormatNoticeContent(const NumberMarks& marks);

using NumberFormatPreferenceStore = ChoiceFileStore<NumberFormatChoice>;
using NumberFormatNoticeStore = ChoiceFileStore<NumberFormatNoticeState>;
using NumberFormatController = ChoiceController<NumberFormatChoice>;

[[nodiscard]] NumberFormatPreferenceStore numberFormatPreferenceStore(const QString& folder,
                                                                      std::shared_ptr<AtomicFileWriter> writer);
[[nodiscard]] NumberFormatNoticeStore numberFormatNoticeStore(const QString& folder,
                                                              std::shared_ptr<AtomicFileWriter> writer);
// The stored choice, automatic when none; never fails.
[[nodiscard]] QFuture<NumberFormatChoice> loadLaunchNumberFormat(const NumberFormatPreferenceStore& store);
// The stored notice state; without one, pending for an existing installation
// (the folder holds "pennyvane.db" or "last_active_document.json") with no
// saved number format, else done, written before it is given. Any failure
// gives done.
[[nodiscard]] QFuture<NumberFormatNoticeState> loadLaunchNumberFormatNotice(
    const QString& folder, const NumberFormatNoticeStore& notices, const NumberFormatPreferenceStore& formats);

extern const ComputedProvider<std::shared_ptr<const NumberFormatPreferenceStore>> numberFormatPreferenceStoreProvider;
extern const ComputedProvider<std::shared_ptr<const NumberFormatNoticeStore>> numberFormatNoticeStoreProvider;
extern const ControllerProvider<NumberFormatController> numberFormatControllerProvider;
[[nodiscard]] ControllerProvider<NumberFormatController> seededNumberFormatController(NumberFormatChoice seed);
// The system region for numbers: follows regionLocaleProvider until start-up
// fixes it.
extern const ComputedProvider<std::optional<Locale>> numberRegionLocaleProvider;
[[nodiscard]] ComputedProvider<std::optional<Locale>> fixedNumberRegionLocale(std::optional<Locale> region);
extern const ComputedProvider<NumberMarks> numberMarksProvider;
// The marks of exported, printed and copied lists: those in force.
extern const ComputedProvider<NumberMarks> readFileMarksProvider;
// Whether the system region could be read at start-up: yes until fixed.
extern const ComputedProvider<bool> numberRegionReadProvider;
[[nodiscard]] ComputedProvider<bool> fixedNumberRegionRead(bool read);
extern const SettableProvider<bool> numberFormatNoticeDismissedProvider;
extern const SettableProvider<bool> numberFormatNoticeOpenProvider;

// The document manager's settling of the launch document and of a file
// handed over at launch: a signal while that work runs, none at first.
extern const SettableProvider<std::optional<QFuture<void>>> launchDocumentSettledProvider;
extern const SettableProvider<std::optional<QFuture<void>>> launchFileSettledProvider;

// Whether the notice should show now; a pending notice found unnecessary
// (the marks in force are the default ones) is stored as done.
extern const FutureProvider<bool> numberFormatNoticeDueProvider;

}  // namespace pv
