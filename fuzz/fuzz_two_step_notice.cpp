// The two-step reset notice document and the cancel answer: any bytes as
// the JSON text of a document's fields, read through the store's value
// decoder, and as the body of a cancel answer. Nothing throws; a notice
// exists only for one of the four states; a waiting notice has its
// notBefore; the shown key and the words are made for every notice; an
// answer other than 200 never reads its body. The whole input is the text;
// fuzz_support.h's header bytes are not used, but the first byte also picks
// the answer's status.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

#include "cloud/auth/two_step_reset_cancel.h"
#include "cloud/auth/two_step_reset_notice.h"
#include "cloud/store/firestore_values.h"
#include "core/date_format.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;
using Outcome = pv::TwoStepResetCancelOutcome;
using State = pv::TwoStepResetNoticeState;

constexpr int kStatuses[] = {200, 200, 200, 200, 401, 429, 500, 404};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    const pv::OrderedJson json = pv::parseOrderedJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    const std::optional<pv::TwoStepResetNotice> notice =
        pv::decodeTwoStepResetNotice(std::optional<pv::FirestoreFields>(pv::decodeFields(json)));
    if (notice.has_value()) {
      const pv::FirestoreFields fields = pv::decodeFields(json);
      const pv::FirestoreValue* state = fields.find(QStringLiteral("state"));
      check(state != nullptr && state->as<QString>() != nullptr, "a notice without a state text", shown);
      check(notice->state != State::waiting || notice->notBefore.has_value(), "waiting without notBefore", shown);
      check(notice->shownKey().startsWith(pv::twoStepResetNoticeStateName(notice->state) + QLatin1Char('|')),
            "a shown key without the state", shown);
      for (const pv::DateOrder order : {pv::DateOrder::dayFirst, pv::DateOrder::monthFirst, pv::DateOrder::yearFirst}) {
        const pv::TwoStepResetNoticeWords words = pv::twoStepResetNoticeWords(*notice, pv::LoftdeskDateFormat(order));
        check(!words.body.isEmpty(), "a notice without words", shown);
        check(words.cancelOffered == (notice->state == State::requested || notice->state == State::waiting),
              "cancel offered for a settled notice", shown);
      }
    }

    const int status = bytes.isEmpty() ? 200 : kStatuses[static_cast<std::uint8_t>(bytes[0]) % 8];
    const Outcome outcome = pv::twoStepResetCancelOutcomeOf(status, bytes);
    if (status == 401) check(outcome == Outcome::signInRequired, "401 is not a sign-in", shown);
    if (status == 429) check(outcome == Outcome::tooManyTries, "429 is not too many tries", shown);
    if (status >= 500) check(outcome == Outcome::failed, "a server error that is not a failure", shown);
    check(outcome != Outcome::network, "an answer read as no answer", shown);
  });
  return 0;
}
