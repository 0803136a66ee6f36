// The result column names of a Statement and, per table and prefix, where
// that table's columns stand among them. Shared by Statement and ResultRow.
#pragma once

#include <QString>

#include <vector>

#include "database/engine/statement.h"

namespace pv {

struct TableSpec;

struct Statement::Names {
  struct Resolved {
    const TableSpec* spec;
    QString prefix;
    std::vector<int> indices;
  };
  std::vector<QString> columns;
  std::vector<Resolved> resolved;
  int reprepared = 0;  // SQLite's count of re-preparations when these were read
};

}  // namespace pv
