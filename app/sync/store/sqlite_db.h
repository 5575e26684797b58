#pragma once
// A thin RAII layer over SQLite's C interface: a connection, prepared statements with
// positional parameters, and rows whose columns are addressed by name. Every failure is a
// SqliteError carrying SQLite's extended result code.
//
// Thread: one connection and its statements are used by one thread (the store's loop).

#include "core/errors.h"

#include <QString>
#include <concepts>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orlun {

class WalCheckpointer;

// A failure reported by SQLite; code() is the extended result code (e.g. 11 SQLITE_CORRUPT,
// 26 SQLITE_NOTADB, 2067 SQLITE_CONSTRAINT_UNIQUE).
class SqliteError : public OrlunError {
public:
    SqliteError(int code, const QString& message) : OrlunError(message), _code(code) {}
    int code() const noexcept { return _code; }
    int primaryCode() const noexcept { return _code & 0xff; }

private:
    int _code;
};

// One bound parameter or one column value: null, 64-bit integer, double or UTF-8 text.
class SqlValue {
public:
    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    template <std::integral T>
    SqlValue(T v) : _v(qint64(v)) {}
    SqlValue(double v) : _v(v) {}
    SqlValue(std::string v) : _v(std::move(v)) {}
    SqlValue(std::string_view v) : _v(std::string(v)) {}
    SqlValue(const char* v) : _v(std::string(v)) {}
    SqlValue(const QString& v) : _v(v.toStdString()) {}

    bool isNull() const noexcept { return std::holds_alternative<std::monostate>(_v); }
    bool isInteger() const noexcept { return std::holds_alternative<qint64>(_v); }
    bool isReal() const noexcept { return std::holds_alternative<double>(_v); }
    bool isText() const noexcept { return std::holds_alternative<std::string>(_v); }
    // Integer value (a real is truncated, anything else is 0).
    qint64 toInt() const noexcept;
    // Text value ("" for null; numbers in decimal).
    std::string toText() const;
    QString toQString() const { return QString::fromStdString(toText()); }
    const std::variant<std::monostate, qint64, double, std::string>& raw() const noexcept {
        return _v;
    }

private:
    std::variant<std::monostate, qint64, double, std::string> _v;
};

using SqlArgs = std::vector<SqlValue>;

// One result row; columns by name or by position.
class SqlRow {
public:
    SqlRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<SqlValue> values)
        : _columns(std::move(columns)), _values(std::move(values)) {}
    // Throws ArgumentError for a column the query does not have.
    const SqlValue& operator[](std::string_view column) const;
    const SqlValue& at(size_t index) const { return _values.at(index); }
    size_t size() const noexcept { return _values.size(); }
    std::string text(std::string_view column) const { return (*this)[column].toText(); }
    QString qtext(std::string_view column) const { return (*this)[column].toQString(); }
    std::optional<std::string> optText(std::string_view column) const;
    qint64 integer(std::string_view column) const { return (*this)[column].toInt(); }
    bool isNull(std::string_view column) const { return (*this)[column].isNull(); }

private:
    std::shared_ptr<const std::vector<std::string>> _columns;
    std::vector<SqlValue> _values;
};

class SqliteDb;

// A prepared statement, reusable until disposed. Its connection must outlive it.
class SqlStatement {
public:
    SqlStatement(SqliteDb& db, sqlite3_stmt* stmt);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Walks the rows of one execution; resets the statement when it goes out of scope.
    class Cursor {
    public:
        explicit Cursor(SqlStatement& st) : _st(&st) {}
        Cursor(Cursor&& o) noexcept : _st(o._st) { o._st = nullptr; }
        Cursor(const Cursor&) = delete;
        Cursor& operator=(const Cursor&) = delete;
        ~Cursor();
        // Steps to the next row; false when done. Throws SqliteError.
        bool next();
        bool isNull(int column) const;
        qint64 integer(int column) const;
        std::string text(int column) const;
        // The column's text without a copy; valid until the next step or reset.
        std::string_view view(int column) const;
        QString qtext(int column) const { return QString::fromStdString(text(column)); }
        SqlValue value(int column) const;

    private:
        SqlStatement* _st;
    };

    // Binds the arguments (positions 1..n) and starts an execution.
    Cursor open(std::initializer_list<SqlValue> args) {
        return openWith(args.begin(), args.size());
    }
    Cursor open(const SqlArgs& args) { return openWith(args.data(), args.size()); }
    // All rows of one execution.
    std::vector<SqlRow> query(std::initializer_list<SqlValue> args) {
        return queryWith(args.begin(), args.size());
    }
    std::vector<SqlRow> query(const SqlArgs& args) { return queryWith(args.data(), args.size()); }
    // Runs to completion, ignoring rows.
    void run(std::initializer_list<SqlValue> args) { runWith(args.begin(), args.size()); }
    // Runs to completion with text arguments that SQLite reads in place, without copies
    // (they are unbound again before the call returns).
    void runTexts(std::initializer_list<std::string_view> args);
    void run(const SqlArgs& args) { runWith(args.data(), args.size()); }

    void reset() noexcept;
    void dispose() noexcept;
    bool disposed() const noexcept { return _stmt == nullptr; }

private:
    Cursor openWith(const SqlValue* args, size_t n);
    std::vector<SqlRow> queryWith(const SqlValue* args, size_t n);
    void runWith(const SqlValue* args, size_t n);
    void bind(const SqlValue* args, size_t n);
    std::shared_ptr<const std::vector<std::string>> columns();

    SqliteDb* _db;
    sqlite3_stmt* _stmt;
    std::shared_ptr<const std::vector<std::string>> _columns;
};

// One connection. Busy timeout is set on every connection; extended result codes are on.
class SqliteDb {
public:
    enum class Mode {
        create,   // read-write, created when missing
        existing  // read-write, the file must exist
    };
    // Throws SqliteError (the connection is closed again on failure).
    static std::unique_ptr<SqliteDb> open(const QString& path, Mode mode);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Runs SQL text without arguments; it may hold several statements.
    void exec(const std::string& script);
    // Prepares one statement. Throws SqliteError.
    std::unique_ptr<SqlStatement> prepare(const std::string& sql);
    // One-off execution (prepared, run and finalised).
    std::vector<SqlRow> query(const std::string& sql, const SqlArgs& args = {});
    void run(const std::string& sql, const SqlArgs& args = {});

    // Checkpoints of a WAL database on a thread of their own from now on, instead of in the
    // commit that fills the log (see WalCheckpointer).
    void checkpointInBackground();
    // Makes every commit so far durable even under synchronous=NORMAL (a sync of the log;
    // nothing without background checkpoints). Throws SqliteError.
    void syncLog();
    // Whether the background copy is finishing a nearly copied log: a long-running writer
    // that waits until this turns false before its next transaction lets the log start over.
    bool logCatchUpPending() const noexcept;

    // Closes the connection; statements must be disposed first. Safe to call twice.
    void close() noexcept;
    bool isOpen() const noexcept { return _db != nullptr; }
    sqlite3* handle() const noexcept { return _db; }

    // Throws the connection's current error with the given result code as fallback.
    [[noreturn]] void fail(int rc) const;

    static constexpr int kBusyTimeoutMs = 5000;

private:
    SqliteDb(sqlite3* db, QString path);
    sqlite3* _db;
    QString _path;
    std::unique_ptr<WalCheckpointer> _checkpointer;
};

}  // namespace orlun
