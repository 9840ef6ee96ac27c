#include "backend/rest_api.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "backend/http_common.h"
#include "backend/jwt.h"
#include "backend/log.h"
#include "backend/progress_rpc.h"
#include "backend/rest_rows.h"
#include "backend/schema.h"
#include "backend/util.h"

namespace qcm::backend {

namespace {

struct Failure {
    RestError error;
};

[[noreturn]] void fail(int status, std::string code, std::string message,
                       ordered_json details = nullptr, ordered_json hint = nullptr) {
    throw Failure{
        {status, std::move(code), std::move(message), std::move(details), std::move(hint)}};
}

struct Caller {
    bool user = false;
    std::string id;
};

int refusal_status(const Caller& caller) {
    return caller.user ? 403 : 401;
}

[[noreturn]] void permission_denied(const Caller& caller, const Table& t) {
    fail(refusal_status(caller), "42501", "permission denied for table " + t.name);
}

[[noreturn]] void policy_violation(const Caller& caller, const Table& t, bool using_expression) {
    fail(refusal_status(caller), "42501",
         std::string("new row violates row-level security policy") +
             (using_expression ? " (USING expression)" : "") + " for table \"" + t.name + "\"");
}

[[noreturn]] void invalid_input(const Column& c, const std::string& text) {
    fail(400, "22P02",
         std::string("invalid input syntax for type ") + type_name(c.type) + ": \"" + text + "\"");
}

[[noreturn]] void unknown_column(const Table& t, const std::string& name) {
    fail(400, "42703", "column " + t.name + "." + name + " does not exist");
}

const Column& column_or_fail(const Table& t, const std::string& name) {
    const Column* c = t.find(name);
    if (!c)
        unknown_column(t, name);
    return *c;
}

// integer columns hold 32 bits, bigint ones (the ids) 64.
std::int64_t checked_range(const Column& c, long long v, bool overflow, const std::string& raw) {
    const bool narrow = c.type == ColumnType::integer;
    if (overflow || (narrow && (v < INT_MIN || v > INT_MAX))) {
        fail(400, "22003", "value \"" + raw + "\" is out of range for type " + type_name(c.type));
    }
    return v;
}

std::int64_t parse_integer(const Column& c, const std::string& raw) {
    const std::string text = trim(raw);
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0')
        invalid_input(c, raw);
    return checked_range(c, v, errno == ERANGE, raw);
}

double parse_real(const Column& c, const std::string& raw) {
    const std::string text = trim(raw);
    for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != '+' &&
            ch != 'e' && ch != 'E') {
            invalid_input(c, raw);
        }
    }
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        invalid_input(c, raw);
    return v;
}

// PostgreSQL's spellings of a boolean, as 1 or 0.
std::int64_t parse_boolean(const Column& c, const std::string& raw) {
    const std::string text = to_lower_ascii(trim(raw));
    for (const char* yes : {"t", "true", "y", "yes", "on", "1"}) {
        if (text == yes)
            return 1;
    }
    for (const char* no : {"f", "false", "n", "no", "off", "0"}) {
        if (text == no)
            return 0;
    }
    invalid_input(c, raw);
}

// A filter value (text) as the column's type.
Value value_from_text(const Column& c, const std::string& text) {
    switch (c.type) {
        case ColumnType::boolean:
            return parse_boolean(c, text);
        case ColumnType::integer:
        case ColumnType::bigint:
            return parse_integer(c, text);
        case ColumnType::real:
            return parse_real(c, text);
        case ColumnType::uuid:
            if (!is_uuid(trim(text)))
                invalid_input(c, text);
            return to_lower_ascii(trim(text));
        case ColumnType::timestamptz: {
            auto t = parse_timestamp(trim(text));
            if (!t)
                invalid_input(c, text);
            return format_timestamptz(*t);
        }
        case ColumnType::json: {
            if (!json_depth_ok(text, max_json_depth))
                invalid_input(c, text);
            auto parsed = ordered_json::parse(text, nullptr, false);
            if (parsed.is_discarded())
                invalid_input(c, text);
            return parsed.dump();
        }
        case ColumnType::text:
            return text;
    }
    return text;
}

// A body value (JSON) as the column's type; strings are read as their text, as PostgreSQL does.
Value value_from_json(const Column& c, const ordered_json& v) {
    if (v.is_null())
        return nullptr;
    switch (c.type) {
        case ColumnType::integer:
        case ColumnType::bigint:
            if (v.is_number_integer()) {
                const bool overflow =
                    v.is_number_unsigned() &&
                    v.get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX);
                return checked_range(c, overflow ? 0 : v.get<std::int64_t>(), overflow, v.dump());
            }
            return parse_integer(c, v.is_string() ? v.get<std::string>() : v.dump());
        case ColumnType::real:
            if (v.is_number())
                return v.get<double>();
            return parse_real(c, v.is_string() ? v.get<std::string>() : v.dump());
        case ColumnType::json:
            return v.dump();
        case ColumnType::boolean:
            if (v.is_boolean())
                return static_cast<std::int64_t>(v.get<bool>() ? 1 : 0);
            return parse_boolean(c, v.is_string() ? v.get<std::string>() : v.dump());
        case ColumnType::text:
            return v.is_string() ? v.get<std::string>() : v.dump();
        case ColumnType::uuid:
        case ColumnType::timestamptz:
            return value_from_text(c, v.is_string() ? v.get<std::string>() : v.dump());
    }
    return nullptr;
}

void append_cell(std::string& out, const Statement& st, int col, const Column& c) {
    if (st.is_null(col)) {
        out += "null";
        return;
    }
    switch (c.type) {
        case ColumnType::integer:
        case ColumnType::bigint:
            out += std::to_string(st.int_at(col));
            break;
        case ColumnType::real:
            out += nlohmann::json(st.real_at(col)).dump();
            break;
        case ColumnType::json:
            out += st.text_at(col);
            break;
        case ColumnType::boolean:
            out += st.int_at(col) != 0 ? "true" : "false";
            break;
        default:
            append_json_string(out, st.text_at(col));
    }
}

}  // namespace

std::size_t append_rows(std::string& out, Statement& st, const std::vector<const Column*>& cols,
                        bool single) {
    std::size_t n = 0;
    if (!single)
        out += '[';
    while (st.step()) {
        if (n++)
            out += ',';
        out += '{';
        for (std::size_t i = 0; i < cols.size(); ++i) {
            if (i)
                out += ',';
            append_json_string(out, cols[i]->name);
            out += ':';
            append_cell(out, st, static_cast<int>(i), *cols[i]);
        }
        out += '}';
    }
    if (!single)
        out += ']';
    return n;
}

std::string column_list(const std::vector<const Column*>& cols) {
    std::string out;
    for (std::size_t i = 0; i < cols.size(); ++i) out += (i ? ", " : "") + cols[i]->name;
    return out;
}

namespace {

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto pos = text.find(sep, start);
        out.push_back(text.substr(start, pos - start));
        if (pos == std::string::npos)
            return out;
        start = pos + 1;
    }
}

// Values of in.(a,"b,c",d).
std::vector<std::string> parse_in_list(const std::string& list, const std::string& raw) {
    if (list.size() < 2 || list.front() != '(' || list.back() != ')') {
        fail(400, "PGRST100", "\"failed to parse filter (" + raw + ")\" (line 1, column 4)",
             "unexpected end of input expecting \"(\"");
    }
    std::vector<std::string> out;
    const std::string body = list.substr(1, list.size() - 2);
    if (body.empty())
        return out;
    std::string item;
    bool quoted = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char ch = body[i];
        if (quoted) {
            if (ch == '\\' && i + 1 < body.size()) {
                item += body[++i];
            } else if (ch == '"') {
                quoted = false;
            } else {
                item += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            out.push_back(item);
            item.clear();
        } else {
            item += ch;
        }
    }
    out.push_back(item);
    return out;
}

struct Preferences {
    bool representation = false;
    std::string resolution;  // merge-duplicates, ignore-duplicates or empty
    bool count = false;
};

Preferences parse_prefer(const httplib::Request& req) {
    Preferences p;
    const std::size_t n = req.get_header_value_count("Prefer");
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& token : split(req.get_header_value("Prefer", i), ',')) {
            const std::string t = trim(token);
            if (t == "return=representation")
                p.representation = true;
            if (t == "return=minimal" || t == "return=headers-only")
                p.representation = false;
            if (t == "resolution=merge-duplicates" || t == "resolution=ignore-duplicates") {
                p.resolution = t.substr(11);
            }
            if (t == "count=exact" || t == "count=planned" || t == "count=estimated")
                p.count = true;
        }
    }
    return p;
}

// What the query string asks for: filters, selected columns, order, limits, conflict target.
struct Query {
    std::vector<const Column*> columns;
    std::vector<std::string> conditions;
    std::vector<Value> values;
    std::string order;
    std::optional<std::int64_t> limit;
    std::int64_t offset = 0;
    std::vector<std::string> on_conflict;
};

void parse_select(const Table& t, const std::string& text, Query& q) {
    q.columns.clear();
    for (const auto& item : split(text, ',')) {
        const std::string name = trim(item);
        if (name == "*") {
            for (const auto& c : t.columns) q.columns.push_back(&c);
        } else if (name.empty() || name.find_first_of(":()!.->\"") != std::string::npos) {
            fail(400, "PGRST100",
                 "\"failed to parse select parameter (" + text + ")\" (line 1, column 1)",
                 "qcm-backend reads plain column names only");
        } else {
            q.columns.push_back(&column_or_fail(t, name));
        }
    }
}

void parse_order(const Table& t, const std::string& text, Query& q) {
    for (const auto& item : split(text, ',')) {
        auto parts = split(trim(item), '.');
        if (parts.empty() || parts.size() > 3 || parts[0].empty()) {
            fail(400, "PGRST100", "\"failed to parse order (" + text + ")\" (line 1, column 1)",
                 "unexpected \"" + item +
                     "\" expecting \"asc\", \"desc\", \"nullsfirst\" or \"nullslast\"");
        }
        const Column& c = column_or_fail(t, parts[0]);
        bool desc = false;
        std::optional<bool> nulls_first;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "asc" && i == 1) {
                desc = false;
            } else if (parts[i] == "desc" && i == 1) {
                desc = true;
            } else if (parts[i] == "nullsfirst" && !nulls_first) {
                nulls_first = true;
            } else if (parts[i] == "nullslast" && !nulls_first) {
                nulls_first = false;
            } else {
                fail(400, "PGRST100", "\"failed to parse order (" + text + ")\" (line 1, column 1)",
                     "unexpected \"" + parts[i] +
                         "\" expecting \"asc\", \"desc\", \"nullsfirst\" or \"nullslast\"");
            }
        }
        // PostgreSQL puts nulls last going up and first going down.
        const bool first = nulls_first.value_or(desc);
        q.order +=
            c.name + (desc ? " DESC" : " ASC") + (first ? " NULLS FIRST" : " NULLS LAST") + ", ";
    }
}

std::int64_t parse_count(const std::string& name, const std::string& text) {
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0) {
        fail(400, "PGRST100", "\"failed to parse " + name + " (" + text + ")\" (line 1, column 1)");
    }
    return v;
}

void parse_filter(const Table& t, const std::string& name, const std::string& raw, Query& q) {
    const Column& c = column_or_fail(t, name);
    std::string rest = raw;
    bool negate = false;
    if (rest.rfind("not.", 0) == 0) {
        negate = true;
        rest = rest.substr(4);
    }
    auto dot = rest.find('.');
    const std::string op = rest.substr(0, dot);
    const std::string value = dot == std::string::npos ? std::string{} : rest.substr(dot + 1);
    static const std::map<std::string, std::string> comparisons = {
        {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
    std::string cond;
    if (dot == std::string::npos) {
        fail(400, "PGRST100", "\"failed to parse filter (" + raw + ")\" (line 1, column 1)",
             "unexpected end of input expecting operator (eq, neq, gt, gte, lt, lte, is, in)");
    } else if (auto it = comparisons.find(op); it != comparisons.end()) {
        q.values.push_back(value_from_text(c, value));
        cond = c.name + " " + it->second + " ?";
    } else if (op == "is" && (value == "null" || value == "not_null")) {
        cond = c.name + (value == "null" ? " IS NULL" : " IS NOT NULL");
    } else if (op == "in") {
        const auto items = parse_in_list(value, raw);
        cond = c.name + " IN (";
        for (std::size_t i = 0; i < items.size(); ++i) {
            q.values.push_back(value_from_text(c, items[i]));
            cond += i ? ", ?" : "?";
        }
        cond += ")";
    } else {
        fail(400, "PGRST100", "\"failed to parse filter (" + raw + ")\" (line 1, column 1)",
             "unknown operator \"" + op + "\"");
    }
    q.conditions.push_back(negate ? "NOT (" + cond + ")" : cond);
}

Query parse_query_string(const Table& t, const httplib::Request& req) {
    Query q;
    parse_select(t, "*", q);
    for (const auto& [key, value] : parse_query(req.target)) {
        if (key == "select") {
            parse_select(t, value, q);
        } else if (key == "order") {
            parse_order(t, value, q);
        } else if (key == "limit") {
            q.limit = parse_count(key, value);
        } else if (key == "offset") {
            q.offset = parse_count(key, value);
        } else if (key == "on_conflict") {
            for (const auto& item : split(value, ',')) {
                q.on_conflict.push_back(column_or_fail(t, trim(item)).name);
            }
        } else if (key == "columns" || key == "apikey") {
            continue;
        } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
            fail(400, "PGRST100",
                 "\"failed to parse logic tree (" + value + ")\" (line 1, column 1)",
                 "qcm-backend reads equality-style filters only");
        } else {
            parse_filter(t, key, value, q);
        }
    }
    return q;
}

std::string where_clause(const Query& q, const Table& t, const Caller& caller,
                         std::vector<Value>& values) {
    std::vector<std::string> conds = q.conditions;
    values = q.values;
    if (t.per_user) {
        conds.push_back("user_id = ?");
        values.push_back(caller.id);
    }
    std::string out;
    for (std::size_t i = 0; i < conds.size(); ++i) out += (i ? " AND " : " WHERE ") + conds[i];
    return out;
}

std::optional<std::set<std::string>> columns_param(const Table& t, const httplib::Request& req) {
    for (const auto& [key, value] : parse_query(req.target)) {
        if (key != "columns")
            continue;
        std::set<std::string> out;
        for (auto name : split(value, ',')) {
            name = trim(name);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                name = name.substr(1, name.size() - 2);
            }
            if (!t.find(name)) {
                fail(400, "PGRST204",
                     "Could not find the '" + name + "' column of '" + t.name +
                         "' in the schema cache");
            }
            out.insert(name);
        }
        return out;
    }
    return std::nullopt;
}

ordered_json parse_body(const std::string& body) {
    if (!json_depth_ok(body, max_json_depth))
        fail(400, "PGRST102", "Empty or invalid json");
    auto doc = ordered_json::parse(body, nullptr, false);
    if (doc.is_discarded())
        fail(400, "PGRST102", "Empty or invalid json");
    return doc;
}

using Cells = std::vector<std::pair<const Column*, Value>>;

Cells read_cells(const Table& t, const ordered_json& row,
                 const std::optional<std::set<std::string>>& only) {
    if (!row.is_object())
        fail(400, "PGRST102", "Empty or invalid json");
    Cells cells;
    for (const auto& [key, value] : row.items()) {
        const Column* c = t.find(key);
        if (!c) {
            fail(400, "PGRST204",
                 "Could not find the '" + key + "' column of '" + t.name + "' in the schema cache");
        }
        if (only && !only->count(key))
            continue;
        cells.emplace_back(c, value_from_json(*c, value));
    }
    return cells;
}

const Value* cell(const Cells& cells, const std::string& name) {
    for (const auto& [c, v] : cells) {
        if (c->name == name)
            return &v;
    }
    return nullptr;
}

std::string value_text(const Value& v) {
    if (auto* i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v))
        return nlohmann::json(*d).dump();
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    return "null";
}

bool owned_by(const Cells& cells, const Caller& caller) {
    const Value* v = cell(cells, "user_id");
    return v && std::holds_alternative<std::string>(*v) && std::get<std::string>(*v) == caller.id;
}

// Turns a constraint failure of SQLite into PostgreSQL's error.
[[noreturn]] void constraint_failure(const SqliteError& e, const Table& t, const Cells& cells) {
    std::string message = e.what();
    auto colon = message.find(": ");
    std::vector<std::string> cols;
    if (colon != std::string::npos) {
        for (auto item : split(message.substr(colon + 2), ',')) {
            item = trim(item);
            auto dot = item.find('.');
            cols.push_back(dot == std::string::npos ? item : item.substr(dot + 1));
        }
    }
    switch (e.code()) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY: {
            std::string names, vals;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                names += (i ? ", " : "") + cols[i];
                const Value* v = cell(cells, cols[i]);
                vals += (i ? ", " : "") + (v ? value_text(*v) : std::string("null"));
            }
            fail(409, "23505",
                 "duplicate key value violates unique constraint \"" + t.constraint_name(cols) +
                     "\"",
                 "Key (" + names + ")=(" + vals + ") already exists.");
        }
        case SQLITE_CONSTRAINT_NOTNULL:
            fail(400, "23502",
                 "null value in column \"" + (cols.empty() ? std::string("?") : cols[0]) +
                     "\" of relation \"" + t.name + "\" violates not-null constraint");
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            fail(409, "23503",
                 "insert or update on table \"" + t.name + "\" violates foreign key constraint \"" +
                     t.name + "_user_id_fkey\"",
                 "Key is not present in table \"users\".");
        default:
            throw e;
    }
}

// SQLite's rowid key refuses a null as a "datatype mismatch" (when a row is written, as
// PostgreSQL checks it); PostgreSQL's identity key calls it a not-null violation.
void null_key_failure(const Table& t, const Cells& cells) {
    for (const auto& [c, v] : cells) {
        if (c->generated_id && std::holds_alternative<std::nullptr_t>(v)) {
            fail(400, "23502",
                 "null value in column \"" + c->name + "\" of relation \"" + t.name +
                     "\" violates not-null constraint");
        }
    }
}

bool accepts_single_object(const httplib::Request& req) {
    return req.get_header_value("Accept").find("application/vnd.pgrst.object+json") !=
           std::string::npos;
}

// Sends rows written by append_rows; a request for one object gets 406 unless exactly one came.
void send_rows(const httplib::Request& req, httplib::Response& res, int status, std::string body,
               std::size_t n, const std::string& content_range) {
    if (accepts_single_object(req)) {
        if (n != 1) {
            fail(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                 "The result contains " + std::to_string(n) + " rows");
        }
        res.set_content(body.substr(1, body.size() - 2),
                        "application/vnd.pgrst.object+json; charset=utf-8");
    } else {
        res.set_content(std::move(body), json_type);
    }
    res.status = status;
    res.set_header("Content-Range", content_range);
}

class TableRequest {
  public:
    TableRequest(Store& store, const Table& t, const Caller& caller, const httplib::Request& req,
                 httplib::Response& res)
        : store_(store), t_(t), caller_(caller), req_(req), res_(res) {}

    void select() {
        Query q = parse_query_string(t_, req_);
        Preferences prefer = parse_prefer(req_);
        if (t_.per_user && !caller_.user)
            permission_denied(caller_, t_);
        std::vector<Value> values;
        const std::string where = where_clause(q, t_, caller_, values);
        std::string sql = "SELECT " + column_list(q.columns) + " FROM " + t_.name + where +
                          " ORDER BY " + q.order + "rowid";
        if (q.limit || q.offset) {
            sql += " LIMIT " + std::to_string(q.limit.value_or(-1)) + " OFFSET " +
                   std::to_string(q.offset);
        }
        auto c = store_.connection();
        auto st = c->prepare(sql);
        st.bind_all(values);
        std::string body;
        body.reserve(4096);
        const std::size_t n = append_rows(body, st, q.columns, false);
        std::string total = "*";
        if (prefer.count) {
            auto count = c->prepare("SELECT COUNT(*) FROM " + t_.name + where);
            count.bind_all(values);
            count.step();
            total = std::to_string(count.int_at(0));
        }
        const std::string range =
            n ? std::to_string(q.offset) + "-" +
                    std::to_string(q.offset + static_cast<std::int64_t>(n) - 1)
              : std::string("*");
        send_rows(req_, res_, 200, std::move(body), n, range + "/" + total);
    }

    void insert() {
        Query q = parse_query_string(t_, req_);
        Preferences prefer = parse_prefer(req_);
        ordered_json doc = parse_body(req_.body);
        if (!doc.is_object() && !doc.is_array())
            fail(400, "PGRST102", "Empty or invalid json");
        if (!writable())
            permission_denied(caller_, t_);
        const auto only = columns_param(t_, req_);
        std::vector<Cells> rows;
        if (doc.is_object()) {
            rows.push_back(read_cells(t_, doc, only));
        } else {
            for (const auto& item : doc) rows.push_back(read_cells(t_, item, only));
        }
        const bool upsert = !prefer.resolution.empty();
        std::vector<std::string> target = q.on_conflict;
        if (upsert && target.empty())
            target = t_.unique_keys.front();
        // Merging into a row is an update, which an append-only table grants nobody.
        if (upsert && t_.append_only && prefer.resolution == "merge-duplicates")
            permission_denied(caller_, t_);
        if (upsert && !is_unique_key(target)) {
            fail(400, "42P10",
                 "there is no unique or exclusion constraint matching the ON CONFLICT columns");
        }

        auto c = store_.connection();
        Transaction tx(*c);
        std::string body = "[";
        std::size_t n = 0;
        bool inserted_any = rows.empty();
        for (auto& cells : rows) {
            if (t_.per_user && !owned_by(cells, caller_)) {
                policy_violation(caller_, t_, false);
            }
            bool exists = false;
            if (upsert) {
                exists = existing_owner_check(*c, target, cells);
                inserted_any = inserted_any || !exists;
            } else {
                inserted_any = true;
            }
            const std::size_t payload = cells.size();
            const std::string now = format_timestamptz(now_micros());
            for (const auto& col : t_.columns) {
                if (col.now_default && !cell(cells, col.name))
                    cells.emplace_back(&col, now);
            }
            std::string sql = "INSERT INTO " + t_.name;
            if (cells.empty()) {
                sql += " DEFAULT VALUES";
            } else {
                std::string names, marks;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    names += (i ? ", " : "") + cells[i].first->name;
                    marks += i ? ", ?" : "?";
                }
                sql += " (" + names + ") VALUES (" + marks + ")";
            }
            if (upsert) {
                std::string key;
                for (std::size_t i = 0; i < target.size(); ++i) key += (i ? ", " : "") + target[i];
                std::string sets;
                for (std::size_t i = 0; i < payload; ++i) {
                    const std::string& name = cells[i].first->name;
                    sets += (i ? ", " : "") + name + " = excluded." + name;
                }
                sql += " ON CONFLICT (" + key + ")";
                sql += prefer.resolution == "merge-duplicates" && payload ? " DO UPDATE SET " + sets
                                                                          : " DO NOTHING";
            }
            sql += " RETURNING " + column_list(q.columns);
            std::vector<Value> values;
            for (const auto& [col, v] : cells) values.push_back(v);
            try {
                auto st = c->prepare(sql);
                st.bind_all(values);
                std::string one;
                std::size_t got = append_rows(one, st, q.columns, false);
                if (got) {
                    if (n)
                        body += ',';
                    body += one.substr(1, one.size() - 2);
                    n += got;
                }
            } catch (const SqliteError& e) {
                if (e.primary() == SQLITE_CONSTRAINT)
                    constraint_failure(e, t_, cells);
                throw;
            }
        }
        body += "]";
        tx.commit();
        if (upsert)
            res_.set_header("Preference-Applied", "resolution=" + prefer.resolution);
        const int status = upsert && !inserted_any ? 200 : 201;
        if (prefer.representation) {
            send_rows(req_, res_, status, std::move(body), n, "*/*");
        } else {
            res_.status = status;
            res_.set_header("Content-Range", "*/*");
        }
    }

    void update() {
        Query q = parse_query_string(t_, req_);
        Preferences prefer = parse_prefer(req_);
        ordered_json doc = parse_body(req_.body);
        if (!doc.is_object())
            fail(400, "PGRST102", "Empty or invalid json");
        if (!writable() || t_.append_only)
            permission_denied(caller_, t_);
        Cells cells = read_cells(t_, doc, std::nullopt);
        std::string body = "[]";
        std::size_t n = 0;
        if (!cells.empty()) {
            std::vector<Value> values;
            for (const auto& [col, v] : cells) values.push_back(v);
            std::vector<Value> where_values;
            const std::string where = where_clause(q, t_, caller_, where_values);
            values.insert(values.end(), where_values.begin(), where_values.end());
            std::string sets;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                sets += (i ? ", " : "") + cells[i].first->name + " = ?";
            }
            auto c = store_.connection();
            Transaction tx(*c);
            if (t_.per_user && cell(cells, "user_id") && !owned_by(cells, caller_)) {
                auto probe = c->prepare("SELECT 1 FROM " + t_.name + where + " LIMIT 1");
                probe.bind_all(where_values);
                if (probe.step())
                    policy_violation(caller_, t_, false);
            }
            try {
                auto st = c->prepare("UPDATE " + t_.name + " SET " + sets + where + " RETURNING " +
                                     column_list(q.columns));
                st.bind_all(values);
                body.clear();
                n = append_rows(body, st, q.columns, false);
            } catch (const SqliteError& e) {
                if (e.primary() == SQLITE_CONSTRAINT)
                    constraint_failure(e, t_, cells);
                if (e.primary() == SQLITE_MISMATCH)
                    null_key_failure(t_, cells);
                throw;
            }
            tx.commit();
        }
        if (prefer.representation) {
            send_rows(req_, res_, 200, std::move(body), n,
                      n ? "0-" + std::to_string(n - 1) + "/*" : std::string("*/*"));
        } else {
            res_.status = 204;
            res_.set_header("Content-Range", n ? "0-" + std::to_string(n - 1) + "/*" : "*/*");
        }
    }

    // As on a hosted project, whose pg_safeupdate refuses a delete without any filter; the
    // caller's own rows only, whatever the filters say.
    void remove() {
        Query q = parse_query_string(t_, req_);
        Preferences prefer = parse_prefer(req_);
        if (!t_.deletable || !writable())
            permission_denied(caller_, t_);
        if (q.conditions.empty())
            fail(400, "21000", "DELETE requires a WHERE clause");
        std::vector<Value> values;
        const std::string where = where_clause(q, t_, caller_, values);
        auto c = store_.connection();
        Transaction tx(*c);
        auto st =
            c->prepare("DELETE FROM " + t_.name + where + " RETURNING " + column_list(q.columns));
        st.bind_all(values);
        std::string body;
        const std::size_t n = append_rows(body, st, q.columns, false);
        tx.commit();
        if (prefer.representation) {
            send_rows(req_, res_, 200, std::move(body), n,
                      n ? "0-" + std::to_string(n - 1) + "/*" : std::string("*/*"));
        } else {
            res_.status = 204;
            res_.set_header("Content-Range", n ? "0-" + std::to_string(n - 1) + "/*" : "*/*");
        }
    }

  private:
    // The bank is written by nobody; per-user tables by signed-in users only.
    bool writable() const { return !t_.read_only && (!t_.per_user || caller_.user); }

    bool is_unique_key(const std::vector<std::string>& cols) const {
        // A column named twice matches no key: SQLite would refuse the ON CONFLICT clause.
        const std::set<std::string> wanted(cols.begin(), cols.end());
        if (wanted.size() != cols.size())
            return false;
        for (const auto& key : t_.unique_keys) {
            if (std::set<std::string>(key.begin(), key.end()) == wanted)
                return true;
        }
        return false;
    }

    // Whether the row conflicts with an existing one; merging into another user's row is refused.
    bool existing_owner_check(Connection& c, const std::vector<std::string>& target,
                              const Cells& cells) {
        std::string sql =
            "SELECT " + std::string(t_.per_user ? "user_id" : "1") + " FROM " + t_.name;
        std::vector<Value> values;
        for (std::size_t i = 0; i < target.size(); ++i) {
            const Value* v = cell(cells, target[i]);
            if (!v || std::holds_alternative<std::nullptr_t>(*v))
                return false;
            sql += (i ? " AND " : " WHERE ") + target[i] + " = ?";
            values.push_back(*v);
        }
        auto st = c.prepare(sql);
        st.bind_all(values);
        if (!st.step())
            return false;
        if (t_.per_user && st.string_at(0) != caller_.id)
            policy_violation(caller_, t_, true);
        return true;
    }

    Store& store_;
    const Table& t_;
    const Caller& caller_;
    const httplib::Request& req_;
    httplib::Response& res_;
};

void set_invalid_token(httplib::Response& res, const std::string& message) {
    res.set_header("WWW-Authenticate",
                   "Bearer error=\"invalid_token\", error_description=\"" + message + "\"");
}

Caller identify(const httplib::Request& req, httplib::Response& res, const Keys& keys) {
    bool present = false;
    const std::string token = bearer_token(req, &present);
    Caller caller;
    if (!present)
        return caller;
    if (token.empty()) {
        set_invalid_token(res, "Authorization header is not a bearer token");
        fail(401, "PGRST301", "Authorization header is not a bearer token");
    }
    if (constant_time_equal(token, keys.anon_key))
        return caller;
    auto v = jwt::verify(token, keys.jwt_secret, now_micros() / 1000000);
    if (v.status == jwt::Status::expired) {
        set_invalid_token(res, v.message);
        fail(401, "PGRST303", v.message);
    }
    if (v.status != jwt::Status::ok) {
        set_invalid_token(res, v.message);
        fail(401, "PGRST301", v.message);
    }
    const std::string role = v.claims.value("role", "");
    if (role == "anon")
        return caller;
    const auto sub = v.claims.find("sub");
    if (role != "authenticated" || sub == v.claims.end() || !sub->is_string() ||
        !is_uuid(sub->get<std::string>())) {
        set_invalid_token(res, "JWT role or subject is not accepted");
        fail(401, "PGRST301", "JWT role or subject is not accepted");
    }
    caller.user = true;
    caller.id = sub->get<std::string>();
    return caller;
}

void check_profile(const httplib::Request& req) {
    for (const char* header : {"Accept-Profile", "Content-Profile"}) {
        if (!req.has_header(header))
            continue;
        if (trim(req.get_header_value(header)) != "public") {
            fail(406, "PGRST106", "The schema must be one of the following: public");
        }
    }
}

// Runs one request, turning its failures into the REST interface's error answers.
template <class Work>
void answering_failures(httplib::Response& res, Work work) {
    try {
        work();
    } catch (const Failure& f) {
        send_rest_error(res, f.error);
    } catch (const RpcRefusal& refusal) {
        send_rest_error(res, refusal.error);
    } catch (const SqliteError& e) {
        if (e.primary() == SQLITE_BUSY || e.primary() == SQLITE_LOCKED) {
            send_rest_error(res, {503, "PGRST000", "The database is busy; try again"});
        } else if (e.code() == SQLITE_CONSTRAINT_FOREIGNKEY) {
            send_rest_error(res, {409, "23503", "the signed-in user no longer exists",
                                  "Key is not present in table \"users\"."});
        } else {
            log_line("database error: " + std::string(e.what()));
            send_rest_error(res, {500, "XX000", "internal database error"});
        }
    }
}

// PostgREST's answer when no function takes the arguments given by these names.
[[noreturn]] void function_not_found(const std::string& function, const ordered_json& args) {
    std::string names;
    for (const auto& [key, value] : args.items()) names += (names.empty() ? "" : ", ") + key;
    const std::string signature =
        "public." + function + (names.empty() ? " without parameters" : "(" + names + ")");
    fail(404, "PGRST202", "Could not find the function " + signature + " in the schema cache",
         "Searched for the function public." + function +
             (names.empty() ? " without parameters" : " with parameters " + names) +
             " or with a single unnamed json/jsonb parameter, but no matches were found in the "
             "schema cache.");
}

}  // namespace

void RestApi::handle(const httplib::Request& req, httplib::Response& res,
                     const std::string& table) {
    answering_failures(res, [&] {
        const Caller caller = identify(req, res, keys_);
        const Table* t = find_table(table);
        if (!t) {
            fail(404, "PGRST205",
                 "Could not find the table 'public." + table + "' in the schema cache");
        }
        check_profile(req);
        TableRequest r(store_, *t, caller, req, res);
        if (req.method == "GET" || req.method == "HEAD") {
            r.select();
        } else if (req.method == "POST") {
            r.insert();
        } else if (req.method == "PATCH") {
            r.update();
        } else if (req.method == "DELETE") {
            r.remove();
        } else {
            permission_denied(caller, *t);
        }
    });
}

void RestApi::handle_rpc(const httplib::Request& req, httplib::Response& res,
                         const std::string& function) {
    answering_failures(res, [&] {
        const Caller caller = identify(req, res, keys_);
        check_profile(req);
        if (req.method == "GET" || req.method == "HEAD") {
            // Every function served here writes; GET runs functions read-only.
            fail(405, "25006", "cannot execute INSERT in a read-only transaction");
        }
        if (req.method != "POST")
            fail(405, "PGRST101", "Only GET and POST verbs are allowed for functions");
        const ordered_json args = parse_body(req.body.empty() ? "{}" : req.body);
        if (!args.is_object())
            fail(400, "PGRST102", "Empty or invalid json");
        const char* parameter = rpc_parameter(function);
        if (!parameter || args.size() != 1 || !args.contains(parameter))
            function_not_found(function, args);
        if (!caller.user)
            fail(refusal_status(caller), "42501", "permission denied for function " + function);
        res.status = 200;
        res.set_content(record_progress(store_, caller.id, args[parameter]), json_type);
    });
}

}  // namespace qcm::backend
