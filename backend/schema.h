#pragma once

#include <string>
#include <vector>

#include "backend/sqlite_store.h"

namespace qcm::backend {

enum class ColumnType { integer, bigint, real, text, json, uuid, timestamptz, boolean };

struct Column {
    std::string name;
    ColumnType type;
    bool nullable = true;
    // Filled by the server when the row leaves it out: ids by the database, time stamps here.
    bool generated_id = false;
    bool now_default = false;
    const char* default_sql = nullptr;  // the SQL default that applies when left out
};

struct Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> unique_keys;  // the first one is the primary key
    bool per_user = false;                              // rows belong to their user_id
    bool read_only = false;    // no write privilege through the REST interface
    bool deletable = false;    // users may delete their own rows (the progress reset)
    bool append_only = false;  // rows are read and inserted, never changed

    const Column* find(const std::string& column) const;
    // PostgreSQL's name of a unique constraint: t_pkey, t_a_b_key.
    std::string constraint_name(const std::vector<std::string>& key) const;
};

const std::vector<Table>& tables();
const Table* find_table(const std::string& name);

const char* type_name(ColumnType type);  // PostgreSQL's name, for error messages

// Creates the tables when missing. Safe to run on every start.
void create_schema(Connection& c);

}  // namespace qcm::backend
