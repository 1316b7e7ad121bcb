/*
 * Supplies the SQL that creates a new keyed file's tables: the counters' table separately, the
 * records and runs tables as one string.
 */
#include "platform/recman/schema.h"

#include "platform/recman/record_store.h"
#include "platform/recman/runs_store.h"

const char* keyed_file_table_sql() {
  return "CREATE TABLE keyed_file(spec BLOB NOT NULL, next_position INTEGER NOT NULL, record_count INTEGER NOT NULL, "
         "next_run INTEGER NOT NULL, generation INTEGER NOT NULL);";
}

std::string schema_sql() { return std::string(records_schema_sql()) + runs_schema_sql(); }
