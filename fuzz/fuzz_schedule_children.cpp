// The `children` text of a schedule: readScheduleChildren never throws and
// gives either the lines and tags or a malformed outcome; what it reads writes
// back to a text that reads as the same value, and writing is stable.
// The whole input text is the stored value; flag 1 reads it as NULL instead.
#include <QString>
#include <algorithm>
#include <cstdint>

#include "database/schema/schedule_children.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

// "u" is read but never written, so a written value drops it.
pv::ScheduleChildren withoutU(pv::ScheduleChildren children) {
  for (auto& line : children.lines) line.u.reset();
  return children;
}

// Null and empty lists, and null and empty formulas, read alike: the
// comparable form of a wire value.
pv::WireChildren normalised(pv::WireChildren children) {
  if (children.s) {
    for (pv::WireLine& line : *children.s) {
      if (line.f && line.f->isEmpty()) line.f.reset();
      if (line.g && line.g->isEmpty()) line.g.reset();
    }
  }
  if (children.s && children.s->empty()) children.s.reset();
  if (children.t && children.t->empty()) children.t.reset();
  return children;
}

// The wire form: decoding never throws and is deterministic, reads every
// text the strict reader reads (with the same amounts and uids), and what it
// reads encodes to a text that decodes to the same value and encodes to
// itself; a rewrite that maps every uid to itself changes nothing.
void checkWireForm(const std::optional<QString>& stored, const pv::ScheduleChildrenRead& strict, const QString& text) {
  const std::optional<pv::WireChildren> decoded = pv::decodeScheduleChildren(stored);
  check(decoded == pv::decodeScheduleChildren(stored), "decoding is not deterministic", text);
  if (!stored || stored->isEmpty()) {
    check(decoded.has_value() && !decoded->s && !decoded->t, "NULL or empty text is not an empty wire value", text);
  }
  if (const auto* children = std::get_if<pv::ScheduleChildren>(&strict)) {
    check(decoded.has_value(), "the strict reader reads what decoding refuses", text);
    const std::vector<pv::WireLine> lines = decoded->s.value_or(std::vector<pv::WireLine>{});
    check(lines.size() == children->lines.size(), "the wire form has other lines", text);
    for (std::size_t i = 0; i < lines.size() && i < children->lines.size(); ++i) {
      check(lines[i].amount() == children->lines[i].amount, "a line's amount reads otherwise", text);
      check(lines[i].k == children->lines[i].categoryUid && lines[i].x == children->lines[i].transferAccountUid,
            "a line names other rows", text);
    }
    check(decoded->t.value_or(std::vector<QString>{}) == children->tagUids, "the wire form has other tags", text);
  }
  if (!decoded) return;
  const std::optional<QString> encoded = pv::encodeScheduleChildren(*decoded);
  check(encoded.has_value() == !decoded->empty(), "an encoded NULL does not match emptiness", text);
  const std::optional<pv::WireChildren> back = pv::decodeScheduleChildren(encoded);
  check(back.has_value(), "an encoded value does not decode", encoded.value_or(QString()));
  check(normalised(*back) == normalised(*decoded), "an encoded value decodes as another value",
        encoded.value_or(QString()));
  check(pv::encodeScheduleChildren(*back) == encoded, "encoding changes on a second round",
        encoded.value_or(QString()));
  const auto same = [](const QString& uid) { return uid; };
  check(!pv::rewriteScheduleChildren(*decoded, {.category = same, .account = same, .tag = same}).has_value(),
        "a rewrite to the same uids changed something", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const std::optional<QString> stored = in.flag(1) ? std::nullopt : std::optional<QString>(in.text);
    const pv::ScheduleChildrenRead read = pv::readScheduleChildren(stored);
    const pv::ScheduleChildrenRead again = pv::readScheduleChildren(stored);
    checkWireForm(stored, read, in.text);
    check(read.index() == again.index(), "reading is not deterministic", in.text);
    if (!stored || stored->isEmpty()) {
      check(std::holds_alternative<pv::ScheduleChildren>(read) && std::get<pv::ScheduleChildren>(read).empty(),
            "NULL or empty text is not 'no lines, no tags'", in.text);
    }
    const auto* children = std::get_if<pv::ScheduleChildren>(&read);
    if (children == nullptr) {
      check(!std::get<pv::MalformedScheduleChildren>(read).reason.isEmpty(), "a malformed value without a reason",
            in.text);
      return;
    }
    check(*children == std::get<pv::ScheduleChildren>(again), "reading is not deterministic", in.text);
    const std::optional<QString> written = pv::writeScheduleChildren(*children);
    check(written.has_value() == !children->empty(), "written NULL does not match emptiness", in.text);
    check(written == pv::writeScheduleChildren(*children), "writing is not deterministic", in.text);
    const pv::ScheduleChildrenRead back = pv::readScheduleChildren(written);
    const auto* backChildren = std::get_if<pv::ScheduleChildren>(&back);
    check(backChildren != nullptr, "a written value does not read back", written.value_or(QString()));
    pv::ScheduleChildren expected = withoutU(*children);
    std::sort(expected.tagUids.begin(), expected.tagUids.end());
    pv::ScheduleChildren got = *backChildren;
    std::sort(got.tagUids.begin(), got.tagUids.end());
    check(got == expected, "a written value reads back as another value", written.value_or(QString()));
    check(pv::writeScheduleChildren(*backChildren) == written, "writing changes on a second round",
          written.value_or(QString()));
  });
  return 0;
}
