/*
 * Implements the SQLite layer behind the Jet-style rules of Database.h: a Database owns one
 * connection, a Statement owns one prepared statement, and WriteBatch groups writes into timed
 * transactions. Database::open refuses a file without the SQLite header before the engine touches
 * it, then reads the schema to catch damaged files. The constructor registers the JET collation
 * and the jet_contains function on each connection, so SQL using them only works through
 * connections made here. WriteBatch decides whether to begin or commit by asking the connection
 * whether a transaction is open, which also covers one the caller began. The helpers at the end
 * fold letter case and convert the stored date strings.
 */
#include "core/Database.h"

#include "core/TextCodec.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <sqlite3.h>
#include <sys/stat.h>

namespace core {
namespace {

// Both sides are folded, then compared byte by byte. Folding keeps the byte length, so "ABC" and
// "abc" compare equal, and so do full-width "Ａ" and "ａ". The result is clamped to -1, 0 or 1.
int jetCollate(void*, int la, const void* a, int lb, const void* b) {
    std::string x = jetFold(std::string_view(static_cast<const char*>(a), la));
    std::string y = jetFold(std::string_view(static_cast<const char*>(b), lb));
    int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A NULL argument yields 0, so a NULL column never matches, even against an empty needle that
// jetContains alone would accept.
void jetContainsFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    auto text = [](sqlite3_value* v) {
        const unsigned char* p = sqlite3_value_text(v);
        return std::string_view(reinterpret_cast<const char*>(p), sqlite3_value_bytes(v));
    };
    sqlite3_result_int(ctx, jetContains(text(argv[0]), text(argv[1])) ? 1 : 0);
}

// The engine's last message is appended to the caller's label; without a handle, "?" stands in for
// it.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw DbError(DbError::Kind::Failed, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "?"));
}

// Extended result codes make the messages more specific. The 5000 ms busy timeout lets a statement
// wait for another connection's lock before failing. jet_contains is marked deterministic, so the
// engine may treat it as one with no side effects.
void configure(sqlite3* db) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_create_collation(db, "JET", SQLITE_UTF8, nullptr, jetCollate);
    sqlite3_create_function(db, "jet_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            jetContainsFn, nullptr, nullptr);
}

} // namespace

// ---- Statement ----

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
    // Only the first statement in sql is prepared and any text after it is ignored; the error
    // message quotes at most 200 characters of the SQL.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail(db, "prepare " + std::string(sql.substr(0, 200)));
}

Statement::~Statement() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, long long value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes the engine copy the bytes, so the bound view may go out of scope once
    // bind returns.
    sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

Statement& Statement::bindOptional(int index, const std::optional<std::string>& text) {
    return text ? bind(index, *text) : bindNull(index);
}

Statement& Statement::bindOptional(int index, const std::optional<long long>& value) {
    return value ? bind(index, *value) : bindNull(index);
}

// On an engine error, the message is read before the statement is reset, so the statement can be
// stepped again later; the exception carries that message.
bool Statement::step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string msg = sqlite3_errmsg(m_db);
    sqlite3_reset(m_stmt);
    throw DbError(DbError::Kind::Failed, msg);
}

// Clearing the bindings makes every parameter NULL again, so no value from the previous run
// carries over to the next.
void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }
std::string Statement::columnName(int col) const { return sqlite3_column_name(m_stmt, col); }

// Names are matched case-insensitively with jetFold, and the first matching column wins.
int Statement::columnIndex(std::string_view name) const {
    int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (jetFold(sqlite3_column_name(m_stmt, i)) == jetFold(name)) return i;
    return -1;
}

bool Statement::isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
long long Statement::integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
double Statement::real(int col) const { return sqlite3_column_double(m_stmt, col); }

// The length comes from column_bytes, so text containing NUL bytes is kept whole.
std::string Statement::text(int col) const {
    const unsigned char* p = sqlite3_column_text(m_stmt, col);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(m_stmt, col));
}

std::optional<std::string> Statement::optText(int col) const {
    if (isNull(col)) return std::nullopt;
    return text(col);
}

std::optional<long long> Statement::optInteger(int col) const {
    if (isNull(col)) return std::nullopt;
    return integer(col);
}

// ---- Database ----

Database::Database(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) { configure(m_db); }

Database::~Database() { sqlite3_close_v2(m_db); }

// A file shorter than the 16-byte header is refused, as is any file that cannot be opened.
bool Database::looksLikeSqlite(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[16] = {};
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && std::memcmp(head, "SQLite format 3\0", 16) == 0;
}

std::unique_ptr<Database> Database::open(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw DbError(DbError::Kind::Missing, path + ": missing");
    // SQLite would happily turn an empty or foreign file into a database of its own; refuse it
    // before the engine touches it.
    if (!looksLikeSqlite(path)) throw DbError(DbError::Kind::NotADatabase, path + ": not an SQLite database");
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, a file removed between the stat and this call makes the open
    // fail instead of creating an empty database.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "open failed";
        sqlite3_close_v2(db);
        throw DbError(DbError::Kind::Failed, path + ": " + msg);
    }
    std::unique_ptr<Database> d(new Database(db, path));
    try {
        // This query makes the engine read the schema: a file with a valid header but a damaged
        // body fails here and is reported as NotADatabase, not Failed.
        d->scalar("SELECT count(*) FROM sqlite_master");
    } catch (const DbError& e) {
        throw DbError(DbError::Kind::NotADatabase, path + ": " + e.what());
    }
    return d;
}

std::unique_ptr<Database> Database::create(const std::string& path) {
    sqlite3* db = nullptr;
    // Unlike open, the header check is skipped here and the CREATE flag is set, so a missing file
    // is made.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "create failed";
        sqlite3_close_v2(db);
        throw DbError(DbError::Kind::Failed, path + ": " + msg);
    }
    return std::unique_ptr<Database>(new Database(db, path));
}

void Database::exec(std::string_view sql) {
    char* err = nullptr;
    std::string s(sql);
    // sqlite3_exec runs every statement in sql, in order, and stops at the first error; its
    // message buffer is freed before the throw.
    if (sqlite3_exec(m_db, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "exec failed";
        sqlite3_free(err);
        throw DbError(DbError::Kind::Failed, msg);
    }
}

long long Database::scalar(std::string_view sql) {
    Statement st = prepare(sql);
    // Returns 0 when there is no row. A NULL in the first column also reads as 0.
    return st.step() ? st.integer(0) : 0;
}

long long Database::changes() const { return sqlite3_changes64(m_db); }

// Autocommit is off exactly while a BEGIN is in force on this connection, whether this code or a
// caller issued it.
bool Database::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

// ---- WriteBatch ----

WriteBatch::WriteBatch(Database& db, std::chrono::milliseconds interval) : m_db(db), m_interval(interval) {}

WriteBatch::~WriteBatch() {
    // Commits only a transaction this batch began and that is still open; ROLLBACK runs only when
    // the COMMIT fails, so the destructor never throws.
    if (!m_open || !m_db.inTransaction()) return; // an engine error may have rolled back already
    sqlite3* h = m_db.handle();
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
}

// The interval is measured from the BEGIN, so it runs from the first write of each batch.
void WriteBatch::beforeWrite() {
    if (m_open) {
        if (m_db.inTransaction()) return;
        m_open = false; // ended under us (an engine error rolls back on its own)
    }
    if (m_db.inTransaction()) return; // the caller's transaction: not ours to commit
    m_db.exec("BEGIN");
    m_open = true;
    m_began = std::chrono::steady_clock::now();
}

// Meant to be called after each write; commits once the batch has been open for at least the
// interval.
void WriteBatch::flushIfDue() {
    if (m_open && std::chrono::steady_clock::now() - m_began >= m_interval) flush();
}

void WriteBatch::flush() {
    if (!m_open) return;
    if (m_db.inTransaction()) m_db.exec("COMMIT"); // on failure the batch stays open for the destructor
    m_open = false;
}

bool Database::hasTable(std::string_view name) {
    // NOCASE folds ASCII letters only, unlike the JET collation.
    auto st = prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE");
    st.bind(1, name);
    return st.step();
}

bool Database::hasView(std::string_view name) {
    auto st = prepare("SELECT 1 FROM sqlite_master WHERE type='view' AND name=?1 COLLATE NOCASE");
    st.bind(1, name);
    return st.step();
}

bool Database::hasColumn(std::string_view table, std::string_view column) {
    auto st = prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name=?2 COLLATE NOCASE");
    st.bind(1, table).bind(2, column);
    return st.step();
}

// ---- helpers ----

std::string jetFold(std::string_view text) {
    // Folding keeps the byte length: ASCII capitals are one byte, full-width capitals
    // (U+FF21..U+FF3A, EF BC A1..BA) and their small forms (U+FF41..U+FF5A, EF BD 81..9A) three.
    std::string out(text);
    // Example: "Ａ" is EF BC A1; the middle byte becomes BD and the last becomes 81, giving EF BD
    // 81, "ａ". Any EF BC sequence is skipped whole, whether or not it was changed.
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xEF && i + 2 < out.size() && static_cast<unsigned char>(out[i + 1]) == 0xBC) {
            unsigned char d = static_cast<unsigned char>(out[i + 2]);
            if (d >= 0xA1 && d <= 0xBA) {
                out[i + 1] = static_cast<char>(0xBD);
                out[i + 2] = static_cast<char>(d - 0xA1 + 0x81);
            }
            i += 2;
        }
    }
    return out;
}

bool jetContains(std::string_view haystack, std::string_view needle) {
    // The empty needle is found in every string, the empty haystack included.
    if (needle.empty()) return true;
    return jetFold(haystack).find(jetFold(needle)) != std::string::npos;
}

namespace {
std::tm localNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills a local buffer, not the shared one that localtime uses.
    localtime_r(&t, &tm);
    return tm;
}

// The dash form is tried first. For "2006/01/01" it stops after the year (n=1), so the slash form
// is tried and gives 3 fields. Missing time fields stay 0. A day is accepted up to 31 whatever the
// month.
bool parseIso(std::string_view iso, int& y, int& mo, int& d, int& h, int& mi, int& s) {
    h = mi = s = 0;
    std::string str(iso);
    int n = std::sscanf(str.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    if (n < 3) n = std::sscanf(str.c_str(), "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    return n >= 3 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
}

// Days since 1970-01-01, using the chrono civil calendar.
long daysFromCivil(int y, int m, int d) {
    using namespace std::chrono;
    return sys_days(year(y) / month(static_cast<unsigned>(m)) / day(static_cast<unsigned>(d)))
        .time_since_epoch()
        .count();
}
} // namespace

std::string nowIsoDateTime() {
    std::tm tm = localNow();
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string todayIsoDate() {
    std::tm tm = localNow();
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// A time is shown only when the text is longer than a date and the time is not midnight. So
// "2006-01-01 09:05:07" becomes "2006/01/01 9:05:07", and "2006-01-01 00:00:00" becomes
// "2006/01/01".
std::string displayDateTime(std::string_view iso) {
    int y, mo, d, h, mi, s;
    if (!parseIso(iso, y, mo, d, h, mi, s)) return std::string(iso);
    char buf[48];
    bool hasTime = iso.size() > 10;
    if (hasTime && (h || mi || s))
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %d:%02d:%02d", y, mo, d, h, mi, s);
    else
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, mo, d);
    return buf;
}

// Only the date parts count. h, mi and s are scratch variables, overwritten by both parses.
std::optional<long> daysSince(std::string_view iso, std::string_view todayIso) {
    int y, mo, d, h, mi, s, ty, tmo, td;
    if (!parseIso(iso, y, mo, d, h, mi, s) || !parseIso(todayIso, ty, tmo, td, h, mi, s)) return std::nullopt;
    return daysFromCivil(ty, tmo, td) - daysFromCivil(y, mo, d);
}

// Letters, digits and underscores only, and no leading digit. For example, "T_1" passes, while
// "1T" and "a-b" do not.
bool isSqlIdentifier(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return !std::isdigit(static_cast<unsigned char>(name[0]));
}

} // namespace core
