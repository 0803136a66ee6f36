#!/usr/bin/env python3
"""Generates the typed tables of the document database from their description.

The description file lists every table of a document in declaration order,
one line per table and one line per column (the grammar is at the top of the
file). For each table this writes database/tables/<sql_name>_table.h and .cpp
under the output directory: the row record, the companion and the table
class, and one database/tables/record_json.cpp with every record's JSON form.
Their behaviour lives in hand-written generic code (database/schema/table.h,
database/schema/internal/record_codec.h); the generated code only lists fields.

With --registry NAME it also writes database/schema/<name in snake case>.h and
.cpp: the class NAME that builds each table object on first use, lists them in
declaration order and finds one by its SQL name.

A mistake in the description is reported as "<file>:<line>: error: ..." and
nothing is written. Files whose content did not change keep their time stamp.

With --batch-size N it also writes database/tables/tables_<i>.cpp, each
including N tables' units, for a build that compiles them in batches.

  generate_tables.py --definitions FILE --out-dir DIR [--registry NAME] [--batch-size N]
  generate_tables.py --definitions FILE --list-tables
"""

import argparse
import os
import re
import sys

# kind name: (ColumnKind value, SQL type, C++ field type, field initialiser)
KINDS = {
    "integer": ("integer", "INTEGER", "qint64", " = 0"),
    "text": ("text", "TEXT", "QString", ""),
    "boolean": ("boolean", "INTEGER", "bool", " = false"),
    "date-time": ("dateTime", "INTEGER", "StoredMoment", ""),
    "decimal": ("decimal", "TEXT", "Decimal", ""),
    "calendar-day": ("calendarDay", "INTEGER", "QDate", ""),
    "real": ("real", "REAL", "double", " = 0.0"),
    "blob": ("blob", "BLOB", "QByteArray", ""),
}

INCLUDES = {
    "QString": "<QString>",
    "StoredMoment": '"core/stored_moment.h"',
    "QDate": "<QDate>",
    "QByteArray": "<QByteArray>",
    "Decimal": '"core/decimal.h"',
}

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class
compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
default delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline
int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union unsigned using virtual void
volatile wchar_t while xor xor_eq
""".split())

# Names the generated types use for their own members and parameters.
RESERVED_FIELDS = {"toJson", "toString", "hash", "insert", "toColumns", "copyWith", "rowid", "rest", "changes"}

SQL_NAME = re.compile(r"^[a-z][a-z0-9_]*$")
TYPE_NAME = re.compile(r"^[A-Z][A-Za-z0-9]*$")
FIELD_NAME = re.compile(r"^[a-z][A-Za-z0-9]*$")
TOKEN = re.compile(r"(?:[^\s']|'(?:[^']|'')*')+")
INTEGER = re.compile(r"^-?[0-9]+$")
DECIMAL = re.compile(r"^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$")
REFERENCE = re.compile(r"^([a-z][a-z0-9_]*)\(([a-z][a-z0-9_]*)\)$")
LENGTH = re.compile(r"^([0-9]+)\.\.([0-9]+)$")


class DescriptionError(Exception):
    pass


def upper_camel(sql_name):
    return "".join(part[:1].upper() + part[1:] for part in sql_name.split("_") if part)


def lower_camel(sql_name):
    name = upper_camel(sql_name)
    return name[:1].lower() + name[1:]


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Column:
    def __init__(self, line):
        self.line = line
        self.sql_name = ""
        self.field = ""
        self.kind = ""
        self.nullable = False
        self.sql_default = ""
        self.client_default = "none"
        self.auto_increment = False
        self.reference = None  # (table, column)
        self.min_length = -1
        self.max_length = -1

    @property
    def cpp_type(self):
        base = KINDS[self.kind][2]
        return "std::optional<%s>" % base if self.nullable else base

    @property
    def required_on_insert(self):
        return (not self.nullable and not self.sql_default and self.client_default == "none"
                and not self.auto_increment)

    @property
    def constraint(self):
        parts = []
        if self.auto_increment:
            parts.append("PRIMARY KEY AUTOINCREMENT")
        if self.reference:
            parts.append("REFERENCES %s (%s)" % self.reference)
        if self.kind == "boolean":
            parts.append('CHECK ("%s" IN (0, 1))' % self.sql_name)
        return " ".join(parts)


class Table:
    def __init__(self, line, sql_name):
        self.line = line
        self.sql_name = sql_name
        self.record = ""
        self.has_companion = True
        self.has_insert = False
        self.has_copy = False
        self.has_alias = True
        self.key = []  # column names given by key=
        self.key_line = line
        self.columns = []
        self.narrow = []  # (line, record name, [column names])

    @property
    def class_name(self):
        return upper_camel(self.sql_name) + "Table"

    @property
    def companion(self):
        return upper_camel(self.sql_name) + "Companion" if self.has_companion else ""

    def column(self, sql_name):
        for column in self.columns:
            if column.sql_name == sql_name:
                return column
        return None

    @property
    def primary_key(self):
        auto = [i for i, c in enumerate(self.columns) if c.auto_increment]
        if auto:
            return auto
        return [i for name in self.key for i, c in enumerate(self.columns) if c.sql_name == name]

    @property
    def has_rowid_slot(self):
        return self.has_companion and not any(c.auto_increment for c in self.columns)


class Parser:
    def __init__(self, path):
        self.path = path
        self.errors = []
        self.tables = []
        self.forward_references = []  # (table, column) naming a table not declared above

    def error(self, line, message):
        self.errors.append((line, "%s:%d: error: %s" % (self.path, line, message)))

    def parse(self, text):
        table = None
        for number, raw in enumerate(text.splitlines(), start=1):
            line = raw.split("#", 1)[0] if "'" not in raw else self.strip_comment(raw)
            if not line.strip():
                continue
            tokens = TOKEN.findall(line)
            if line.count("'") % 2:
                self.error(number, "unterminated quoted text")
                continue
            if tokens[0] == "table":
                table = self.parse_table(number, tokens[1:])
                continue
            if table is None:
                self.error(number, "column '%s' before any table line" % tokens[0])
                continue
            if tokens[0] == "narrow":
                self.parse_narrow(number, table, tokens[1:])
                continue
            self.parse_column(number, table, tokens)
        for table in self.tables:
            self.check_table(table)
        for table, column in self.forward_references:
            if any(t.sql_name == column.reference[0] for t in self.tables):
                self.error(column.line, "references '%s', which is not declared before this table"
                           % column.reference[0])
        return self.tables

    @staticmethod
    def strip_comment(raw):
        # A '#' inside quoted text belongs to the text.
        quoted = False
        for i, char in enumerate(raw):
            if char == "'":
                quoted = not quoted
            elif char == "#" and not quoted:
                return raw[:i]
        return raw

    def parse_table(self, number, tokens):
        if not tokens:
            self.error(number, "table line without a name")
            return None
        name = tokens[0]
        if not SQL_NAME.match(name):
            self.error(number, "table name '%s' is not a lower-case SQL name" % name)
        for other in self.tables:
            if other.sql_name == name:
                self.error(number, "table '%s' is already declared on line %d" % (name, other.line))
        table = Table(number, name)
        for option in tokens[1:]:
            key, _, value = option.partition("=")
            if key == "record" and value:
                if not TYPE_NAME.match(value):
                    self.error(number, "record name '%s' is not an UpperCamelCase name" % value)
                table.record = value
            elif option == "companion=none":
                table.has_companion = False
            elif option == "insert":
                table.has_insert = True
            elif option == "copy":
                table.has_copy = True
            elif option == "alias=none":
                table.has_alias = False
            elif key == "key" and value:
                table.key = value.split(",")
            else:
                self.error(number, "unknown table option '%s'" % option)
        if not table.record:
            self.error(number, "table '%s' names no record (record=Name)" % name)
        if not table.has_companion and (table.has_insert or table.has_copy):
            self.error(number, "table '%s' has no companion, so no insert or copy" % name)
        self.tables.append(table)
        return table

    def parse_narrow(self, number, table, tokens):
        if len(tokens) < 2 or not TYPE_NAME.match(tokens[0]):
            self.error(number, "a narrow line is 'narrow <RecordName> <column>...'")
            return
        if tokens[0] == table.record or any(n[1] == tokens[0] for t in self.tables for n in t.narrow):
            self.error(number, "record name '%s' is already used" % tokens[0])
        table.narrow.append((number, tokens[0], tokens[1:]))

    def parse_column(self, number, table, tokens):
        if table is None:
            return
        column = Column(number)
        column.sql_name = tokens[0]
        if not SQL_NAME.match(column.sql_name):
            self.error(number, "column name '%s' is not a lower-case SQL name" % column.sql_name)
        if table.column(column.sql_name):
            self.error(number, "column '%s' is already declared on line %d"
                       % (column.sql_name, table.column(column.sql_name).line))
        if len(tokens) < 2:
            self.error(number, "column '%s' has no kind" % column.sql_name)
            return
        column.kind = tokens[1]
        if column.kind not in KINDS:
            self.error(number, "unknown kind '%s' (one of %s)" % (column.kind, ", ".join(KINDS)))
            return
        column.field = lower_camel(column.sql_name)
        for option in tokens[2:]:
            key, _, value = option.partition("=")
            if option == "null":
                column.nullable = True
            elif option == "autoincrement":
                column.auto_increment = True
            elif key == "default" and value:
                column.sql_default = self.literal(number, column.kind, value)
            elif key == "client" and value in ("newUid", "nowTimestamp"):
                column.client_default = value
            elif key == "references" and REFERENCE.match(value):
                column.reference = REFERENCE.match(value).groups()
            elif key == "length" and LENGTH.match(value):
                column.min_length, column.max_length = (int(v) for v in LENGTH.match(value).groups())
            elif key == "field" and value:
                column.field = value
            else:
                self.error(number, "unknown or malformed column option '%s'" % option)
        self.check_column(table, column)
        table.columns.append(column)

    def literal(self, number, kind, value):
        if kind == "integer":
            if INTEGER.match(value) and -2**63 <= int(value) < 2**63:
                return str(int(value))
            self.error(number, "default '%s' is not a 64-bit integer" % value)
        elif kind == "boolean":
            if value in ("true", "false"):
                return "1" if value == "true" else "0"
            self.error(number, "default '%s' of a boolean is not true or false" % value)
        elif kind in ("text", "decimal"):
            if len(value) >= 2 and value[0] == value[-1] == "'" and "'" not in value[1:-1].replace("''", ""):
                if kind == "decimal" and not DECIMAL.match(value[1:-1]):
                    self.error(number, "default %s is not a decimal text" % value)
                return value
            self.error(number, "default %s of a %s is not quoted text ('...', '' inside)" % (value, kind))
        elif kind == "real":
            try:
                number_value = float(value)
            except ValueError:
                number_value = None
            if number_value is not None and number_value == number_value and abs(number_value) != float("inf"):
                return repr(number_value)
            self.error(number, "default '%s' is not a finite real number" % value)
        elif kind == "date-time":
            if INTEGER.match(value):
                return str(int(value))
            self.error(number, "default '%s' of a date-time is not whole Unix seconds" % value)
        else:
            self.error(number, "a %s column takes no SQL default" % kind)
        return ""

    def check_column(self, table, column):
        number = column.line
        if not FIELD_NAME.match(column.field):
            self.error(number, "field name '%s' is not a lowerCamelCase name" % column.field)
        elif column.field in CPP_KEYWORDS or column.field in RESERVED_FIELDS:
            self.error(number, "field name '%s' is reserved; name the field with field=..." % column.field)
        for other in table.columns:
            if other.field == column.field and other.sql_name != column.sql_name:
                self.error(number, "field '%s' is already used on line %d" % (column.field, other.line))
        if column.client_default == "newUid" and column.kind != "text":
            self.error(number, "client=newUid needs a text column")
        if column.client_default == "nowTimestamp" and column.kind != "date-time":
            self.error(number, "client=nowTimestamp needs a date-time column")
        if column.client_default != "none" and column.sql_default:
            self.error(number, "a column has an SQL default or a client default, not both")
        if column.auto_increment:
            if column.kind != "integer" or column.nullable or column.sql_default:
                self.error(number, "autoincrement needs a NOT NULL integer column without a default")
            if any(c.auto_increment for c in table.columns):
                self.error(number, "a table has at most one autoincrement column")
        if column.min_length >= 0:
            if column.kind != "text":
                self.error(number, "a length rule needs a text column")
            if column.min_length > column.max_length:
                self.error(number, "length %d..%d is empty" % (column.min_length, column.max_length))
        if column.reference:
            target_table, target_column = column.reference
            target = table if target_table == table.sql_name else next(
                (t for t in self.tables if t.sql_name == target_table), None)
            if target is None:
                # A table the file does not declare yet is another area's (its
                # lines may arrive separately); one declared later is a mistake,
                # found once the whole file is read.
                self.forward_references.append((table, column))
            elif target is not table and target.column(target_column) is None:
                self.error(number, "references %s(%s), which has no such column" % column.reference)

    def check_table(self, table):
        if not table.columns:
            self.error(table.line, "table '%s' has no columns" % table.sql_name)
            return
        auto = any(c.auto_increment for c in table.columns)
        if auto and table.key:
            self.error(table.line, "table '%s' has an autoincrement key and key=" % table.sql_name)
        if not auto and not table.key:
            self.error(table.line, "table '%s' has no primary key (autoincrement or key=...)" % table.sql_name)
        for name in table.key:
            if table.column(name) is None:
                self.error(table.line, "key column '%s' is not a column of '%s'" % (name, table.sql_name))
        for column in table.columns:
            target = column.reference
            if target and target[0] == table.sql_name and table.column(target[1]) is None:
                self.error(column.line, "references %s(%s), which has no such column" % target)
        for line, _, names in table.narrow:
            for name in names:
                if table.column(name) is None:
                    self.error(line, "narrow column '%s' is not a column of '%s'" % (name, table.sql_name))
            if len(set(names)) != len(names):
                self.error(line, "a narrow record names a column twice")
            if "id" not in names and any(c.sql_name == "id" for c in table.columns):
                self.error(line, "a narrow record keeps the id column")


def narrow_cpp_type(column):
    """A narrow record's field: nullable ids and decimals in the bytes of their values, text in one
    pointer, calendar days in 32 bits, codes (integers that are neither a row id nor a reference)
    in 8 bits."""
    code = column.kind == "integer" and column.sql_name != "id" and not column.reference
    if code:
        return "OptionalCode" if column.nullable else "qint8"
    if not column.nullable and KINDS[column.kind][2] == "QDate":
        return "CompactDate"
    if not column.nullable and KINDS[column.kind][2] == "QString":
        return "CompactText"
    if column.nullable and column.kind == "integer":
        return "OptionalId"
    if column.nullable and KINDS[column.kind][2] == "Decimal":
        return "OptionalDecimal"
    return column.cpp_type


def narrow_layout(columns):
    """A narrow record's fields in the order they are declared: the four-byte days, then the
    one-byte codes after the rest, so that they share one word."""
    small = ([c for c in columns if narrow_cpp_type(c) == "CompactDate"]
             + [c for c in columns if narrow_cpp_type(c) in ("qint8", "OptionalCode")])
    return [c for c in columns if c not in small] + small


def narrow_records(table):
    """Each narrow record: (line, name, its columns in the table's order)."""
    return [(line, name, [c for c in table.columns if c.sql_name in names]) for line, name, names in table.narrow]


def emit_header(table, source_name):
    types = {KINDS[c.kind][2] for c in table.columns}
    qt = sorted(INCLUDES[t] for t in types if t in INCLUDES and t not in ("Decimal", "StoredMoment"))
    qt = sorted(set(qt) | {"<QString>", "<QStringView>"})
    project = ['"database/schema/table.h"']
    if table.has_companion:
        project.append('"database/schema/value.h"')
    if "StoredMoment" in types:
        project.insert(0, '"core/stored_moment.h"')
    if "Decimal" in types:
        project.insert(0, '"core/decimal.h"')
    narrow_types = {narrow_cpp_type(c) for _, _, columns in narrow_records(table) for c in columns}
    if "OptionalId" in narrow_types:
        project.insert(0, '"core/optional_id.h"')
    if "OptionalDecimal" in narrow_types:
        project.insert(0, '"core/optional_decimal.h"')
    if "CompactText" in narrow_types:
        project.insert(0, '"core/compact_text.h"')
    if narrow_types & {"qint8", "OptionalCode"}:
        project.insert(0, '"core/narrow_code.h"')
    if "CompactDate" in narrow_types:
        project.insert(0, '"core/compact_date.h"')
    record = table.record
    out = []
    out.append("// Generated by tools/generate_tables.py from %s: do not edit." % source_name)
    out.append("// The `%s` table: row record %s%s," % (
        table.sql_name, record, ", companion " + table.companion if table.has_companion else ""))
    out.append("// table class %s." % table.class_name)
    out.append("#pragma once")
    out.append("")
    out.extend("#include %s" % i for i in qt)
    out.append("")
    out.append("#include <cstddef>")
    out.append("#include <functional>")
    out.append("#include <optional>")
    if table.narrow:
        out.append("#include <span>")
        out.append("#include <vector>")
    out.append("")
    out.extend("#include %s" % i for i in project)
    out.append("")
    out.append("namespace pv {")
    out.append("")
    out.append("class ComputerClock;")
    out.append("class RecordJson;")
    out.append("class CopiedRow;")
    out.append("class ResultRow;")
    out.append("")
    out.append("struct %s {" % record)
    for c in table.columns:
        init = "{}" if c.nullable or not KINDS[c.kind][3] else KINDS[c.kind][3]
        out.append("  %s %s%s;" % (c.cpp_type, c.field, init))
    out.append("")
    out.append("  // Field names to values in column order; decimals as JSON numbers of their")
    out.append("  // own digits, moments and calendar days (their local midnight) as epoch")
    out.append("  // milliseconds.")
    out.append("  [[nodiscard]] RecordJson toJson(const ComputerClock& clock) const;")
    out.append("  [[nodiscard]] QString toString() const;")
    out.append("  [[nodiscard]] std::size_t hash() const;")
    out.append("  friend bool operator==(const %s& a, const %s& b);" % (record, record))
    out.append("};")
    out.append("")
    for _, narrow, columns in narrow_records(table):
        out.append("// Of a `%s` row only %s: the record of long lists that" % (
            table.sql_name, ", ".join(c.field for c in columns)))
        out.append("// read nothing else.")
        out.append("struct %s {" % narrow)
        for c in narrow_layout(columns):
            init = "{}" if c.nullable or not KINDS[c.kind][3] else KINDS[c.kind][3]
            out.append("  %s %s%s;" % (narrow_cpp_type(c), c.field, init))
        out.append("")
        out.append("  // The same columns of a whole record.")
        out.append("  [[nodiscard]] static %s of(const %s& row);" % (narrow, record))
        out.append("  [[nodiscard]] static std::vector<%s> ofEach(std::span<const %s> rows);" % (narrow, record))
        out.append("  // A whole record of these fields, every other one empty: for code")
        out.append("  // that shows a row and takes whole records.")
        out.append("  [[nodiscard]] %s widened() const;" % record)
        out.append("  [[nodiscard]] QString toString() const;")
        out.append("  friend bool operator==(const %s& a, const %s& b);" % (narrow, narrow))
        out.append("};")
        out.append("")
    if table.has_companion:
        comp = table.companion
        out.append("struct %s {" % comp)
        for c in table.columns:
            out.append("  Value<%s> %s{};" % (c.cpp_type, c.field))
        if table.has_rowid_slot:
            out.append("  Value<qint64> rowid{};")
        out.append("")
        if table.has_insert:
            required = [c for c in table.columns if c.required_on_insert]
            params = ", ".join("%s %s" % (KINDS[c.kind][2], c.field) for c in required)
            if required:
                names = ", ".join("`%s`" % c.field for c in required)
                out.append("  // %s present; every other slot as `rest` has it." % names)
            else:
                out.append("  // Every slot as `rest` has it.")
            out.append("  [[nodiscard]] static %s insert(%s);" % (comp, params))
            out.append("  [[nodiscard]] static %s insert(%s%s%s rest);" % (comp, params, ", " if params else "", comp))
        if table.has_copy:
            out.append("  // This companion with every slot that `changes` holds replaced.")
            out.append("  [[nodiscard]] %s copyWith(const %s& changes) const;" % (comp, comp))
        out.append("  // The present slots in their SQL form, in column order.")
        out.append("  [[nodiscard]] ColumnMap toColumns() const;")
        out.append("  [[nodiscard]] QString toString() const;")
        out.append("  friend bool operator==(const %s&, const %s&) = default;" % (comp, comp))
        out.append("};")
        out.append("")
        base = "Table<%s, %s>" % (record, comp)
    else:
        base = "TableBase"
    cls = table.class_name
    out.append("class %s final : public %s {" % (cls, base))
    out.append(" public:")
    if table.has_alias:
        out.append("  explicit %s(const TableDatabase& database, QString alias = {});" % cls)
    else:
        out.append("  explicit %s(const TableDatabase& database);" % cls)
    out.append("")
    out.append("  [[nodiscard]] static const TableSpec& description();")
    out.append("  // The record of a result row whose keys are the SQL column names, or")
    out.append("  // tablePrefix \".\" name. Throws RowMappingError for a NULL in a non-null")
    out.append("  // field or a stored value that is not of the column's kind.")
    out.append("  [[nodiscard]] %s map(const ResultRow& row, QStringView tablePrefix = {}) const;" % record)
    out.append("  // The same from a row copied out of a result; safe on any thread.")
    out.append("  [[nodiscard]] %s map(const CopiedRow& row) const;" % record)
    if table.has_alias:
        out.append("  [[nodiscard]] %s createAlias(QString alias) const;" % cls)
    out.append("};")
    out.append("")
    for _, narrow, _ in narrow_records(table):
        out.append("// Maps rows of `%s` to %s, reading only its columns." % (table.sql_name, narrow))
        out.append("class %sMapping {" % narrow)
        out.append(" public:")
        out.append("  explicit %sMapping(const %s& table) noexcept : table_(&table) {}" % (narrow, cls))
        out.append("")
        out.append("  [[nodiscard]] static const TableSpec& description();")
        out.append("  [[nodiscard]] %s map(const ResultRow& row, QStringView tablePrefix = {}) const;" % narrow)
        out.append("  [[nodiscard]] %s map(const CopiedRow& row) const;" % narrow)
        out.append("")
        out.append(" private:")
        out.append("  const %s* table_;" % cls)
        out.append("};")
        out.append("")
    out.append("}  // namespace pv")
    out.append("")
    out.append("template <>")
    out.append("struct std::hash<pv::%s> {" % record)
    out.append("  std::size_t operator()(const pv::%s& value) const { return value.hash(); }" % record)
    out.append("};")
    return "\n".join(out) + "\n"


def emit_source(table, source_name, header_path):
    record = table.record
    out = []
    out.append("// Generated by tools/generate_tables.py from %s: do not edit." % source_name)
    out.append('#include "%s"' % header_path)
    out.append("")
    out.append("#include <tuple>")
    out.append("#include <utility>")
    out.append("")
    out.append('#include "database/schema/internal/record_codec.h"')
    out.append("")
    # The constants sit in a namespace of the table's own, so that several
    # tables' units can be compiled as one batch.
    ns = "%s_table" % table.sql_name
    out.append("namespace pv {")
    out.append("namespace {")
    out.append("namespace %s {" % ns)
    out.append("")
    out.append("constexpr Column kColumns[] = {")
    for c in table.columns:
        out.append("    {.sqlName = %s," % cpp_string(c.sql_name))
        out.append("     .fieldName = %s," % cpp_string(c.field))
        out.append("     .kind = ColumnKind::%s," % KINDS[c.kind][0])
        out.append("     .nullable = %s," % ("true" if c.nullable else "false"))
        out.append("     .requiredOnInsert = %s," % ("true" if c.required_on_insert else "false"))
        out.append("     .autoIncrement = %s," % ("true" if c.auto_increment else "false"))
        out.append("     .sqlDefault = %s," % cpp_string(c.sql_default))
        out.append("     .clientDefault = ClientDefault::%s," % c.client_default)
        out.append("     .constraint = %s," % cpp_string(c.constraint))
        out.append("     .referencedTable = %s," % cpp_string(c.reference[0] if c.reference else ""))
        out.append("     .referencedColumn = %s," % cpp_string(c.reference[1] if c.reference else ""))
        out.append("     .minLength = %d," % c.min_length)
        out.append("     .maxLength = %d}," % c.max_length)
    out.append("};")
    out.append("constexpr int kPrimaryKey[] = {%s};" % ", ".join(str(i) for i in table.primary_key))
    out.append("constexpr TableSpec kSpec{.sqlName = %s," % cpp_string(table.sql_name))
    out.append("                          .recordName = %s," % cpp_string(record))
    out.append("                          .companionName = %s," % cpp_string(table.companion))
    out.append("                          .columns = kColumns,")
    out.append("                          .primaryKey = kPrimaryKey,")
    out.append("                          .hasRowidSlot = %s};" % ("true" if table.has_rowid_slot else "false"))
    out.append("")
    out.append("constexpr auto kFields = std::make_tuple(")
    out.append(",\n".join("    &%s::%s" % (record, c.field) for c in table.columns) + ");")
    if table.has_companion:
        comp = table.companion
        slots = ["&%s::%s" % (comp, c.field) for c in table.columns]
        if table.has_rowid_slot:
            slots.append("&%s::rowid" % comp)
        out.append("constexpr auto kSlots = std::make_tuple(")
        out.append(",\n".join("    " + s for s in slots) + ");")
    for _, narrow, columns in narrow_records(table):
        positions = [table.columns.index(c) for c in columns]
        out.append("constexpr Column k%sColumns[] = {%s};" % (narrow, ", ".join("kColumns[%d]" % i for i in positions)))
        key = [columns.index(table.columns[i]) for i in table.primary_key if table.columns[i] in columns]
        out.append("constexpr int k%sKey[] = {%s};" % (narrow, ", ".join(str(i) for i in key)))
        out.append("constexpr TableSpec k%sSpec{.sqlName = %s," % (narrow, cpp_string(table.sql_name)))
        out.append("                          .recordName = %s," % cpp_string(narrow))
        out.append("                          .companionName = \"\",")
        out.append("                          .columns = k%sColumns," % narrow)
        out.append("                          .primaryKey = k%sKey," % narrow)
        out.append("                          .hasRowidSlot = false};")
        out.append("constexpr auto k%sFields = std::make_tuple(" % narrow)
        out.append(",\n".join("    &%s::%s" % (narrow, c.field) for c in columns) + ");")
    out.append("")
    out.append("}  // namespace %s" % ns)
    out.append("}  // namespace")
    out.append("")
    body = len(out)
    out.append("QString %s::toString() const { return record_codec::recordText(kSpec, kFields, *this); }" % record)
    out.append("")
    out.append("std::size_t %s::hash() const { return record_codec::recordHash(kFields, *this); }" % record)
    out.append("")
    out.append("bool operator==(const %s& a, const %s& b) { return record_codec::recordsEqual(kFields, a, b); }"
               % (record, record))
    out.append("")
    if table.has_companion:
        comp = table.companion
        if table.has_insert:
            required = [c for c in table.columns if c.required_on_insert]
            params = ", ".join("%s %s" % (KINDS[c.kind][2], c.field) for c in required)
            args = ", ".join("std::move(%s)" % c.field for c in required)
            out.append("%s %s::insert(%s) { return insert(%s%s%s{}); }" % (
                comp, comp, params, args, ", " if args else "", comp))
            out.append("")
            out.append("%s %s::insert(%s%s%s rest) {" % (comp, comp, params, ", " if params else "", comp))
            for c in required:
                out.append("  rest.%s = std::move(%s);" % (c.field, c.field))
            out.append("  return rest;")
            out.append("}")
            out.append("")
        if table.has_copy:
            out.append("%s %s::copyWith(const %s& changes) const {" % (comp, comp, comp))
            out.append("  return record_codec::companionWith(kSlots, *this, changes);")
            out.append("}")
            out.append("")
        out.append("ColumnMap %s::toColumns() const { return record_codec::companionColumns(kSpec, kSlots, *this); }"
                   % comp)
        out.append("")
        out.append("QString %s::toString() const { return record_codec::companionText(kSpec, kSlots, *this); }"
                   % comp)
        out.append("")
    cls = table.class_name
    base = "Table" if table.has_companion else "TableBase"
    if table.has_alias:
        out.append("%s::%s(const TableDatabase& database, QString alias)" % (cls, cls))
        out.append("    : %s(kSpec, database, std::move(alias)) {}" % base)
    else:
        out.append("%s::%s(const TableDatabase& database) : %s(kSpec, database, QString()) {}" % (cls, cls, base))
    out.append("")
    out.append("const TableSpec& %s::description() { return kSpec; }" % cls)
    out.append("")
    out.append("%s %s::map(const ResultRow& row, QStringView tablePrefix) const {" % (record, cls))
    out.append("  return record_codec::mapRecord<%s>(kSpec, kFields, row, tablePrefix, database().computerClock());"
               % record)
    out.append("}")
    out.append("")
    out.append("%s %s::map(const CopiedRow& row) const {" % (record, cls))
    out.append("  return record_codec::mapRecord<%s>(kSpec, kFields, row, {}, database().computerClock());" % record)
    out.append("}")
    if table.has_alias:
        out.append("")
        out.append("%s %s::createAlias(QString alias) const { return %s(database(), std::move(alias)); }"
                   % (cls, cls, cls))
    for _, narrow, columns in narrow_records(table):
        spec, fields = "k%sSpec" % narrow, "k%sFields" % narrow
        out.append("")
        out.append("%s %s::of(const %s& row) {" % (narrow, narrow, record))
        out.append("  return {%s};" % ", ".join(
            ("narrowCode(row.%s)" if narrow_cpp_type(c) == "qint8" else "row.%s") % c.field
            for c in narrow_layout(columns)))
        out.append("}")
        out.append("")
        out.append("std::vector<%s> %s::ofEach(std::span<const %s> rows) {" % (narrow, narrow, record))
        out.append("  std::vector<%s> narrowed;" % narrow)
        out.append("  narrowed.reserve(rows.size());")
        out.append("  for (const %s& row : rows) narrowed.push_back(of(row));" % record)
        out.append("  return narrowed;")
        out.append("}")
        out.append("")
        out.append("%s %s::widened() const {" % (record, narrow))
        out.append("  %s row;" % record)
        out.extend("  row.%s = %s;" % (c.field, c.field) for c in columns)
        out.append("  return row;")
        out.append("}")
        out.append("")
        out.append("QString %s::toString() const { return record_codec::recordText(%s, %s, *this); }"
                   % (narrow, spec, fields))
        out.append("")
        out.append("bool operator==(const %s& a, const %s& b) { return record_codec::recordsEqual(%s, a, b); }"
                   % (narrow, narrow, fields))
        out.append("")
        out.append("const TableSpec& %sMapping::description() { return %s; }" % (narrow, spec))
        out.append("")
        out.append("%s %sMapping::map(const ResultRow& row, QStringView tablePrefix) const {" % (narrow, narrow))
        out.append("  return record_codec::mapRecord<%s>(%s, %s, row, tablePrefix, table_->database().computerClock());"
                   % (narrow, spec, fields))
        out.append("}")
        out.append("")
        out.append("%s %sMapping::map(const CopiedRow& row) const {" % (narrow, narrow))
        out.append("  return record_codec::mapRecord<%s>(%s, %s, row, {}, table_->database().computerClock());"
                   % (narrow, spec, fields))
        out.append("}")
    out.append("")
    out.append("}  // namespace pv")
    out[body:] = [re.sub(r"\bk(\w*)(Spec|Fields|Slots)\b", ns + r"::k\1\2", line) for line in out[body:]]
    return "\n".join(out) + "\n"


def emit_batch_source(tables, source_name):
    """One unit that compiles several tables' units, so that their common
    headers are read once for the batch."""
    out = ["// Generated by tools/generate_tables.py from %s: do not edit." % source_name]
    out.extend('#include "database/tables/%s_table.cpp"' % table.sql_name for table in tables)
    return "\n".join(out) + "\n"


def emit_json_source(tables, source_name):
    """Every record's toJson in one unit, the only one that compiles the JSON library."""
    out = []
    out.append("// Generated by tools/generate_tables.py from %s: do not edit." % source_name)
    out.append("// The JSON forms of the row records, in one unit so that the JSON library")
    out.append("// is compiled once for all the tables.")
    out.append("#include <tuple>")
    out.append("")
    out.append('#include "database/schema/internal/record_json_forms.h"')
    for table in tables:
        out.append('#include "database/tables/%s_table.h"' % table.sql_name)
    out.append("")
    out.append("namespace pv {")
    for table in tables:
        record = table.record
        out.append("")
        out.append("RecordJson %s::toJson(const ComputerClock& clock) const {" % record)
        out.append("  static constexpr auto kFields = std::make_tuple(")
        out.append(",\n".join("      &%s::%s" % (record, c.field) for c in table.columns) + ");")
        out.append("  return record_codec::recordJson(%s::description(), kFields, *this, clock);" % table.class_name)
        out.append("}")
    out.append("")
    out.append("}  // namespace pv")
    return "\n".join(out) + "\n"


def snake_case(type_name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", type_name).lower()


def emit_registry_header(tables, registry, source_name):
    out = []
    out.append("// Generated by tools/generate_tables.py from %s: do not edit." % source_name)
    out.append("// The tables of a document, in declaration order: the order in which a new")
    out.append("// document creates them, so that a reference names only a table above it.")
    out.append("// Each table object is built on first use and kept for the life of this")
    out.append("// object; the document database derives from it. Used on the one thread")
    out.append("// that owns the connection.")
    out.append("#pragma once")
    out.append("")
    out.append("#include <QAnyStringView>")
    out.append("")
    out.append("#include <cstddef>")
    out.append("#include <memory>")
    out.append("#include <vector>")
    out.append("")
    out.append("namespace pv {")
    out.append("")
    out.append("class TableBase;")
    out.append("class TableDatabase;")
    out.extend("class %s;" % t.class_name for t in tables)
    out.append("")
    out.append("class %s {" % registry)
    out.append(" public:")
    out.append("  static constexpr std::size_t kTableCount = %d;" % len(tables))
    out.append("")
    out.append("  // Keeps a reference to the database, which must outlive this object.")
    out.append("  explicit %s(const TableDatabase& database);" % registry)
    out.append("  virtual ~%s();" % registry)
    out.append("  %s(const %s&) = delete;" % (registry, registry))
    out.append("  %s& operator=(const %s&) = delete;" % (registry, registry))
    out.append("")
    for t in tables:
        out.append("  [[nodiscard]] const %s& %s() const;" % (t.class_name, lower_camel(t.sql_name)))
    out.append("")
    out.append("  // Every table object in declaration order, building those not built yet.")
    out.append("  [[nodiscard]] std::vector<const TableBase*> allSchemaEntities() const;")
    out.append("  // The schema entities that are tables: with this schema, all of them.")
    out.append("  [[nodiscard]] std::vector<const TableBase*> allTables() const;")
    out.append("  // The table of an SQL name, or nullptr when no table of the schema has it.")
    out.append("  [[nodiscard]] const TableBase* findTable(QAnyStringView sqlName) const;")
    out.append("  // The same for a name that must be one: throws ArgumentError otherwise.")
    out.append("  [[nodiscard]] const TableBase& tableNamed(QAnyStringView sqlName) const;")
    out.append("")
    out.append(" private:")
    out.append("  // The table objects, declared in the source: one pointer here rather")
    out.append("  // than one per table keeps every unit that includes this header from")
    out.append("  // instantiating a smart pointer for each table.")
    out.append("  struct Slots;")
    out.append("  const TableDatabase* database_;")
    out.append("  std::unique_ptr<Slots> slots_;")
    out.append("};")
    out.append("")
    out.append("}  // namespace pv")
    return "\n".join(out) + "\n"


def emit_registry_source(tables, registry, source_name, header_path):
    out = []
    out.append("// Generated by tools/generate_tables.py from %s: do not edit." % source_name)
    out.append('#include "%s"' % header_path)
    out.append("")
    out.append("#include <QLatin1StringView>")
    out.append("")
    out.append("#include <algorithm>")
    out.append("#include <string>")
    out.append("")
    out.append('#include "core/error.h"')
    out.extend('#include "database/tables/%s_table.h"' % t.sql_name for t in sorted(tables, key=lambda t: t.sql_name))
    out.append("")
    out.append("namespace pv {")
    out.append("namespace {")
    out.append("")
    out.append("template <class T>")
    out.append("const T& built(std::unique_ptr<T>& slot, const TableDatabase& database) {")
    out.append("  if (!slot) slot = std::make_unique<T>(database);")
    out.append("  return *slot;")
    out.append("}")
    out.append("")
    out.append("struct Entry {")
    out.append("  QLatin1StringView sqlName;")
    out.append("  const TableBase& (*table)(const %s&);" % registry)
    out.append("};")
    out.append("")
    out.append("// In declaration order.")
    out.append("const Entry kEntries[] = {")
    for t in tables:
        out.append("    {QLatin1StringView(%s), [](const %s& r) -> const TableBase& { return r.%s(); }}," % (
            cpp_string(t.sql_name), registry, lower_camel(t.sql_name)))
    out.append("};")
    out.append("static_assert(std::size(kEntries) == %s::kTableCount);" % registry)
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("struct %s::Slots {" % registry)
    for t in tables:
        out.append("  std::unique_ptr<%s> %s;" % (t.class_name, lower_camel(t.sql_name)))
    out.append("};")
    out.append("")
    out.append("%s::%s(const TableDatabase& database)" % (registry, registry))
    out.append("    : database_(&database), slots_(std::make_unique<Slots>()) {}")
    out.append("")
    out.append("%s::~%s() = default;" % (registry, registry))
    out.append("")
    for t in tables:
        name = lower_camel(t.sql_name)
        out.append("const %s& %s::%s() const { return built(slots_->%s, *database_); }" % (t.class_name, registry, name, name))
    out.append("")
    out.append("std::vector<const TableBase*> %s::allSchemaEntities() const {" % registry)
    out.append("  std::vector<const TableBase*> all;")
    out.append("  all.reserve(kTableCount);")
    out.append("  for (const Entry& entry : kEntries) all.push_back(&entry.table(*this));")
    out.append("  return all;")
    out.append("}")
    out.append("")
    out.append("std::vector<const TableBase*> %s::allTables() const { return allSchemaEntities(); }" % registry)
    out.append("")
    out.append("const TableBase* %s::findTable(QAnyStringView sqlName) const {" % registry)
    out.append("  const auto* found = std::find_if(std::begin(kEntries), std::end(kEntries), [&](const Entry& entry) {")
    out.append("    return QAnyStringView(entry.sqlName) == sqlName;")
    out.append("  });")
    out.append("  return found == std::end(kEntries) ? nullptr : &found->table(*this);")
    out.append("}")
    out.append("")
    out.append("const TableBase& %s::tableNamed(QAnyStringView sqlName) const {" % registry)
    out.append("  const TableBase* table = findTable(sqlName);")
    out.append("  if (table == nullptr) {")
    out.append('    throw ArgumentValueError("table", "is no table of the schema", sqlName.toString().toStdString());')
    out.append("  }")
    out.append("  return *table;")
    out.append("}")
    out.append("")
    out.append("}  // namespace pv")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, path)


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--definitions", required=True)
    arguments.add_argument("--out-dir")
    arguments.add_argument("--source-name", help="the description's name in generated comments")
    arguments.add_argument("--registry", help="also write the registry class of this name")
    arguments.add_argument("--batch-size", type=int, default=0,
                           help="also write database/tables/tables_<i>.cpp, each compiling this many tables' units")
    arguments.add_argument("--list-tables", action="store_true",
                           help="print the table names, ';'-separated, without checking the file")
    options = arguments.parse_args()

    try:
        with open(options.definitions, encoding="utf-8") as source:
            text = source.read()
    except OSError as error:
        print("%s: error: %s" % (options.definitions, error.strerror), file=sys.stderr)
        return 1

    if options.registry is not None and not TYPE_NAME.match(options.registry):
        print("generate_tables.py: --registry '%s' is not an UpperCamelCase name" % options.registry, file=sys.stderr)
        return 1

    if options.list_tables:
        # Only what the build needs to name its outputs; the build step checks the rest.
        names = [m.group(1) for m in re.finditer(r"^table\s+([a-z][a-z0-9_]*)", text, re.MULTILINE)]
        print(";".join(names), end="")
        return 0

    parser = Parser(options.definitions)
    tables = parser.parse(text)
    if parser.errors:
        for _, error in sorted(parser.errors, key=lambda e: e[0]):
            print(error, file=sys.stderr)
        return 1
    if not options.out_dir:
        print("generate_tables.py: --out-dir is required", file=sys.stderr)
        return 1
    source_name = options.source_name or os.path.basename(options.definitions)
    for table in tables:
        header = "database/tables/%s_table.h" % table.sql_name
        write_if_changed(os.path.join(options.out_dir, header), emit_header(table, source_name))
        write_if_changed(os.path.join(options.out_dir, "database/tables/%s_table.cpp" % table.sql_name),
                         emit_source(table, source_name, header))
    if options.batch_size > 0:
        for index, start in enumerate(range(0, len(tables), options.batch_size)):
            write_if_changed(os.path.join(options.out_dir, "database/tables/tables_%d.cpp" % index),
                             emit_batch_source(tables[start:start + options.batch_size], source_name))
    write_if_changed(os.path.join(options.out_dir, "database/tables/record_json.cpp"),
                     emit_json_source(tables, source_name))
    if options.registry:
        header = "database/schema/%s.h" % snake_case(options.registry)
        write_if_changed(os.path.join(options.out_dir, header),
                         emit_registry_header(tables, options.registry, source_name))
        write_if_changed(os.path.join(options.out_dir, "database/schema/%s.cpp" % snake_case(options.registry)),
                         emit_registry_source(tables, options.registry, source_name, header))
    return 0


if __name__ == "__main__":
    sys.exit(main())
