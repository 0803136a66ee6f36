#include "app/preferences/number_format_preference.h"

#include <QDir>
#include <QFile>

#include <array>
#include <atomic>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/preferences/date_format_preference.h"

namespace pv {
namespace {

struct ChoiceRow {
  NumberFormatChoice choice;
  const char* code;
  const char* decimal;
  const char* group;  // UTF-8
};

constexpr std::array<ChoiceRow, 5> kChoices{{
    {NumberFormatChoice::automatic, "auto", ".", ","},
    {NumberFormatChoice::commaPoint, "cp", ".", ","},
    {NumberFormatChoice::pointComma, "pc", ",", "."},
    {NumberFormatChoice::spaceComma, "sc", ",", "\xc2\xa0"},
    {NumberFormatChoice::apostrophePoint, "ap", ".", "'"},
}};

bool listed(const QString& code, std::initializer_list<const char*> codes) {
  for (const char* one : codes) {
    if (code == QLatin1String(one)) return true;
  }
  return false;
}

std::optional<NumberFormatChoice> choiceOfKey(const QString& key) {
  if (listed(key, {"yo_BJ", "es_BR", "so_DJ", "qu_EC", "ce_RU", "ee_TG", "yi_UA", "st_ZA", "zu_ZA"})) {
    return NumberFormatChoice::commaPoint;
  }
  if (listed(key, {"ln_AO", "nl_BQ", "ln_CD", "lu_CD", "sw_CD", "ln_CG", "nl_CW", "ca_FR", "es_PH", "es_PY", "nl_SX",
                   "ku_SY", "sr_XK"})) {
    return NumberFormatChoice::pointComma;
  }
  if (listed(key, {"fr_BE", "fr_BI", "fr_CA", "fr_CF", "pt_CH", "rm_CH", "ksh_DE", "fr_DZ", "kab_DZ", "oc_ES",
                   "ff_GH", "ff_GM", "fr_GQ", "pt_GQ", "fr_HT", "fr_KM", "ff_LR", "pt_LU", "tzm_MA", "ru_MD",
                   "fr_MG", "sq_MK", "fr_ML", "pt_MO", "ff_MR", "fr_MR", "ff_NE", "fr_NE", "ff_NG", "fr_RW",
                   "ff_SL", "ff_SN", "fr_SN", "fr_SY", "fr_TD", "fr_TN", "fr_VU"})) {
    return NumberFormatChoice::spaceComma;
  }
  if (listed(key, {"tn_BW", "gsw_FR", "tn_ZA"})) return NumberFormatChoice::apostrophePoint;
  return std::nullopt;
}

NumberFormatChoice choiceOfRegion(const QString& region) {
  if (listed(region, {"AD", "AR", "AT", "AW", "AZ", "BA", "BE", "BI", "BN", "BO", "BR", "CF", "CL", "CO", "CY",
                      "DE", "DK", "DZ", "EC", "ES", "FO", "GL", "GQ", "GR", "HR", "ID", "IS", "IT", "LA", "LU",
                      "LY", "MA", "MD", "ME", "MK", "NL", "RO", "RS", "RW", "SI", "SM", "SN", "SR", "TN", "TR",
                      "UY", "VA", "VE", "VN"})) {
    return NumberFormatChoice::pointComma;
  }
  if (listed(region, {"AL", "AM", "AO", "AX", "BF", "BG", "BJ", "BL", "BV", "BY", "CD", "CG", "CI", "CM", "CR",
                      "CV", "CZ", "DJ", "EE", "FI", "FR", "GA", "GE", "GF", "GN", "GP", "GW", "HU", "KG", "KZ",
                      "LT", "LV", "MC", "MF", "MQ", "MU", "MZ", "NA", "NC", "NO", "PF", "PL", "PM", "PT", "RE",
                      "RU", "SC", "SE", "SJ", "SK", "ST", "TF", "TG", "TJ", "TL", "TM", "UA", "UZ", "WF", "XK",
                      "YT", "ZA"})) {
    return NumberFormatChoice::spaceComma;
  }
  if (listed(region, {"CH", "LI"})) return NumberFormatChoice::apostrophePoint;
  return NumberFormatChoice::commaPoint;
}

QFuture<bool> ready(bool value) { return QtFuture::makeReadyFuture(value); }

// The launch's notice state, and whether it was read from its file.
struct NoticeDecision {
  NumberFormatNoticeState state = NumberFormatNoticeState::done;
  bool stored = false;
};

}  // namespace

QString sample(const NumberMarks& marks) { return groupedInt(1234, marks) + marks.decimal + QStringLiteral("56"); }

QString toString(const NumberMarks& marks) {
  return QStringLiteral("NumberMarks(decimal: \"") + marks.decimal + QStringLiteral("\", group: \"") + marks.group +
         QStringLiteral("\")");
}

QString storedCode(NumberFormatChoice choice) {
  return QString::fromLatin1(kChoices[static_cast<std::size_t>(choice)].code);
}

std::optional<NumberFormatChoice> decodeNumberFormatChoice(const QString& code) {
  for (const ChoiceRow& row : kChoices) {
    if (code == QLatin1String(row.code)) return row.choice;
  }
  return std::nullopt;
}

QString storedCode(NumberFormatNoticeState state) {
  return state == NumberFormatNoticeState::pending ? QStringLiteral("pending") : QStringLiteral("done");
}

std::optional<NumberFormatNoticeState> decodeNumberFormatNoticeState(const QString& code) {
  if (code == QStringLiteral("pending")) return NumberFormatNoticeState::pending;
  if (code == QStringLiteral("done")) return NumberFormatNoticeState::done;
  return std::nullopt;
}

NumberMarks marksOf(NumberFormatChoice choice) {
  const ChoiceRow& row = kChoices[static_cast<std::size_t>(choice)];
  return {QString::fromLatin1(row.decimal), QString::fromUtf8(row.group)};
}

NumberFormatChoice numberFormatForRegion(const std::optional<Locale>& region) {
  const QString code = region.has_value() ? region->countryCode() : QString();
  if (code.isEmpty()) return NumberFormatChoice::commaPoint;
  if (const auto byKey = choiceOfKey(region->languageCode() + u'_' + code)) return *byKey;
  return choiceOfRegion(code);
}

NumberMarks numberMarksForRegion(const std::optional<Locale>& region) {
  return marksOf(numberFormatForRegion(region));
}

std::optional<NumberFormatNoticeContent> numberFormatNoticeContent(const NumberMarks& marks) {
  if (marks == NumberMarks{}) return std::nullopt;
  NumberFormatNoticeContent content{sample(NumberMarks{}), sample(marks), {}, {}, {}};
  if (marks.decimal == QStringLiteral(",")) {
    content.commaThousand = QStringLiteral("1,000");
    content.pointThousand = QStringLiteral("1.000");
    content.plainThousand = QStringLiteral("1000");
  }
  return content;
}

NumberFormatPreferenceStore numberFormatPreferenceStore(const QString& folder,
                                                        std::shared_ptr<AtomicFileWriter> writer) {
  return {PreferenceFile(folder, QString::fromLatin1(kNumberFormatFile), QString::fromLatin1(kNumberFormatMember),
                         std::move(writer)),
          &decodeNumberFormatChoice, &storedCode};
}

NumberFormatNoticeStore numberFormatNoticeStore(const QString& folder, std::shared_ptr<AtomicFileWriter> writer) {
  return {PreferenceFile(folder, QString::fromLatin1(kNumberFormatNoticeFile),
                         QString::fromLatin1(kNumberFormatNoticeMember), std::move(writer)),
          &decodeNumberFormatNoticeState, &storedCode};
}

QFuture<NumberFormatChoice> loadLaunchNumberFormat(const NumberFormatPreferenceStore& store) {
  return loadLaunchChoice(store, NumberFormatChoice::automatic);
}

QFuture<NumberFormatNoticeState> loadLaunchNumberFormatNotice(const QString& folder,
                                                              const NumberFormatNoticeStore& notices,
                                                              const NumberFormatPreferenceStore& formats) {
  // The reads run in one pool task; only the write is waited for after it.
  const QFuture<NoticeDecision> decided = notices.file().loadAs<NoticeDecision>(
      [folder, notices, formats](const std::optional<QString>& code) -> NoticeDecision {
        if (const std::optional<NumberFormatNoticeState> stored = notices.decoded(code)) return {*stored, true};
        const QDir dir(folder);
        const bool existing = QFile::exists(dir.filePath(QStringLiteral("pennyvane.db"))) ||
                              QFile::exists(dir.filePath(QStringLiteral("last_active_document.json")));
        const bool saved = formats.decoded(formats.file().read()).has_value();
        return {existing && !saved ? NumberFormatNoticeState::pending : NumberFormatNoticeState::done, false};
      });
  return continueOn(decided, [notices](const QFuture<NoticeDecision>& ended) -> QFuture<NumberFormatNoticeState> {
    if (!holdsValue(ended)) return QtFuture::makeReadyFuture(NumberFormatNoticeState::done);
    const NumberFormatNoticeState state = ended.result().state;
    if (ended.result().stored) return QtFuture::makeReadyFuture(state);
    // The save never fails.
    return continueOn(notices.save(state), [state](const QFuture<void>&) { return state; });
  });
}

const ComputedProvider<std::shared_ptr<const NumberFormatPreferenceStore>> numberFormatPreferenceStoreProvider(
    QStringLiteral("numberFormatPreferenceStoreProvider"), [](Ref& ref) {
      return std::make_shared<const NumberFormatPreferenceStore>(
          numberFormatPreferenceStore(ref.watch(preferenceFolderProvider), ref.watch(atomicFileWriterProvider)));
    });

const ComputedProvider<std::shared_ptr<const NumberFormatNoticeStore>> numberFormatNoticeStoreProvider(
    QStringLiteral("numberFormatNoticeStoreProvider"), [](Ref& ref) {
      return std::make_shared<const NumberFormatNoticeStore>(
          numberFormatNoticeStore(ref.watch(preferenceFolderProvider), ref.watch(atomicFileWriterProvider)));
    });

ControllerProvider<NumberFormatController> seededNumberFormatController(NumberFormatChoice seed) {
  return {QStringLiteral("numberFormatControllerProvider"),
          [seed] { return std::make_unique<NumberFormatController>(numberFormatPreferenceStoreProvider, seed); }};
}

const ControllerProvider<NumberFormatController> numberFormatControllerProvider(
    QStringLiteral("numberFormatControllerProvider"),
    [] { return std::make_unique<NumberFormatController>(numberFormatPreferenceStoreProvider, std::nullopt); });

const ComputedProvider<std::optional<Locale>> numberRegionLocaleProvider(
    QStringLiteral("numberRegionLocaleProvider"), [](Ref& ref) { return ref.watch(regionLocaleProvider); });

ComputedProvider<std::optional<Locale>> fixedNumberRegionLocale(std::optional<Locale> region) {
  return {QStringLiteral("numberRegionLocaleProvider"), [region](Ref&) { return region; }};
}

const ComputedProvider<NumberMarks> numberMarksProvider(QStringLiteral("numberMarksProvider"), [](Ref& ref) {
  const NumberFormatChoice choice = ref.watch(numberFormatControllerProvider);
  if (choice != NumberFormatChoice::automatic) return marksOf(choice);
  return numberMarksForRegion(ref.watch(numberRegionLocaleProvider));
});

const ComputedProvider<NumberMarks> readFileMarksProvider(QStringLiteral("readFileMarksProvider"),
                                                          [](Ref& ref) { return ref.watch(numberMarksProvider); });

const ComputedProvider<bool> numberRegionReadProvider(QStringLiteral("numberRegionReadProvider"),
                                                      [](Ref&) { return true; });

ComputedProvider<bool> fixedNumberRegionRead(bool read) {
  return {QStringLiteral("numberRegionReadProvider"), [read](Ref&) { return read; }};
}

const SettableProvider<bool> numberFormatNoticeDismissedProvider(QStringLiteral("numberFormatNoticeDismissedProvider"),
                                                                 false);
const SettableProvider<bool> numberFormatNoticeOpenProvider(QStringLiteral("numberFormatNoticeOpenProvider"), false);

const SettableProvider<std::optional<QFuture<void>>> launchDocumentSettledProvider(
    QStringLiteral("launchDocumentSettledProvider"), std::nullopt);
const SettableProvider<std::optional<QFuture<void>>> launchFileSettledProvider(
    QStringLiteral("launchFileSettledProvider"), std::nullopt);

const FutureProvider<bool> numberFormatNoticeDueProvider(
    QStringLiteral("numberFormatNoticeDueProvider"), [](Ref& ref) -> std::optional<QFuture<bool>> {
      if (ref.watch(numberFormatNoticeDismissedProvider)) return ready(false);
      if (ref.watch(documentManagerProvider).closed) return ready(false);
      const QFuture<void> document = ref.watch(launchDocumentSettledProvider).value_or(QtFuture::makeReadyFuture());
      const QFuture<void> file = ref.watch(launchFileSettledProvider).value_or(QtFuture::makeReadyFuture());
      const bool automatic = ref.watch(numberFormatControllerProvider) == NumberFormatChoice::automatic;
      const NumberMarks marks = ref.watch(numberMarksProvider);
      const std::optional<Locale> region = ref.watch(numberRegionLocaleProvider);
      const bool regionRead = ref.watch(numberRegionReadProvider) && region.has_value() &&
                              !region->countryCode().isEmpty();
      const std::shared_ptr<const NumberFormatNoticeStore> notices = ref.read(numberFormatNoticeStoreProvider);
      // Cleared when the value is made again or goes: a decision after that
      // is dropped and nothing is written.
      auto current = std::make_shared<std::atomic<bool>>(true);
      ref.onDispose([current] { current->store(false); });

      // A launch signal that failed or was dropped counts as settled.
      const QFuture<void> settled =
          continueOn(document, [file](const QFuture<void>&) { return continueOn(file, [](const QFuture<void>&) {}); });
      const QFuture<std::optional<NumberFormatNoticeState>> state =
          continueOn(settled, [current, notices](const QFuture<void>&) {
            if (!current->load()) return QtFuture::makeReadyFuture(std::optional<NumberFormatNoticeState>());
            return notices->load();
          });
      return continueOn(state, [current, notices, automatic, marks, regionRead](
                                   const QFuture<std::optional<NumberFormatNoticeState>>& read) {
        if (!current->load() || !holdsValue(read) || read.result() != NumberFormatNoticeState::pending) {
          return ready(false);
        }
        if (!regionRead && automatic) return ready(false);
        if (numberFormatNoticeContent(marks).has_value()) return ready(true);
        return continueOn(notices->save(NumberFormatNoticeState::done), [](const QFuture<void>&) { return false; });
      });
    });

}  // namespace pv
