// The record transports over the fake store: a server clock the test sets,
// sealed-looking records, and a recorder of a change-token stream.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>

#include "cloud/keys/codec/record_to_write.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/sync/record_streams.h"

namespace pv::testsupport {

// 2024-03-01T00:00:00Z, in microseconds.
inline constexpr std::int64_t kServerStart = 1'709'251'200'000'000;

class SyncFixture : public TransportFixture {
 protected:
  SyncFixture() {
    store.setClock([this] { return serverMicros.load(); });
  }
  // The store outlives this part of the fixture and may still be answering.
  ~SyncFixture() override { store.setClock({}); }

  [[nodiscard]] static SyncRecordContainer containerOf(const QString& uid, std::uint64_t updatedAt = 1700,
                                                       bool deleted = false) {
    SyncRecordContainer c;
    c.recordUid = uid;
    c.keyVersion = 2;
    c.updatedAtMillis = updatedAt;
    c.deletedAt = deleted;
    c.bucketLen = 256;
    c.nonce = QByteArray(24, 'n');
    c.ct = QByteArray(272, 'c');
    return c;
  }
  [[nodiscard]] static RecordToWrite recordOf(const QString& uid, ScopedFetchMetadata scope = {}) {
    return RecordToWrite{containerOf(uid), std::move(scope)};
  }

  std::atomic<std::int64_t> serverMicros{kServerStart};
};

// What a stream told, in order.
struct TokenRecorder {
  QStringList tokens;
  std::exception_ptr error;
  bool done = false;

  [[nodiscard]] MarkerHandlers handlers() {
    return MarkerHandlers{[this](const QString& token) { tokens.append(token); },
                          [this](std::exception_ptr e) { error = std::move(e); }, [this] { done = true; }};
  }
};

}  // namespace pv::testsupport
