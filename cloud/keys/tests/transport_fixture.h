// The fake store under the transports: documents put and read back as
// fields, and the last commit told write by write ("create <path>
// [fields]", "set", "update" with "!exists" for an exists precondition,
// "+time <field>" for a server-time field, "delete <path>"), paths relative
// to the user's root "sync_docs/u1".
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "cloud/store/rest_ops.h"
#include "cloud/store/tests/store_test_support.h"
#include "core/json_text.h"

namespace pv::testsupport {

class TransportFixture : public StoreFixture {
 protected:
  static inline const QString kUid = QStringLiteral("u1");

  [[nodiscard]] RestFirestoreAccess access() const {
    return RestFirestoreAccess{QUrl(store.origin()), QString::fromLatin1(kProject), true};
  }
  [[nodiscard]] static std::string under(const std::string& rest) { return "sync_docs/u1/" + rest; }

  void put(const std::string& rest, const FirestoreFields& fields) {
    store.putDocument(under(rest), dumpJson(encodeFields(fields)));
  }
  [[nodiscard]] std::optional<FirestoreFields> stored(const std::string& rest) const {
    const std::optional<std::string> text = store.fieldsOf(under(rest));
    if (!text) return std::nullopt;
    return decodeFields(OrderedJson::parse(*text));
  }
  [[nodiscard]] std::vector<std::string> storedPaths() const { return store.documentPaths(); }

  [[nodiscard]] std::vector<std::string> lastBatch() const {
    const OrderedJson body = OrderedJson::parse(store.lastBody(testing::FakeDocumentStore::kCommit));
    const std::string root = store.databaseRoot() + "/sync_docs/u1/";
    std::vector<std::string> told;
    for (const OrderedJson& write : body.at("writes")) {
      if (write.contains("delete")) {
        told.push_back("delete " + write["delete"].get<std::string>().substr(root.size()));
        continue;
      }
      const OrderedJson& update = write.at("update");
      std::string kind = "set";
      if (write.contains("updateMask")) kind = "update";
      if (write.contains("currentDocument")) {
        kind += write["currentDocument"]["exists"].get<bool>() ? " !exists" : "";
        if (!write["currentDocument"]["exists"].get<bool>()) kind = "create";
      }
      std::string line = kind + " " + update.at("name").get<std::string>().substr(root.size()) + " [";
      bool first = true;
      for (const auto& [name, value] : update.at("fields").items()) {
        line += (first ? "" : ",") + name;
        first = false;
      }
      line += "]";
      if (write.contains("updateTransforms")) {
        for (const OrderedJson& t : write["updateTransforms"]) line += " +time " + t.at("fieldPath").get<std::string>();
      }
      told.push_back(line);
    }
    return told;
  }

  // The RestTransportFailure the call ends with.
  static RestTransportFailure failureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const RestTransportFailure& failure) {
      return failure;
    }
    ADD_FAILURE() << "no RestTransportFailure";
    return RestTransportFailure(QString(), FirestoreFailureKind::serverError, QString());
  }
};

}  // namespace pv::testsupport
