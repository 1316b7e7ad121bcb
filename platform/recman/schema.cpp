#include "platform/recman/schema.h"

#include "platform/recman/record_store.h"
#include "platform/recman/runs_store.h"

std::string schema_sql() { return std::string(records_schema_sql()) + runs_schema_sql(); }
