#include "import/legacy/internal/legacy_xml_tree.h"

#include <QXmlStreamReader>

namespace pv::legacy {

namespace {

std::u16string_view keyOf(QStringView name) { return {name.utf16(), static_cast<std::size_t>(name.size())}; }

}  // namespace

QStringView localNameOf(QStringView qualifiedName) {
  const qsizetype colon = qualifiedName.indexOf(u':');
  return colon > 0 ? qualifiedName.mid(colon + 1) : qualifiedName;
}

XmlTree::Parsed XmlTree::parse(const QString& text, QStringView textParent) {
  // No namespace processing, so that an undeclared prefix still parses; no
  // entity resolver, so that nothing outside the text is ever read; Qt's own
  // limit on entity expansion stays.
  QXmlStreamReader reader(text);
  reader.setNamespaceProcessing(false);

  XmlTree tree;
  std::vector<Index> open;  // the elements started and not yet ended
  int billsOpen = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        const Index index = tree.nodes_.size();
        Node node;
        node.name = tree.nameId(reader.qualifiedName());
        node.belowBill = billsOpen > 0;
        if (!open.empty()) {
          node.parent = open.back();
          const Node& parent = tree.nodes_[open.back()];
          node.keepsText = parent.keepsText || tree.names_[parent.name].local == textParent;
          tree.byName_[node.name].push_back(index);
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        node.begin = static_cast<qsizetype>(tree.attributes_.size());
        node.length = attributes.size();
        for (const QXmlStreamAttribute& attribute : attributes) {
          const std::size_t name = tree.nameId(attribute.qualifiedName());
          tree.attributes_.push_back({name, tree.values_.size(), attribute.value().size()});
          tree.values_.append(attribute.value());
        }
        if (tree.names_[node.name].local == u"Bill") ++billsOpen;
        tree.nodes_.push_back(node);
        open.push_back(index);
        break;
      }
      case QXmlStreamReader::EndElement: {
        Node& node = tree.nodes_[open.back()];
        node.end = tree.nodes_.size();
        if (tree.names_[node.name].local == u"Bill") --billsOpen;
        open.pop_back();
        break;
      }
      case QXmlStreamReader::Characters: {
        // Outside the root there is only white space.
        if (open.empty() || !tree.nodes_[open.back()].keepsText) break;
        const QStringView piece = reader.text();
        Node run;
        run.isText = true;
        run.begin = tree.values_.size();
        run.length = piece.size();
        run.end = tree.nodes_.size() + 1;
        tree.values_.append(piece);
        tree.nodes_.push_back(run);
        break;
      }
      default:
        break;
    }
  }
  if (reader.hasError()) {
    return {std::nullopt, {reader.errorString(), reader.lineNumber(), reader.columnNumber()}};
  }
  // A document with no element fails above as ended too early.
  return {std::move(tree), {}};
}

std::size_t XmlTree::nameId(QStringView qualified) {
  if (const auto found = nameIds_.find(keyOf(qualified)); found != nameIds_.end()) return found->second;
  const QString stored = qualified.toString();
  names_.push_back({stored, localNameOf(stored).toString()});
  const QString& kept = names_.back().qualified;
  const std::size_t id = names_.size() - 1;
  nameIds_.emplace(keyOf(kept), id);
  byName_.emplace_back();
  return id;
}

QStringView XmlTree::value(qsizetype begin, qsizetype length) const { return QStringView(values_).mid(begin, length); }

std::optional<QStringView> XmlTree::attribute(Index element, QStringView name) const {
  const Node& node = nodes_[element];
  const auto first = static_cast<std::size_t>(node.begin);
  for (std::size_t i = first; i < first + static_cast<std::size_t>(node.length); ++i) {
    const Attribute& attribute = attributes_[i];
    if (names_[attribute.name].qualified == name) {
      return value(attribute.begin, attribute.length);
    }
  }
  return std::nullopt;
}

XmlTree::Index XmlTree::firstChild(Index element) const {
  const Node& node = nodes_[element];
  for (Index child = element + 1; child < node.end; child = nodes_[child].end) {
    if (!nodes_[child].isText) return child;
  }
  return kNone;
}

XmlTree::Index XmlTree::nextSibling(Index element) const {
  const Node& node = nodes_[element];
  if (node.parent == kNone) return kNone;
  const Index parentEnd = nodes_[node.parent].end;
  for (Index next = node.end; next < parentEnd; next = nodes_[next].end) {
    if (!nodes_[next].isText) return next;
  }
  return kNone;
}

QString XmlTree::innerText(Index element) const {
  QString text;
  const Node& node = nodes_[element];
  for (Index i = element + 1; i < node.end; ++i) {
    const Node& inner = nodes_[i];
    if (inner.isText) text += value(inner.begin, inner.length);
  }
  return text;
}

const std::vector<XmlTree::Index>& XmlTree::named(QStringView name) const {
  static const std::vector<Index> none;
  const auto found = nameIds_.find(keyOf(name));
  return found == nameIds_.end() ? none : byName_[found->second];
}

}  // namespace pv::legacy
