// The blob transports over the fake object storage, with a virtual clock
// for the bounds, and the transfer service over them.
#pragma once

#include <gtest/gtest.h>

#include <QFuture>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "cloud/blobs/blob_transfer.h"
#include "cloud/blobs/storage_blob_transports.h"
#include "cloud/blobs/storage_rest_client.h"
#include "cloud/keys/tests/key_envelope_fixtures.h"
#include "cloud/testing/fake_object_storage.h"
#include "core/crypto/secret_bytes.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"

namespace pv::testsupport {

// The future's value once it has finished (rethrowing its failure).
template <class T>
T awaitedBlob(QFuture<T> future) {
  if (!spinUntil([&] { return future.isFinished(); })) throw std::runtime_error("the call did not finish");
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

// The exception of type E that the future fails with.
template <class E, class T>
E failureOfBlob(QFuture<T> future) {
  try {
    awaitedBlob(std::move(future));
  } catch (const E& error) {
    return error;
  }
  throw std::runtime_error("the call did not fail as expected");
}

class BlobFixture : public ::testing::Test {
 protected:
  static inline const QString kUser = QStringLiteral("u1");
  static inline const QString kDocument = QStringLiteral("doc1");

  BlobFixture() {
    ensureApplication();
    *token = QString::fromStdString(storage.tokenFor("u1"));
    client = std::make_shared<StorageRestClient>(
        RestStorageAccess{QUrl(storage.origin()), QString::fromStdString(storage.bucket()), true},
        [token = token] { return QtFuture::makeReadyFuture(std::optional<QString>(*token)); }, clock);
    transport = std::make_shared<FirebaseStorageBlobTransport>(client, clock);
    partitions = std::make_shared<FirebaseStoragePartitionBlobTransport>(client, clock);
    service = std::make_unique<BlobTransferService>(sodium(), transport, clock);
  }

  static const Sodium& sodium() { return testing::envelopeSodium(); }

  // Advances the clock in steps until the future has finished.
  template <class T>
  bool advanceUntilFinished(QFuture<T>& future, std::chrono::milliseconds step = std::chrono::seconds(1)) {
    for (int i = 0; i < 100000 && !future.isFinished(); ++i) {
      passPostedEvents();
      clock->advance(step);
    }
    return spinUntil([&] { return future.isFinished(); });
  }

  [[nodiscard]] static std::string chunkName(const std::string& blobId, int index) {
    return "sync_blobs/u1/doc1/" + blobId + "/" + std::to_string(index);
  }

  testing::FakeObjectStorage storage;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Shared with the client: a clean-up the transports leave running may ask
  // for it after the test has ended.
  std::shared_ptr<QString> token = std::make_shared<QString>();
  std::shared_ptr<StorageRestClient> client;
  std::shared_ptr<FirebaseStorageBlobTransport> transport;
  std::shared_ptr<FirebaseStoragePartitionBlobTransport> partitions;
  std::unique_ptr<BlobTransferService> service;
  SecretBytes documentKey = SecretBytes::copyOf(QByteArray(32, 'k'));
};

}  // namespace pv::testsupport
