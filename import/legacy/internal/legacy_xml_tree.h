// The legacy XML export as a flat element tree: every element in document
// order with its qualified name and its attributes in order, an index of the
// elements below the root by exact name, and the text only where a reader
// asks for it. Built without recursion and freed without it, however deep
// the document nests. A value; safe to read from any thread once built.
#pragma once

#include <QString>
#include <QStringView>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pv::legacy {

// The part of a qualified name after its first ":", unless that colon is the
// first character; else the whole name.
[[nodiscard]] QStringView localNameOf(QStringView qualifiedName);

class XmlTree {
 public:
  using Index = std::size_t;  // an element's place in document order
  static constexpr Index kNone = static_cast<Index>(-1);

  // How a parse failed: the reader's description and where it stopped.
  struct ParseError {
    QString description;
    qint64 line = 0;
    qint64 column = 0;
  };

  // The tree of a well-formed document, or the error of the first fault.
  // Keeps the inner text of every element whose parent's local name is
  // `textParent`, and of all elements below those; no other text.
  struct Parsed;
  [[nodiscard]] static Parsed parse(const QString& text, QStringView textParent);

  // The root element (index 0); the tree of a parsed document always has one.
  [[nodiscard]] Index root() const { return 0; }
  [[nodiscard]] QStringView name(Index element) const { return names_[nodes_[element].name].qualified; }
  [[nodiscard]] QStringView localName(Index element) const { return names_[nodes_[element].name].local; }

  // The value of the first attribute with exactly this name.
  [[nodiscard]] std::optional<QStringView> attribute(Index element, QStringView name) const;

  // The direct child elements, in order: for (c = firstChild(e); c != kNone; c = nextSibling(c)).
  [[nodiscard]] Index firstChild(Index element) const;
  [[nodiscard]] Index nextSibling(Index element) const;

  // All text beneath the element, joined in document order; empty for an
  // element whose text was not kept.
  [[nodiscard]] QString innerText(Index element) const;

  // The elements below the root with exactly this name, in document order.
  [[nodiscard]] const std::vector<Index>& named(QStringView name) const;
  // Whether an element whose local name is "Bill" lies above the element.
  [[nodiscard]] bool belowBill(Index element) const { return nodes_[element].belowBill; }

 private:
  struct Name {
    QString qualified;
    QString local;
  };
  struct Attribute {
    std::size_t name;
    qsizetype begin;  // in values_
    qsizetype length;
  };
  // An element, or a run of kept text (its characters in values_).
  struct Node {
    bool isText = false;
    bool belowBill = false;
    bool keepsText = false;
    std::size_t name = 0;
    Index parent = kNone;
    Index end = 0;         // one past the last node beneath it
    qsizetype begin = 0;   // the first attribute in attributes_, or the text in values_
    qsizetype length = 0;  // the attribute count, or the text's length
  };

  std::size_t nameId(QStringView qualified);
  [[nodiscard]] QStringView value(qsizetype begin, qsizetype length) const;

  std::vector<Node> nodes_;
  std::vector<Attribute> attributes_;
  QString values_;  // every attribute value and kept text, end to end
  std::deque<Name> names_;
  std::unordered_map<std::u16string_view, std::size_t> nameIds_;  // views into names_
  std::vector<std::vector<Index>> byName_;                // by name id
};

struct XmlTree::Parsed {
  std::optional<XmlTree> tree;
  ParseError error;  // when there is no tree
};

}  // namespace pv::legacy
