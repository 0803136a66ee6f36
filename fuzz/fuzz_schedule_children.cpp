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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const std::optional<QString> stored = in.flag(1) ? std::nullopt : std::optional<QString>(in.text);
    const pv::ScheduleChildrenRead read = pv::readScheduleChildren(stored);
    const pv::ScheduleChildrenRead again = pv::readScheduleChildren(stored);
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
