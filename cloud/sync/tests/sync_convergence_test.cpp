// Convergence of two devices under random seeded sequences of creations,
// edits, line changes, deletions, pushes and pulls, with edits of one row on
// both devices in the same second: after a full sync both documents are
// equal, every row stands at its newest edit stamp, a row whose newest
// stamp belongs to one edit holds exactly what that edit wrote, and a payee
// edited on both devices in that second holds what the last push of it
// carried. Seeds: 8
// unless PV_SYNC_SEEDS says how many; PV_SYNC_SEED runs that one seed only.
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cloud/sync/cloud_change_watcher.h"
#include "cloud/testing/two_device_harness.h"

namespace pv {
namespace {

using testing::await;
using testing::HarnessLine;
using testing::SyncDevice;
using testing::SyncWorld;

constexpr int kSteps = 60;

// The dump lines of one row: its own and its children's.
std::string rowOf(const std::string& dump, const QString& uid) {
  std::string out;
  bool in = false;
  for (const QString& line : QString::fromStdString(dump).split(u'\n')) {
    if (!line.startsWith(u' ')) in = line.section(u' ', 1, 1) == uid;
    if (in) out += line.toStdString() + "\n";
  }
  return out;
}

// What one edit left: the row's stamp and its dump lines on the writer.
struct Version {
  qint64 stamp = 0;
  std::string row;
};

class Sequence {
 public:
  explicit Sequence(unsigned seed) : random_(seed) {}

  // Empty when the run converged as it should, else what went wrong.
  std::string play() {
    try {
      return playAndCheck();
    } catch (const std::exception& e) {
      return std::string("failed: ") + e.what() + trace();
    }
  }

 private:
  std::string playAndCheck() {
    a_.pull();
    a_.push();
    b_.pull();
    account_ = a_.createAccount(QStringLiteral("Cash"));
    category_ = a_.createCategory(QStringLiteral("Food"));
    a_.push();
    b_.pull();
    for (int step = 0; step < kSteps; ++step) this->step();
    // Until nothing moves and nothing waits to be sent again.
    for (int round = 0; round < 6; ++round) {
      log("final round");
      const qint64 moved = push(a_) + push(b_) + a_.pull().applied + b_.pull().applied;
      world_.advance(std::chrono::seconds(1));
      if (moved == 0 && queued(a_) == 0 && queued(b_) == 0) break;
    }
    const std::string dumpA = a_.dump();
    const std::string dumpB = b_.dump();
    if (dumpA != dumpB) return "the documents differ:\n" + dumpA + "---\n" + dumpB + trace();
    for (const auto& [uid, versions] : versions_) {
      qint64 newest = 0;
      for (const Version& v : versions) newest = std::max(newest, v.stamp);
      std::set<std::string> last;
      for (const Version& v : versions) {
        if (v.stamp == newest) last.insert(v.row);
      }
      const std::string now = rowOf(dumpA, uid);
      if (last.size() == 1 && now != *last.begin()) {
        return "row " + uid.toStdString() + " is\n" + now + "but its last writer left\n" + *last.begin() + trace();
      }
      // At a tie of plain rows the side that reached the cloud last wins:
      // each side keeps its unpushed change and takes a pushed one.
      const auto pushed = lastPushed_.find(uid);
      if (last.size() > 1 && payees_.contains(uid) && pushed != lastPushed_.end() && pushed->second.stamp == newest &&
          now != pushed->second.row) {
        return "row " + uid.toStdString() + " is\n" + now + "but the last push of its newest stamp held\n" +
               pushed->second.row + trace();
      }
      // A deleted row is no row; at a tie it may be the one that won.
      if (last.size() > 1 && !(now.empty() ? last.contains(now) : stampsMatch(now, newest))) {
        return "row " + uid.toStdString() + " is\n" + now + "not at its newest stamp " + std::to_string(newest) +
               trace();
      }
    }
    return {};
  }

  unsigned next(unsigned n) { return static_cast<unsigned>(random_() % n); }

  void log(const std::string& line) { log_.push_back(line); }
  [[nodiscard]] std::string trace() const {
    std::string out = "\nsteps:\n";
    for (const std::string& line : log_) out += "  " + line + "\n";
    return out;
  }

  // The live row's own line carries its stamp.
  static bool stampsMatch(const std::string& row, qint64 stamp) {
    return row.substr(0, row.find('\n')).find(" updated_at=" + std::to_string(stamp)) != std::string::npos;
  }

  // Queued rows; the document uid key stays queued until confirmed.
  static qint64 queued(SyncDevice& device) {
    return device.count(QStringLiteral("SELECT COUNT(*) FROM pending_changes WHERE record_type <> 'DocumentUidKey'"));
  }

  // Live rows of the table on the device, by uid.
  std::vector<QString> live(SyncDevice& device, const char* table) {
    std::vector<QString> uids;
    for (const auto& row :
         device.rows(QStringLiteral("SELECT uid FROM %1 WHERE deleted_at IS NULL AND uid IS NOT NULL ORDER BY uid")
                         .arg(table))) {
      uids.push_back(std::get<QString>(row[0]));
    }
    return uids;
  }

  // Pushes and notes what each record written held: the pushing device's
  // row as it is right after the push.
  qint64 push(SyncDevice& device) {
    const QString user = QString::fromLatin1(testing::kHarnessUser);
    const QString doc = QString::fromLatin1(testing::kHarnessDocumentUid);
    const std::int64_t before = await(device.transport()->fetchHighestServerMicros(user, doc)).value_or(0);
    const qint64 pushed = device.push();
    if (pushed == 0) return 0;
    const std::string dump = device.dump();
    // Above every record uid: strictly after the newest record before.
    QString afterUid = QStringLiteral("~");
    std::int64_t afterMicros = before;
    for (;;) {
      const std::vector<SyncRecordContainer> page =
          await(device.transport()->fetchRecordsUpdatedAfter(user, doc, afterUid, afterMicros));
      for (const SyncRecordContainer& c : page) {
        lastPushed_[c.recordUid] = Version{static_cast<qint64>(c.updatedAtMillis / 1000), rowOf(dump, c.recordUid)};
      }
      if (page.size() < static_cast<std::size_t>(CloudChangeWatcher::kPageSize)) return pushed;
      afterUid = page.back().recordUid;
      afterMicros = page.back().serverUpdatedAt.value_or(0);
    }
  }

  void remember(SyncDevice& device, const QString& uid, qint64 stamp) {
    versions_[uid].push_back(Version{stamp, rowOf(device.dump(), uid)});
  }

  void step() {
    SyncDevice& d = next(2) == 0 ? a_ : b_;
    const std::string who = &d == &a_ ? "a" : "b";
    const QString value = QStringLiteral("v%1").arg(++values_);
    const char* table = next(2) == 0 ? "payees" : "transactions";
    const std::vector<QString> rows = live(d, table);
    const QString pick = rows.empty() ? QString() : rows[next(static_cast<unsigned>(rows.size()))];
    switch (next(11)) {
      case 0: {
        const QString uid = table == std::string("payees")
                                ? d.createPayee(value)
                                : d.createTransaction(account_, value, QStringLiteral("10"),
                                                      {HarnessLine{QStringLiteral("10"), value, category_}});
        log(who + " creates " + table + " " + uid.toStdString());
        if (table == std::string("payees")) payees_.insert(uid);
        remember(d, uid, d.count(QStringLiteral("SELECT updated_at FROM %1 WHERE uid = ?").arg(table), {uid}));
        return;
      }
      case 1:
      case 2:
        if (pick.isEmpty()) return;
        log(who + " edits " + pick.toStdString() + " to " + value.toStdString());
        remember(d, pick,
                 d.set(table, pick, table == std::string("payees") ? QStringLiteral("name") : QStringLiteral("comment"),
                       value));
        return;
      case 3: {
        if (pick.isEmpty() || table != std::string("transactions")) return;
        std::vector<HarnessLine> lines{HarnessLine{QStringLiteral("4"), value, category_}};
        if (next(2) == 0) lines.push_back(HarnessLine{QStringLiteral("6"), value + u'b'});
        log(who + " sets the lines of " + pick.toStdString() + " to " + value.toStdString());
        remember(d, pick, d.setLines(pick, lines));
        return;
      }
      case 4:
        if (pick.isEmpty() || next(2) == 0) return;
        log(who + " deletes " + pick.toStdString());
        remember(d, pick, d.remove(table, pick));
        return;
      case 5:
      case 6:
        log(who + " pushes");
        push(d);
        return;
      case 7:
        log(who + " pulls");
        d.pull();
        return;
      case 8:
      case 9: {
        // Both devices edit one row in the same second.
        const std::vector<QString> onA = live(a_, table);
        std::vector<QString> both;
        for (const QString& uid : live(b_, table)) {
          if (std::find(onA.begin(), onA.end(), uid) != onA.end()) both.push_back(uid);
        }
        if (both.empty()) return;
        const QString uid = both[next(static_cast<unsigned>(both.size()))];
        const bool lines = table == std::string("transactions") && next(2) == 0;
        log("a and b both " + std::string(lines ? "set the lines of " : "edit ") + uid.toStdString() + " to " +
            value.toStdString() + "a/b");
        for (SyncDevice* device : {&a_, &b_}) {
          const QString mine = value + (device == &a_ ? u'a' : u'b');
          remember(
              *device, uid,
              lines ? device->setLines(uid, {HarnessLine{QStringLiteral("10"), mine, category_}})
                    : device->set(table, uid,
                                  table == std::string("payees") ? QStringLiteral("name") : QStringLiteral("comment"),
                                  mine));
        }
        return;
      }
      default: {
        // Often no time passes: the next edit falls in the same second.
        const unsigned seconds = next(3);
        log("clock +" + std::to_string(seconds) + " s");
        world_.advance(std::chrono::seconds(seconds));
        return;
      }
    }
  }

  std::mt19937 random_;
  SyncWorld world_;
  SyncDevice& a_ = world_.addDevice(QStringLiteral("device-a"));
  SyncDevice& b_ = world_.addDevice(QStringLiteral("device-b"));
  QString account_;
  QString category_;
  int values_ = 0;
  std::map<QString, std::vector<Version>> versions_;
  std::map<QString, Version> lastPushed_;
  std::set<QString> payees_;
  std::vector<std::string> log_;
};

TEST(SyncConvergence, RandomSequencesOnTwoDevicesEndEqualWithEveryLastWritersValue) {
  std::vector<unsigned> seeds;
  if (const QString one = qEnvironmentVariable("PV_SYNC_SEED"); !one.isEmpty()) {
    seeds.push_back(one.toUInt());
  } else {
    const int count = qEnvironmentVariableIsSet("PV_SYNC_SEEDS") ? qEnvironmentVariableIntValue("PV_SYNC_SEEDS") : 8;
    for (int i = 1; i <= count; ++i) seeds.push_back(static_cast<unsigned>(i));
  }
  for (const unsigned seed : seeds) {
    const std::string fault = Sequence(seed).play();
    EXPECT_EQ(fault, "") << "seed " << seed << " (rerun with PV_SYNC_SEED=" << seed << ")";
  }
}

}  // namespace
}  // namespace pv
