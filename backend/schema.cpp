#include "backend/schema.h"

#include <algorithm>
#include <set>

namespace qcm::backend {

namespace {

Column id_column() {
    Column c{"id", ColumnType::bigint, false};
    c.generated_id = true;
    return c;
}

Column user_id_column() {
    return Column{"user_id", ColumnType::uuid, false};
}

Column now_column(const std::string& name) {
    Column c{name, ColumnType::timestamptz, false};
    c.now_default = true;
    return c;
}

Column with_default(Column c, const char* sql) {
    c.default_sql = sql;
    return c;
}

Column required(const std::string& name, ColumnType type) {
    return Column{name, type, false};
}
Column optional(const std::string& name, ColumnType type) {
    return Column{name, type, true};
}

std::vector<Table> make_tables() {
    using T = ColumnType;
    std::vector<Table> t;
    t.push_back(
        {"qcm_questions",
         {id_column(), required("category", T::text), required("question", T::text),
          with_default(required("answers", T::json), "'[]'"), optional("explanation", T::text),
          optional("source", T::text), now_column("created_at"), optional("question_id", T::text),
          optional("figure", T::text)},
         // The bank's stable id of a question; rows without one never collide.
         {{"id"}, {"question_id"}},
         false,
         true});
    t.push_back(
        {"qcm_user_stats",
         {id_column(), user_id_column(), with_default(required("total_questions", T::integer), "0"),
          with_default(required("total_correct", T::integer), "0"),
          with_default(required("streak_days", T::integer), "0"), optional("last_session", T::text),
          now_column("created_at")},
         {{"id"}, {"user_id"}},
         true});
    t.push_back({"qcm_sessions",
                 {id_column(), user_id_column(), required("module", T::text),
                  with_default(required("score", T::integer), "0"),
                  with_default(required("total", T::integer), "0"),
                  with_default(required("percentage", T::real), "0"),
                  with_default(required("time_spent", T::real), "0"),
                  with_default(required("mistakes", T::text), "'[]'"), now_column("created_at"),
                  optional("client_id", T::uuid)},
                 // The client's own id of a session: a resent session is refused, not doubled.
                 {{"id"}, {"user_id", "client_id"}},
                 true,
                 false,
                 true});
    t.push_back({"qcm_module_stats",
                 {id_column(), user_id_column(), required("module", T::text),
                  with_default(required("attempts", T::integer), "0"),
                  with_default(required("total_questions", T::integer), "0"),
                  with_default(required("total_correct", T::integer), "0"),
                  with_default(required("best_score", T::real), "0"),
                  with_default(required("avg_time", T::real), "0"), now_column("created_at")},
                 {{"id"}, {"user_id", "module"}},
                 true,
                 false,
                 true});
    t.push_back({"qcm_bookmarks",
                 {id_column(), user_id_column(), required("module", T::text),
                  required("question_index", T::integer), now_column("created_at")},
                 {{"id"}},
                 true});
    t.push_back({"qcm_notes",
                 {id_column(), user_id_column(), required("module", T::text),
                  required("question_index", T::integer),
                  with_default(required("note", T::text), "''"), now_column("created_at")},
                 {{"id"}},
                 true});
    t.push_back(
        {"qcm_badges",
         {id_column(), user_id_column(), required("badge_name", T::text), now_column("created_at")},
         {{"id"}},
         true});
    // A finished mock exam is kept as it was: read and inserted, never changed.
    Table exam_attempts{
        "qcm_exam_attempts",
        {id_column(), user_id_column(), required("client_id", T::uuid), required("exam", T::text),
         required("started_at", T::timestamptz), with_default(required("duration_s", T::real), "0"),
         required("score", T::integer), required("total", T::integer),
         required("pass_mark", T::integer), required("passed", T::boolean),
         with_default(required("modules", T::json), "'[]'"),
         with_default(required("questions", T::json), "'[]'"), now_column("created_at")},
        {{"id"}, {"user_id", "client_id"}},
        true};
    exam_attempts.append_only = true;
    t.push_back(std::move(exam_attempts));
    return t;
}

std::string sql_type(const Column& c) {
    switch (c.type) {
        case ColumnType::integer:
        case ColumnType::bigint:
        case ColumnType::boolean:
            return "INTEGER";
        case ColumnType::real:
            return "REAL";
        default:
            return "TEXT";
    }
}

std::string sql_default(const Column& c) {
    return c.default_sql ? std::string(" DEFAULT ") + c.default_sql : std::string();
}

std::string table_ddl(const Table& t) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + t.name + " (";
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        if (i)
            sql += ", ";
        sql += c.name + " " + sql_type(c);
        if (c.generated_id) {
            sql += " PRIMARY KEY AUTOINCREMENT";
            continue;
        }
        if (!c.nullable)
            sql += " NOT NULL";
        sql += sql_default(c);
        if (c.name == "user_id")
            sql += " REFERENCES users(id) ON DELETE CASCADE";
    }
    for (std::size_t k = 1; k < t.unique_keys.size(); ++k) {
        sql += ", CONSTRAINT " + t.constraint_name(t.unique_keys[k]) + " UNIQUE (";
        for (std::size_t i = 0; i < t.unique_keys[k].size(); ++i) {
            sql += (i ? ", " : "") + t.unique_keys[k][i];
        }
        sql += ")";
    }
    return sql + ") STRICT";
}

// Brings a table made by an earlier version up to date: its missing columns are added (they
// are nullable or have a default) with the unique keys that use them.
void add_missing_columns(Connection& c, const Table& t) {
    std::set<std::string> present;
    Statement info = c.prepare("SELECT name FROM pragma_table_info(?)");
    info.bind(1, t.name);
    while (info.step()) present.insert(info.string_at(0));
    if (present.empty())
        return;
    std::set<std::string> added;
    for (const Column& col : t.columns) {
        if (present.count(col.name))
            continue;
        std::string sql = "ALTER TABLE " + t.name + " ADD COLUMN " + col.name + " " + sql_type(col);
        if (!col.nullable)
            sql += " NOT NULL";
        c.exec(sql + sql_default(col));
        added.insert(col.name);
    }
    for (std::size_t k = 1; k < t.unique_keys.size(); ++k) {
        const auto& key = t.unique_keys[k];
        if (std::none_of(key.begin(), key.end(),
                         [&](const std::string& n) { return added.count(n); }))
            continue;
        std::string sql =
            "CREATE UNIQUE INDEX IF NOT EXISTS " + t.constraint_name(key) + " ON " + t.name + " (";
        for (std::size_t i = 0; i < key.size(); ++i) sql += (i ? ", " : "") + key[i];
        c.exec(sql + ")");
    }
}

}  // namespace

const Column* Table::find(const std::string& column) const {
    for (const auto& c : columns) {
        if (c.name == column)
            return &c;
    }
    return nullptr;
}

std::string Table::constraint_name(const std::vector<std::string>& key) const {
    if (!unique_keys.empty() && key == unique_keys.front())
        return name + "_pkey";
    std::string out = name;
    for (const auto& k : key) out += "_" + k;
    return out + "_key";
}

const std::vector<Table>& tables() {
    static const std::vector<Table> all = make_tables();
    return all;
}

const Table* find_table(const std::string& name) {
    for (const auto& t : tables()) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

const char* type_name(ColumnType type) {
    switch (type) {
        case ColumnType::integer:
            return "integer";
        case ColumnType::bigint:
            return "bigint";
        case ColumnType::real:
            return "double precision";
        case ColumnType::text:
            return "text";
        case ColumnType::json:
            return "json";
        case ColumnType::uuid:
            return "uuid";
        case ColumnType::timestamptz:
            return "timestamp with time zone";
        case ColumnType::boolean:
            return "boolean";
    }
    return "text";
}

void create_schema(Connection& c) {
    Transaction tx(c);
    c.exec(
        "CREATE TABLE IF NOT EXISTS users ("
        " id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, encrypted_password TEXT NOT NULL,"
        " user_metadata TEXT NOT NULL DEFAULT '{}', email_confirmed_at TEXT,"
        " confirmation_sent_at TEXT, recovery_sent_at TEXT, last_sign_in_at TEXT,"
        " created_at TEXT NOT NULL, updated_at TEXT NOT NULL) STRICT");
    c.exec(
        "CREATE TABLE IF NOT EXISTS sessions ("
        " id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " created_at TEXT NOT NULL, refreshed_at TEXT) STRICT");
    c.exec(
        "CREATE TABLE IF NOT EXISTS refresh_tokens ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, token_hash TEXT NOT NULL UNIQUE,"
        " session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
        " revoked INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL) STRICT");
    c.exec(
        "CREATE TABLE IF NOT EXISTS one_time_tokens ("
        " token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE "
        "CASCADE,"
        " kind TEXT NOT NULL, expires_at INTEGER NOT NULL) STRICT");
    for (const auto& t : tables()) add_missing_columns(c, t);
    for (const auto& t : tables()) c.exec(table_ddl(t));
    c.exec("CREATE INDEX IF NOT EXISTS qcm_questions_category_idx ON qcm_questions (category)");
    for (const auto& t : tables()) {
        if (t.per_user) {
            c.exec("CREATE INDEX IF NOT EXISTS " + t.name + "_user_id_idx ON " + t.name +
                   " (user_id)");
        }
    }
    tx.commit();
}

}  // namespace qcm::backend
