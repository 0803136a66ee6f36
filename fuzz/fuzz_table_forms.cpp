// The table layer's forms: a result row of an in-memory database mapped to a
// record of the sample table kind_samples (every column kind, nullable and
// not), then the record's JSON and text forms.
// Mapping a bad value must throw RowMappingError and nothing else; a mapped
// record's JSON must be valid, keep the column order and write decimals as
// JSON numbers of their exact digits; both forms and the mapping are
// deterministic.
// The marks and places bytes are not used; flags 1 and 2 pick the zone of
// the document's computer (UTC, Asia/Karachi, America/New_York,
// Pacific/Kiritimati). Then one value per column, in column order, each a tag
// byte and its bytes (see readValue); columns past the input's end get a
// value that maps.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/integrity.h"
#include "database/schema/record_json.h"
#include "database/tables/kind_samples_table.h"
#include "database/testing/test_database.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::ColumnKind;
using pv::Decimal;
using pv::SqlValue;
using pv::fuzz::check;

struct Bound {
  SqlValue value;
  bool asText = false;  // bound as a blob and cast to text: bytes that need not be UTF-8
};

class Bytes {
 public:
  explicit Bytes(const QByteArray& bytes) : bytes_(bytes) {}
  [[nodiscard]] bool atEnd() const { return at_ >= bytes_.size(); }
  std::uint8_t next() { return atEnd() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
  std::uint64_t word(int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) v |= static_cast<std::uint64_t>(next()) << (8 * i);
    return v;
  }
  QByteArray run() {
    const int length = next() % 65;
    QByteArray out;
    for (int i = 0; i < length && !atEnd(); ++i) out += static_cast<char>(next());
    return out;
  }

 private:
  const QByteArray& bytes_;
  qsizetype at_ = 0;
};

// A value that maps for a column of this kind.
SqlValue validValue(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::text: return QStringLiteral("X");
    case ColumnKind::decimal: return QStringLiteral("1.5");
    case ColumnKind::calendarDay: return pv::CalendarDayConverter::bound(QDate(2024, 3, 31));
    case ColumnKind::dateTime: return qint64{1711880130};
    case ColumnKind::real: return 0.5;
    case ColumnKind::blob: return QByteArray("\x01", 1);
    case ColumnKind::integer:
    case ColumnKind::boolean: break;
  }
  return qint64{1};
}

// Tag % 8: 0 NULL; 1 a 64-bit integer; 2 a 32-bit signed integer (days and
// seconds near the epoch); 3 a double; 4 a text over the digits, point,
// signs, exponent and space (decimal-like); 5 a UTF-8 text; 6 a blob; 7 bytes
// cast to text. Runs are a length byte (mod 65) and that many bytes.
Bound readValue(Bytes& in, ColumnKind kind) {
  if (in.atEnd()) return {validValue(kind)};
  switch (in.next() % 8) {
    case 0: return {pv::SqlNull{}};
    case 1: return {static_cast<qint64>(in.word(8))};
    case 2: return {static_cast<qint64>(static_cast<std::int32_t>(in.word(4)))};
    case 3: {
      const std::uint64_t bits = in.word(8);
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      return {d};
    }
    case 4: {
      static constexpr char kAlphabet[] = "0123456789.-+eE 00000000009999999999";
      QString text;
      for (const char c : in.run()) text += QLatin1Char(kAlphabet[static_cast<std::uint8_t>(c) % (sizeof kAlphabet - 1)]);
      return {text};
    }
    case 5: return {QString::fromUtf8(in.run())};
    case 6: return {in.run()};
    default: return {in.run(), true};
  }
}

struct Fixture {
  explicit Fixture(const QByteArray& zone) : database(zone) {}
  pv::testing::TestDatabase database;
  pv::Connection connection = pv::testing::memoryConnection();
  pv::KindSamplesTable kinds{database};
};

Fixture& fixtureFor(unsigned flags) {
  static const char* const kZones[] = {"UTC", "Asia/Karachi", "America/New_York", "Pacific/Kiritimati"};
  static std::unique_ptr<Fixture> fixtures[4];
  const unsigned i = flags & 3u;
  if (!fixtures[i]) fixtures[i] = std::make_unique<Fixture>(QByteArray(kZones[i]));
  return *fixtures[i];
}

void checkForms(const pv::KindSample& record, const pv::KindSample& again, const pv::TableSpec& spec,
                const pv::ComputerClock& clock) {
  const QString text = record.toString();
  check(record == again && record.hash() == again.hash(), "mapping the same row twice differs", text);
  check(text == again.toString(), "the text form is not deterministic", text);
  check(text.startsWith(u"KindSample(") && text.endsWith(u')'), "the text form is not KindSample(...)", text);

  const std::string dumped = record.toJson(clock).dump();
  check(dumped == again.toJson(clock).dump(), "the JSON form is not deterministic", text);
  const std::optional<pv::RecordJson> read = pv::RecordJson::parse(dumped);
  check(read.has_value(), "the JSON form does not read back", QString::fromStdString(dumped));
  check(read->dump() == dumped, "the JSON form changes when read back", QString::fromStdString(dumped));
  check(read->tree().size() == spec.columns.size(), "the JSON form lacks columns", QString::fromStdString(dumped));
  std::size_t i = 0;
  for (const auto& [key, value] : read->tree().items()) {
    const pv::Column& column = spec.columns[i++];
    check(key == column.fieldName, "the JSON form is not in column order", QString::fromStdString(dumped));
    if (column.kind == ColumnKind::decimal && !value.is_null()) {
      check(value.is_number(), "a decimal is no JSON number", QString::fromStdString(dumped));
      const std::optional<Decimal> back = read->decimal(key);
      const Decimal& field = column.sqlName == "amount" ? record.amount : *record.maybeAmount;
      check(back && *back == field && back->toStdString() == field.toStdString(), "a decimal is not written exactly",
            QString::fromStdString(dumped));
    }
    if (column.kind == ColumnKind::text && !value.is_null()) {
      check(value.is_string(), "a text is no JSON string", QString::fromStdString(dumped));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Moments are shown in local time: one zone for the whole run.
  qputenv("TZ", "Europe/Berlin");
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    Fixture& fixture = fixtureFor(in.flags);
    const pv::TableSpec& spec = fixture.kinds.spec();
    Bytes bytes(in.bytes);
    std::vector<Bound> values;
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < spec.columns.size(); ++i) {
      values.push_back(readValue(bytes, spec.columns[i].kind));
      const std::string parameter = "?" + std::to_string(i + 1);
      sql += (i > 0 ? ", " : "") + (values.back().asText ? "CAST(" + parameter + " AS TEXT)" : parameter) +
             " AS \"" + std::string(spec.columns[i].sqlName) + "\"";
    }
    pv::Statement select = fixture.connection.prepare(sql);
    for (std::size_t i = 0; i < values.size(); ++i) select.bind(static_cast<int>(i + 1), values[i].value);
    check(select.step(), "the select gave no row");

    std::optional<pv::KindSample> record;
    QString refusal;
    try {
      record = fixture.kinds.map(select.row());
    } catch (const pv::RowMappingError& e) {
      refusal = QString::fromUtf8(e.what());
    }
    // A second read of the same row gives the same record or the same refusal.
    try {
      const pv::KindSample again = fixture.kinds.map(select.row());
      check(record.has_value(), "a refused row maps on a second read", refusal);
      checkForms(*record, again, spec, fixture.database.computerClock());
    } catch (const pv::RowMappingError& e) {
      check(!record && refusal == QString::fromUtf8(e.what()), "a second read of the row is refused differently",
            refusal);
    }
  });
  return 0;
}
