#pragma once
// The site database: SQLite with the semantics the program was designed around (Jet).
// Yes/No columns hold -1 and 0 so ascending order puts true first and NULL before both; text
// comparison ignores letter case (ASCII and full-width Latin) through the JET collation; every
// value is a bound parameter, and only table and column names from the mode context are spliced.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace core {

class DbError : public std::runtime_error {
public:
    enum class Kind { Failed, NotADatabase, Missing };
    DbError(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& o) noexcept : m_db(o.m_db), m_stmt(o.m_stmt) { o.m_stmt = nullptr; }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binding by 1-based index; chained.
    Statement& bind(int index, long long value);
    Statement& bind(int index, int value) { return bind(index, static_cast<long long>(value)); }
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bindNull(int index);
    Statement& bindOptional(int index, const std::optional<std::string>& text);
    Statement& bindOptional(int index, const std::optional<long long>& value);

    // Advances to the next row; false when done. Throws on an engine error.
    bool step();
    void reset();
    // Runs a statement that returns no rows.
    void run() {
        while (step()) {
        }
    }

    int columnCount() const;
    std::string columnName(int col) const;
    int columnIndex(std::string_view name) const; // -1 when absent
    bool isNull(int col) const;
    long long integer(int col) const;
    double real(int col) const;
    std::string text(int col) const; // empty for NULL
    std::optional<std::string> optText(int col) const;
    std::optional<long long> optInteger(int col) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class Database {
public:
    // Opens an existing database file for reading and writing. A file that is not an SQLite
    // database (an Access file, garbage, an empty file) is refused untouched: DbError NotADatabase.
    static std::unique_ptr<Database> open(const std::string& path);
    // Creates a new, empty database file (used for the template).
    static std::unique_ptr<Database> create(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Statement prepare(std::string_view sql) { return Statement(m_db, sql); }
    void exec(std::string_view sql);
    long long scalar(std::string_view sql);
    long long changes() const;

    // True while a transaction is open on this connection.
    bool inTransaction() const;

    bool hasTable(std::string_view name);
    bool hasView(std::string_view name);
    bool hasColumn(std::string_view table, std::string_view column);

    const std::string& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // True when the file begins with the SQLite header.
    static bool looksLikeSqlite(const std::string& path);

private:
    Database(sqlite3* db, std::string path);
    sqlite3* m_db;
    std::string m_path;
};

// Groups a long run of single-row writes into a few commits: committed one by one, every row waits
// for the disk. The batch commits when its interval of work has passed (so a crash loses at most
// that much) and whenever the writer calls flush(), which it must do before it waits for the user
// or lets other code run: what was written is then stored and visible to every other connection.
// When the connection already holds a transaction, the rows simply go into it.
class WriteBatch {
public:
    explicit WriteBatch(Database& db, std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    // Commits what is still open, also while an exception unwinds (the rows written before a
    // failure stay stored, as they would without the batch); rolls back when even that fails.
    // Never throws and never leaves a transaction open.
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Call before each write.
    void beforeWrite();
    // Commits when the interval has passed since the batch began.
    void flushIfDue();
    void flush();

private:
    Database& m_db;
    std::chrono::milliseconds m_interval;
    bool m_open = false;
    std::chrono::steady_clock::time_point m_began;
};

// Yes/No values as stored.
constexpr long long kJetTrue = -1;
constexpr long long kJetFalse = 0;
inline long long jetBool(bool b) { return b ? kJetTrue : kJetFalse; }

// Case-insensitive equality and substring test with the collation's folding.
std::string jetFold(std::string_view text);
bool jetContains(std::string_view haystack, std::string_view needle);

// Date/Time values: stored as "2006-01-01 09:05:07", shown as "2006/01/01 9:05:07".
std::string nowIsoDateTime();
std::string todayIsoDate(); // "2006-01-01"
std::string displayDateTime(std::string_view iso);
// Whole days from the date part of iso to today's date (negative for a future date).
std::optional<long> daysSince(std::string_view iso, std::string_view todayIso);

// A table or column name is spliced into SQL only when it is a plain identifier.
bool isSqlIdentifier(std::string_view name);

} // namespace core
