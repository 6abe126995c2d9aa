#ifndef QUILLON_CCONNECTION_H
#define QUILLON_CCONNECTION_H

#include "dberror.h"
#include "quillon_export.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

class StatementWatchdog;

class ColumnLayout;

/**
 * Where a database lives, parsed from a URL: "sqlite:///abs/path.db", "sqlite:relative.db", "sqlite::memory:",
 * "postgresql://user[:password]@host[:port]/dbname[?sslmode=require&...]". A "?mode=ro" suffix opens an SQLite file
 * read-only.
 */
struct QUILLON_EXPORT DatabaseUrl
{
    enum class Engine { Invalid, SQLite, PostgreSQL };

    Engine engine = Engine::Invalid;
    QString databaseName;
    QString host;
    int port = -1;
    QString user;
    QString password;
    bool readOnly = false;
    /// PostgreSQL connection options given after "?" (sslmode, application_name, ...), in libpq's key='value' form
    /// separated by ';'. Unknown options are refused, not dropped.
    QString options;
    QString error;

    static DatabaseUrl parse(const QString &url);
    /// The URL as it may be shown: a password replaced by "***".
    static QString masked(const QString &url);
};

/**
 * The open database connection shared by the collections and the facade: statement execution with bound
 * parameters, nested transactions and schema creation, on SQLite and PostgreSQL.
 *
 * Not thread-safe; one connection per thread. Nested BeginTrans calls join the outermost transaction.
 */
class QUILLON_EXPORT CConnection
{
public:
    using Engine = DatabaseUrl::Engine;

    /// Opens the database that `url` names. Returns nothing and sets `errorMessage` when that fails.
    static std::shared_ptr<CConnection> Open(const QString &url, QString *errorMessage = nullptr);

    ~CConnection();
    Q_DISABLE_COPY_MOVE(CConnection)

    Engine engine() const { return m_engine; }
    QString url() const { return m_url; }
    QSqlDatabase database() const;
    bool isOpen() const;
    /// Whether the database was opened read-only ("?mode=ro", or an SQLite file the user may not write).
    bool isReadOnly() const { return m_readOnly; }
    /// Whether `other` reaches the same database, whatever the URLs say (127.0.0.1 and localhost, two spellings of
    /// one path): the same SQLite file, or the same database of the same PostgreSQL server.
    bool sameDatabaseAs(CConnection &other);
    /// What the user should know about how the database was opened (e.g. read-only media), or empty.
    QString notice() const { return m_notice; }

    /// Runs a statement that returns no rows and gives the affected-row count. Throws DbError.
    int Execute(const QString &sql, const QVariantList &params = {});
    /// Runs a statement that returns rows, positioned before the first row. Throws DbError.
    QSqlQuery Select(const QString &sql, const QVariantList &params = {});
    /// The same through a statement kept prepared: on a server one round trip instead of three (prepare, run,
    /// release). Hand the query back with Recycle() once its rows are read, for the next run of the statement.
    QSqlQuery SelectPrepared(const QString &sql, const QVariantList &params);
    void Recycle(const QString &sql, QSqlQuery &&query);
    /// The layout of a table's columns, for writing a row without reading one first. Throws DbError when the
    /// table is missing.
    std::shared_ptr<const ColumnLayout> tableLayout(const QString &table) const;
    /// Moves a query to its next row: false at the end of the rows. A row that cannot be read (a damaged page, a
    /// lost server) throws DbError instead of passing for the end of the data.
    static bool next(QSqlQuery &query);
    /// The columns of a table (names as the engine reports them), or an empty record when it is missing.
    QSqlRecord tableRecord(const QString &table) const;
    /// The columns of a table; throws DbError when it is missing, or busy behind another seat's lock.
    QSqlRecord requireTable(const QString &table) const;
    bool hasTable(const QString &table) const;

    /// Starts (or joins) a transaction. SQLite takes the write lock at once so that two writers never deadlock.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    int transactionDepth() const { return m_depth; }
    /// A statement ending in ORDER BY of T_Item's columns, made to list in the order in which the texts are stored
    /// (by code point, missing values first, as SQLite compares) whatever the server's collation. Other statements
    /// and SQLite's come back as they are.
    QString inStoredOrder(const QString &sql) const;
    /// Grows with every statement this connection ran outside a transaction and with every commit: a change
    /// feed looks at the change table when it moved, as this connection's own writes leave no other trace.
    quint64 commitCount() const { return m_commits; }

    /// Creates T_Item, T_KeyID, T_GoodsPrice and T_GoodsInOutList with their indexes where missing, and the change
    /// table with its triggers (ChangeLog) unless the database was opened read-only.
    void EnsureSchema();

    /// The columns of the rows of `sql`, read from `query` the first time and kept for the statement text.
    std::shared_ptr<const ColumnLayout> columnLayout(const QString &sql, const QSqlQuery &query) const;

    /// The form in which `value` is bound for this engine (amounts as exact decimal text, dates as ISO text).
    QVariant toSqlValue(const QVariant &value) const;

    void Close();
    /// Closes and opens the connection again with the same settings, after the server dropped it; an open
    /// transaction is gone. False, with `errorMessage` set, when the database cannot be reached.
    bool Reopen(QString *errorMessage = nullptr);

    /// The longest a statement may run on a server, in milliseconds: the server cancels it then
    /// (statement_timeout), and a server that does not answer at all (a frozen backend, a host gone behind a live
    /// network) has its connection cut a little later, so that no call waits for ever. Applies to the
    /// connections opened afterwards and to every statement from then on; 0 or less restores the default
    /// (QUILLON_STATEMENT_TIMEOUT_MS from the environment, else 30 seconds).
    static void setStatementTimeout(int milliseconds);
    static int statementTimeout();

private:
    // Counts a statement that may have written outside a transaction (commitCount()).
    void noteWrite(const QString &sql);
    CConnection(const QString &connectionName, const QString &url, Engine engine);
    // Runs one exchange with the server under the watchdog; a cut connection becomes a clear DbError.
    template<typename F>
    auto watched(F &&exchange) const;

    QSqlQuery prepare(const QString &sql, const QVariantList &params, bool forwardOnly = true);
    QSqlQuery &cachedStatement(const QString &sql, const QVariantList &params);
    void bind(QSqlQuery &query, const QVariantList &params) const;
    // Session settings, after every open.
    void setUp();

    QString m_connectionName;
    QString m_url;
    Engine m_engine;
    bool m_readOnly = false;
    QString m_notice;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_memory = false;
    quint64 m_commits = 0;
    QString m_liveFile; // the SQLite file while it is open
    // Columns per table (lower-case name); asked once, since every save opens its table.
    mutable QHash<QString, QSqlRecord> m_tableRecords;
    // Columns per statement text: reading a result's columns builds a field list, which costs more than a row.
    mutable QHash<QString, std::shared_ptr<const ColumnLayout>> m_layouts;
    QHash<QString, QSqlQuery> m_statements;
    // Prepared statements that return rows, while nobody reads them (SelectPrepared, Recycle).
    QHash<QString, QSqlQuery> m_leased;
    mutable std::unique_ptr<StatementWatchdog> m_watchdog;
    mutable int m_watchDepth = 0;
};

/**
 * Scope guard of one transaction on a CConnection: rolls back unless Commit() was reached.
 */
class QUILLON_EXPORT CTransaction
{
public:
    explicit CTransaction(CConnection &connection);
    ~CTransaction();
    Q_DISABLE_COPY_MOVE(CTransaction)

    void Commit();

private:
    CConnection &m_connection;
    bool m_done = false;
};

#endif
