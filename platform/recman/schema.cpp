#include "platform/recman/schema.h"

#include "platform/recman/runs_store.h"

std::string schema_sql() {
  return std::string("CREATE TABLE records(pos INTEGER PRIMARY KEY, data BLOB NOT NULL);") + runs_schema_sql();
}
