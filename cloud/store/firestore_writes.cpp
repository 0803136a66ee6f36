#include "cloud/store/firestore_writes.h"

#include <nlohmann/json.hpp>

namespace pv {
namespace {

std::string nameOf(const QString& databaseRoot, const QString& path) {
  return (databaseRoot + u'/' + path).toStdString();
}

OrderedJson updateOf(const QString& databaseRoot, const QString& path, const FirestoreFields& fields) {
  return OrderedJson{{"name", nameOf(databaseRoot, path)}, {"fields", encodeFields(fields)}};
}

}  // namespace

FirestoreWrite FirestoreWrite::set(QString path, FirestoreFields fields, QStringList serverTimeFields) {
  return FirestoreWrite(FirestoreSetWrite{std::move(path), std::move(fields), std::move(serverTimeFields), std::nullopt});
}

FirestoreWrite FirestoreWrite::create(QString path, FirestoreFields fields) {
  return FirestoreWrite(FirestoreSetWrite{std::move(path), std::move(fields), {}, ExistsPrecondition{false}});
}

FirestoreWrite FirestoreWrite::update(QString path, FirestoreFields fields,
                                      std::optional<ExistsPrecondition> precondition) {
  return FirestoreWrite(FirestoreUpdateWrite{std::move(path), std::move(fields), precondition});
}

FirestoreWrite FirestoreWrite::remove(QString path) { return FirestoreWrite(FirestoreDeleteWrite{std::move(path)}); }

const QString& FirestoreWrite::path() const {
  return std::visit([](const auto& write) -> const QString& { return write.path; }, kind_);
}

OrderedJson FirestoreWrite::toWire(const QString& databaseRoot) const {
  OrderedJson wire = OrderedJson::object();
  if (const auto* set = std::get_if<FirestoreSetWrite>(&kind_)) {
    wire["update"] = updateOf(databaseRoot, set->path, set->fields);
    if (!set->serverTimeFields.isEmpty()) {
      OrderedJson transforms = OrderedJson::array();
      for (const QString& field : set->serverTimeFields) {
        transforms.push_back(OrderedJson{{"fieldPath", field.toStdString()}, {"setToServerValue", "REQUEST_TIME"}});
      }
      wire["updateTransforms"] = std::move(transforms);
    }
    if (set->precondition) wire["currentDocument"] = OrderedJson{{"exists", set->precondition->exists}};
  } else if (const auto* update = std::get_if<FirestoreUpdateWrite>(&kind_)) {
    wire["update"] = updateOf(databaseRoot, update->path, update->fields);
    OrderedJson paths = OrderedJson::array();
    for (const QString& path : updateMaskPaths(update->fields)) paths.push_back(path.toStdString());
    wire["updateMask"] = OrderedJson{{"fieldPaths", std::move(paths)}};
    if (update->precondition) wire["currentDocument"] = OrderedJson{{"exists", update->precondition->exists}};
  } else {
    wire["delete"] = nameOf(databaseRoot, std::get<FirestoreDeleteWrite>(kind_).path);
  }
  return wire;
}

const char* wireName(FilterOp op) noexcept {
  switch (op) {
    case FilterOp::greaterThanOrEqualTo:
      return "GREATER_THAN_OR_EQUAL";
    case FilterOp::lessThanOrEqualTo:
      return "LESS_THAN_OR_EQUAL";
    case FilterOp::equal:
      break;
  }
  return "EQUAL";
}

QString toString(FilterOp op) {
  switch (op) {
    case FilterOp::greaterThanOrEqualTo:
      return QStringLiteral("_FilterOp.greaterThanOrEqualTo");
    case FilterOp::lessThanOrEqualTo:
      return QStringLiteral("_FilterOp.lessThanOrEqualTo");
    case FilterOp::equal:
      break;
  }
  return QStringLiteral("_FilterOp.equal");
}

OrderedJson FirestoreFilter::toWire() const {
  return OrderedJson{{"fieldFilter",
                      OrderedJson{{"field", OrderedJson{{"fieldPath", fieldPath.toStdString()}}},
                                  {"op", wireName(op)},
                                  {"value", encodeValue(value)}}}};
}

OrderedJson FirestoreOrderBy::toWire() const {
  return OrderedJson{{"field", OrderedJson{{"fieldPath", fieldPath.toStdString()}}},
                     {"direction", descending ? "DESCENDING" : "ASCENDING"}};
}

}  // namespace pv
