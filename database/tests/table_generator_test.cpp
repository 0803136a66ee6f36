// The table generator refuses a faulty description with the file and line of
// the mistake, and writes nothing then.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct GeneratorRun {
  int exitCode;
  QString errors;
};

class TableGenerator : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  GeneratorRun generate(const QByteArray& description) {
    const QString path = dir.filePath(QStringLiteral("tables.def"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(description);
    file.close();
    QProcess process;
    process.start(qEnvironmentVariable("PV_PYTHON"),
                  {qEnvironmentVariable("PV_TABLE_GENERATOR"), QStringLiteral("--definitions"), path,
                   QStringLiteral("--out-dir"), dir.filePath(QStringLiteral("out"))});
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
  }

  QString at(int line) const { return dir.filePath(QStringLiteral("tables.def")) + QStringLiteral(":%1: error: ").arg(line); }

  QTemporaryDir dir;
};

TEST_F(TableGenerator, WritesTheTablesOfASoundDescription) {
  const GeneratorRun run = generate(
      "table things record=Thing insert\n"
      "  id    integer autoincrement\n"
      "  note  text    default='a # b'   # a comment\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/database/tables/things_table.h"))));
  QFile source(dir.filePath(QStringLiteral("out/database/tables/things_table.cpp")));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_TRUE(source.readAll().contains(".sqlDefault = \"'a # b'\""));
}

// One description with a mistake on many lines: every one is reported, each
// with its own line.
TEST_F(TableGenerator, NamesTheFileAndLineOfEveryMistake) {
  const struct {
    const char* line;
    const char* message;  // nullptr: a sound line
  } lines[] = {
      {"  id integer autoincrement", "column 'id' before any table line"},
      {"table t record=T", nullptr},
      {"  id integer autoincrement", nullptr},
      {"  amount decimals",
       "unknown kind 'decimals' (one of integer, text, boolean, date-time, decimal, calendar-day, real, blob)"},
      {"  other_id integer references=later(id)", "references 'later', which is not declared before this table"},
      {"  name text", nullptr},
      {"  name text null", "column 'name' is already declared on line 6"},
      {"  rate decimal default='abc'", "default 'abc' is not a decimal text"},
      {"  class text", "field name 'class' is reserved; name the field with field=..."},
      {"  label text default='open", "unterminated quoted text"},
      {"  stamp text client=nowTimestamp", "client=nowTimestamp needs a date-time column"},
      {"  x integer nul", "unknown or malformed column option 'nul'"},
      {"  code text length=9..2", "length 9..2 is empty"},
      {"table keyless record=K", "table 'keyless' has no primary key (autoincrement or key=...)"},
      {"  name text", nullptr},
      {"table later record=L companion=none insert", "table 'later' has no companion, so no insert or copy"},
      {"  id integer autoincrement", nullptr},
  };
  QByteArray description;
  for (const auto& line : lines) description += QByteArray(line.line) + '\n';
  const GeneratorRun run = generate(description);
  EXPECT_EQ(run.exitCode, 1);
  int expected = 0;
  for (int number = 1; number <= static_cast<int>(std::size(lines)); ++number) {
    const auto& line = lines[number - 1];
    SCOPED_TRACE(line.line);
    if (line.message == nullptr) {
      EXPECT_FALSE(run.errors.contains(at(number))) << run.errors.toStdString();
      continue;
    }
    ++expected;
    EXPECT_TRUE(run.errors.contains(at(number) + QString::fromUtf8(line.message))) << run.errors.toStdString();
  }
  EXPECT_EQ(run.errors.count(QStringLiteral(": error: ")), expected);
  EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("out"))).exists());
}

}  // namespace
