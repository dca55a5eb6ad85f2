#pragma once
// A thin owner of one SQLite connection and its prepared statements. Values only ever reach SQL through
// bound parameters; the SQL texts themselves are the program's own constants.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaloy {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  bool IsValid() const { return statement_ != nullptr; }

  // Parameters count from 1, as in the SQL text's "?" order. False when the value could not be bound.
  bool Bind(int index, std::string_view text);
  bool Bind(int index, std::int64_t number);

  enum class Step { Row, Done, Failed };
  Step Next();  // runs the statement up to its next row
  // Columns count from 0 and are read while Next() has just given Row.
  std::string ColumnText(int column) const;
  std::int64_t ColumnNumber(int column) const;

  // Ready to run again with new parameters; bindings are cleared.
  void Reset();

 private:
  friend class SqliteDatabase;
  explicit SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
 public:
  SqliteDatabase() = default;
  SqliteDatabase(SqliteDatabase&& other) noexcept;
  SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  ~SqliteDatabase();

  // Opens (creating when missing) the database file. False leaves the object closed; LastCode() and
  // LastError() say why. busyTimeoutMs bounds how long a call waits for another connection's lock.
  bool Open(const std::string& path, int busyTimeoutMs);
  void Close();
  bool IsOpen() const { return database_ != nullptr; }

  // Runs constant SQL without parameters (schema, pragmas, transaction control).
  bool Execute(const char* sql);
  // An invalid statement when the SQL does not compile (see LastError()).
  SqliteStatement Prepare(std::string_view sql);

  // The primary result code of the connection's latest call, a statement's included (SQLITE_CORRUPT,
  // SQLITE_BUSY, ...; 0 after a success), and its message; for a failed Open(), the reason it failed.
  int LastCode() const;
  std::string LastError() const;
  // Rows changed by the latest INSERT, UPDATE or DELETE.
  int Changes() const;

  // A transaction that is rolled back unless Commit() succeeds. A Write transaction takes the write lock
  // at once; a Read one reads one snapshot and never waits for a writer (in WAL mode).
  class Transaction {
   public:
    enum class Kind { Read, Write };
    explicit Transaction(SqliteDatabase& database, Kind kind = Kind::Write);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    bool IsActive() const { return active_; }
    bool Commit();

   private:
    SqliteDatabase& database_;
    bool active_ = false;
  };

 private:
  bool Failed(int code);
  sqlite3* database_ = nullptr;
  int lastCode_ = 0;
  std::string lastError_;
};

}  // namespace tessaloy
