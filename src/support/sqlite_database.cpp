#include "support/sqlite_database.hpp"

#include <sqlite3.h>

#include <utility>

namespace tessaloy {

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

bool SqliteStatement::Bind(int index, std::string_view text) {
  return statement_ != nullptr && sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                                      SQLITE_UTF8) == SQLITE_OK;
}

bool SqliteStatement::Bind(int index, std::int64_t number) {
  return statement_ != nullptr && sqlite3_bind_int64(statement_, index, number) == SQLITE_OK;
}

SqliteStatement::Step SqliteStatement::Next() {
  if (statement_ == nullptr) return Step::Failed;
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW: return Step::Row;
    case SQLITE_DONE: return Step::Done;
    default: return Step::Failed;
  }
}

std::string SqliteStatement::ColumnText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t SqliteStatement::ColumnNumber(int column) const { return sqlite3_column_int64(statement_, column); }

void SqliteStatement::Reset() {
  if (statement_ == nullptr) return;
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : database_(std::exchange(other.database_, nullptr)),
      lastCode_(other.lastCode_),
      lastError_(std::move(other.lastError_)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
  if (this != &other) {
    Close();
    database_ = std::exchange(other.database_, nullptr);
    lastCode_ = other.lastCode_;
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

SqliteDatabase::~SqliteDatabase() { Close(); }

bool SqliteDatabase::Open(const std::string& path, int busyTimeoutMs) {
  Close();
  lastCode_ = 0;
  lastError_.clear();
  sqlite3* database = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &database,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    lastCode_ = code & 0xFF;
    lastError_ = database != nullptr ? sqlite3_errmsg(database) : sqlite3_errstr(code);
    sqlite3_close(database);
    return false;
  }
  database_ = database;
  sqlite3_extended_result_codes(database_, 0);
  sqlite3_busy_timeout(database_, busyTimeoutMs);
  return true;
}

void SqliteDatabase::Close() {
  if (database_ == nullptr) return;
  sqlite3_close_v2(database_);  // statements still alive keep it until they are finalised
  database_ = nullptr;
}

int SqliteDatabase::LastCode() const { return database_ != nullptr ? sqlite3_errcode(database_) & 0xFF : lastCode_; }

int SqliteDatabase::Changes() const { return database_ != nullptr ? sqlite3_changes(database_) : 0; }

std::string SqliteDatabase::LastError() const {
  return database_ != nullptr ? sqlite3_errmsg(database_) : lastError_;
}

bool SqliteDatabase::Failed(int code) {
  lastCode_ = code & 0xFF;
  lastError_ = database_ != nullptr ? sqlite3_errmsg(database_) : sqlite3_errstr(code);
  return false;
}

bool SqliteDatabase::Execute(const char* sql) {
  if (database_ == nullptr) return Failed(SQLITE_MISUSE);
  const int code = sqlite3_exec(database_, sql, nullptr, nullptr, nullptr);
  return code == SQLITE_OK || Failed(code);
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql) {
  if (database_ == nullptr) {
    Failed(SQLITE_MISUSE);
    return {};
  }
  sqlite3_stmt* statement = nullptr;
  const int code =
      sqlite3_prepare_v3(database_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                         nullptr);
  if (code != SQLITE_OK) {
    Failed(code);
    sqlite3_finalize(statement);
    return {};
  }
  return SqliteStatement(statement);
}

SqliteDatabase::Transaction::Transaction(SqliteDatabase& database, Kind kind) : database_(database) {
  // IMMEDIATE takes the write lock now, so a locked file shows before any row is written.
  active_ = database_.Execute(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

SqliteDatabase::Transaction::~Transaction() {
  if (active_) sqlite3_exec(database_.database_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteDatabase::Transaction::Commit() {
  if (!active_) return false;
  if (!database_.Execute("COMMIT")) return false;  // still active: the destructor rolls back
  active_ = false;
  return true;
}

}  // namespace tessaloy
