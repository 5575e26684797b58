/*
 * Wraps one SQLite connection and turns its error codes into SqliteError exceptions. SqliteDb
 * compiles SQL into SqlStatement objects; a statement binds its arguments and is stepped through a
 * Cursor, whose values are either read directly or copied into SqlRow objects. A statement has a
 * single execution state, so it serves one cursor at a time: binding again restarts it under an
 * older cursor. Statements and cursors report failures through their SqliteDb, which must
 * therefore still exist while they are used.
 */
#include "sync/store/sqlite_db.h"

#include "sync/store/wal_checkpointer.h"

#include <sqlite3.h>

#include <QFile>

namespace orlun {

namespace {

// A null message falls back to SQLite's general text for the code.
[[noreturn]] void throwCode(int code, const char* message) {
    throw SqliteError(code, QStringLiteral("SQLite (%1): %2")
                                .arg(code)
                                .arg(QString::fromUtf8(message ? message : sqlite3_errstr(code))));
}

}  // namespace

// ---- SqlValue ----

qint64 SqlValue::toInt() const noexcept {
    if (auto p = std::get_if<qint64>(&_v)) return *p;
    // The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (auto p = std::get_if<double>(&_v)) return qint64(*p);
    return 0;
}

std::string SqlValue::toText() const {
    if (auto p = std::get_if<std::string>(&_v)) return *p;
    if (auto p = std::get_if<qint64>(&_v)) return std::to_string(*p);
    // 17 significant digits are enough to read the same double back, at the price of longer texts:
    // 0.1 becomes "0.10000000000000001".
    if (auto p = std::get_if<double>(&_v)) return QString::number(*p, 'g', 17).toStdString();
    return {};
}

// ---- SqlRow ----

const SqlValue& SqlRow::operator[](std::string_view column) const {
    // With two result columns of the same name the first one wins; give them aliases in the SQL to
    // reach both.
    for (size_t i = 0; i < _columns->size(); ++i) {
        if ((*_columns)[i] == column) return _values[i];
    }
    throw ArgumentError(QStringLiteral("SQL の結果に列が無い: ") +
                        QString::fromUtf8(column.data(), qsizetype(column.size())));
}

std::optional<std::string> SqlRow::optText(std::string_view column) const {
    const SqlValue& v = (*this)[column];
    // Keeps NULL apart from an empty text, which toText alone would not.
    if (v.isNull()) return std::nullopt;
    return v.toText();
}

// ---- SqlStatement ----

SqlStatement::SqlStatement(SqliteDb& db, sqlite3_stmt* stmt) : _db(&db), _stmt(stmt) {}

SqlStatement::~SqlStatement() {
    dispose();
}

void SqlStatement::reset() noexcept {
    if (_stmt == nullptr) return;
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
}

void SqlStatement::dispose() noexcept {
    if (_stmt == nullptr) return;
    sqlite3_finalize(_stmt);
    // The null pointer makes a second dispose harmless and lets bind and the cursor's destructor
    // recognise a finalised statement.
    _stmt = nullptr;
}

void SqlStatement::bind(const SqlValue* args, size_t n) {
    if (_stmt == nullptr) throwCode(SQLITE_MISUSE, "statement disposed");
    // SQLite refuses to bind to a statement that is still being stepped, so the reset comes first.
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
    if (int(n) != sqlite3_bind_parameter_count(_stmt)) {
        throwCode(SQLITE_RANGE, "wrong number of arguments");
    }
    for (size_t i = 0; i < n; ++i) {
        const int pos = int(i) + 1;
        const auto& v = args[i].raw();
        int rc = SQLITE_OK;
        if (auto p = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(_stmt, pos, *p);
        } else if (auto p = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(_stmt, pos, *p);
        } else if (auto p = std::get_if<std::string>(&v)) {
            // SQLITE_TRANSIENT makes SQLite copy the text, because a cursor from openWith may be
            // stepped after the arguments are gone.
            rc = sqlite3_bind_text64(_stmt, pos, p->data(), p->size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else {
            rc = sqlite3_bind_null(_stmt, pos);
        }
        if (rc != SQLITE_OK) _db->fail(rc);
    }
}

std::shared_ptr<const std::vector<std::string>> SqlStatement::columns() {
    // The names are read on the first call and shared afterwards, so rows need no copies of them.
    if (!_columns) {
        auto names = std::make_shared<std::vector<std::string>>();
        const int n = sqlite3_column_count(_stmt);
        for (int i = 0; i < n; ++i) names->emplace_back(sqlite3_column_name(_stmt, i));
        _columns = std::move(names);
    }
    return _columns;
}

SqlStatement::Cursor SqlStatement::openWith(const SqlValue* args, size_t n) {
    bind(args, n);
    return Cursor(*this);
}

std::vector<SqlRow> SqlStatement::queryWith(const SqlValue* args, size_t n) {
    Cursor c = openWith(args, n);
    std::vector<SqlRow> rows;
    auto cols = columns();
    while (c.next()) {
        std::vector<SqlValue> values;
        values.reserve(cols->size());
        // Values are copied out, because the next step invalidates what SQLite holds for the
        // current row.
        for (int i = 0; i < int(cols->size()); ++i) values.push_back(c.value(i));
        rows.emplace_back(cols, std::move(values));
    }
    return rows;
}

void SqlStatement::runWith(const SqlValue* args, size_t n) {
    Cursor c = openWith(args, n);
    // Steps to the end and drops any rows, so a statement that also returns rows still runs
    // completely.
    while (c.next()) {
    }
}

void SqlStatement::runTexts(std::initializer_list<std::string_view> args) {
    if (_stmt == nullptr) throwCode(SQLITE_MISUSE, "statement disposed");
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
    if (int(args.size()) != sqlite3_bind_parameter_count(_stmt)) {
        throwCode(SQLITE_RANGE, "wrong number of arguments");
    }
    // The cursor resets the statement and clears these bindings when it goes out of scope.
    Cursor c(*this);
    int pos = 0;
    for (const std::string_view text : args) {
        // A null pointer would bind NULL; an empty text stays a text.
        const char* data = text.data() != nullptr ? text.data() : "";
        // SQLITE_STATIC binds without a copy. The caller's texts only have to live until this call
        // returns, since all stepping happens below and the cursor clears the bindings on every
        // way out, exceptions included.
        const int rc =
            sqlite3_bind_text64(_stmt, ++pos, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (rc != SQLITE_OK) _db->fail(rc);
    }
    while (c.next()) {
    }
}

SqlStatement::Cursor::~Cursor() {
    // The statement may have been disposed while the cursor was open; a finalised handle must not
    // be reset. The SqlStatement object itself has to outlive the cursor.
    if (_st != nullptr && _st->_stmt != nullptr) {
        sqlite3_reset(_st->_stmt);
        sqlite3_clear_bindings(_st->_stmt);
    }
}

bool SqlStatement::Cursor::next() {
    const int rc = sqlite3_step(_st->_stmt);
    if (rc == SQLITE_ROW) return true;
    // Stop after false: SQLite would start the statement over on another step and repeat its
    // effects.
    if (rc == SQLITE_DONE) return false;
    // The statement's own error; resetting first would lose nothing (extended codes are on).
    _st->_db->fail(rc);
}

bool SqlStatement::Cursor::isNull(int column) const {
    return sqlite3_column_type(_st->_stmt, column) == SQLITE_NULL;
}

qint64 SqlStatement::Cursor::integer(int column) const {
    // NULL reads as 0 here; ask isNull first where the difference matters.
    return sqlite3_column_int64(_st->_stmt, column);
}

std::string SqlStatement::Cursor::text(int column) const {
    // The text call comes before the byte count because it may convert the value to UTF-8, and the
    // count must describe the converted form. Using the count also keeps embedded zero bytes.
    const auto* p = sqlite3_column_text(_st->_stmt, column);
    const int n = sqlite3_column_bytes(_st->_stmt, column);
    if (p == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(p), size_t(n));
}

std::string_view SqlStatement::Cursor::view(int column) const {
    const auto* p = sqlite3_column_text(_st->_stmt, column);
    const int n = sqlite3_column_bytes(_st->_stmt, column);
    if (p == nullptr) return {};
    // The view points into SQLite's memory and ends with the next step or reset, so copy it to
    // keep it longer.
    return {reinterpret_cast<const char*>(p), size_t(n)};
}

SqlValue SqlStatement::Cursor::value(int column) const {
    // The type is asked before any read, since a text read may convert the column. A blob takes
    // the default branch and comes back as its bytes in a string.
    switch (sqlite3_column_type(_st->_stmt, column)) {
    case SQLITE_INTEGER: return SqlValue(qint64(sqlite3_column_int64(_st->_stmt, column)));
    case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(_st->_stmt, column));
    case SQLITE_NULL: return SqlValue();
    default: return SqlValue(text(column));
    }
}

// ---- SqliteDb ----

std::unique_ptr<SqliteDb> SqliteDb::open(const QString& path, Mode mode) {
    if (mode == Mode::existing && !QFile::exists(path)) {
        throwCode(SQLITE_CANTOPEN, "no such file");
    }
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use it at the
    // same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                      (mode == Mode::create ? SQLITE_OPEN_CREATE : 0);
    const QByteArray name = path.toUtf8();
    int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // A failed open usually still yields a handle that has to be closed. Code and message are
        // taken before that, as they belong to the handle.
        sqlite3_close(db);
        throw SqliteError(code, QStringLiteral("SQLite (%1): %2").arg(code).arg(msg));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return std::unique_ptr<SqliteDb>(new SqliteDb(db, path));
}

SqliteDb::SqliteDb(sqlite3* db, QString path) : _db(db), _path(std::move(path)) {}

SqliteDb::~SqliteDb() {
    close();
}

void SqliteDb::checkpointInBackground() {
    // Does nothing on a closed connection or on a second call, so there is at most one
    // checkpointer.
    if (_db == nullptr || _checkpointer) return;
    _checkpointer = std::make_unique<WalCheckpointer>(_db, _path);
}

bool SqliteDb::logCatchUpPending() const noexcept {
    return _checkpointer && _checkpointer->catchUpPending();
}

void SqliteDb::syncLog() {
    if (_checkpointer) _checkpointer->syncLog();
}

void SqliteDb::close() noexcept {
    // The checkpointer was given this connection, so it goes before the connection is closed. A
    // repeated close finds both pointers null and does nothing.
    _checkpointer.reset();
    if (_db == nullptr) return;
    // A statement still alive keeps the connection open until it is finalised.
    sqlite3_close_v2(_db);
    _db = nullptr;
}

void SqliteDb::fail(int rc) const {
    if (_db == nullptr) throwCode(rc, nullptr);
    int code = sqlite3_extended_errcode(_db);
    // The connection's extended code is used only when its low byte agrees with rc. For rc 5, a
    // stored 517 is kept (517 & 0xff is 5), while a stored 1 belongs to another error and 5 is
    // reported.
    if (code == SQLITE_OK || (code & 0xff) != (rc & 0xff)) code = rc;
    throwCode(code, sqlite3_errmsg(_db));
}

void SqliteDb::exec(const std::string& script) {
    if (_db == nullptr) throwCode(SQLITE_MISUSE, "database closed");
    char* err = nullptr;
    // Runs the statements of the script in turn and stops at the first failure. Earlier ones stay
    // in effect unless the script opened a transaction that is then rolled back.
    const int rc = sqlite3_exec(_db, script.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(_db);
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw SqliteError(code, QStringLiteral("SQLite (%1): %2").arg(code).arg(msg));
    }
}

std::unique_ptr<SqlStatement> SqliteDb::prepare(const std::string& sql) {
    if (_db == nullptr) throwCode(SQLITE_MISUSE, "database closed");
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &st, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    // Blank text or a lone comment compiles without an error but yields no statement.
    if (st == nullptr) throwCode(SQLITE_MISUSE, "empty statement");
    return std::make_unique<SqlStatement>(*this, st);
}

std::vector<SqlRow> SqliteDb::query(const std::string& sql, const SqlArgs& args) {
    // Compiled for this one call and finalised on return; keep a statement from prepare for SQL
    // that runs often.
    auto st = prepare(sql);
    return st->query(args);
}

void SqliteDb::run(const std::string& sql, const SqlArgs& args) {
    auto st = prepare(sql);
    st->run(args);
}

}  // namespace orlun
