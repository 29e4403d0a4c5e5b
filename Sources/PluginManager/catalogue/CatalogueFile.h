#pragma once

#include <QString>

#include <functional>

struct sqlite3;

/// The connection to the catalogue file plugins.db: opening it (creating the table, the indexes
/// and the change log), setting aside a file that cannot serve as the catalogue, the in-memory
/// fallback when the file cannot be written, and the read snapshot a window may hold.
class CatalogueFile final {
public:
    /// What opening does with a file that cannot serve as the catalogue.
    enum class Unreadable {
        setAside, ///< keeps it aside and starts a new one (the window's own connection)
        report    ///< leaves it and stays closed, openFailure() saying why (a second connection,
                  ///< which must not move the file from under the first)
    };
    /// Opens (creating when missing) the file at `path`, creating its folder.
    CatalogueFile(const QString& path, Unreadable unreadable);
    ~CatalogueFile();
    CatalogueFile(const CatalogueFile&) = delete;
    CatalogueFile& operator=(const CatalogueFile&) = delete;

    sqlite3* db() const { return m_db; }
    const QString& path() const { return m_path; }
    bool isInMemory() const { return m_inMemory; }
    /// Why the file could not be opened (meaningful while db() is null).
    QString openFailure() const;
    /// SQLite's message of the connection's last failure, or openFailure().
    QString lastError() const;
    /// Runs a script; on failure prints "❌ SQL error: <message>" and returns false.
    bool exec(const char* sql) const;
    /// The change log and its triggers (see CatalogueSchema::kCreateChangeLog); a reason when the
    /// file is unreadable, other failures are printed.
    QString createChangeLog();
    /// The change log's newest sequence number; -1 when a trigger is missing or it cannot be read.
    qint64 lastChange() const { return lastChangeOf(m_db); }
    /// The same of any connection to a catalogue (-1 for none).
    static qint64 lastChangeOf(sqlite3* db);

    /// Closes the file and opens an empty catalogue in memory; a reason when even that failed.
    QString holdInMemory();
    /// Closes the in-memory catalogue and opens the file again.
    void reattachFile();
    /// Sets the damaged file aside and opens a new one; false when it could not be moved.
    bool replaceDamagedFile(const QString& damage);
    QString takeSetAsideNotice();

    void holdSnapshot();
    void releaseSnapshot();
    void setStatementObserver(std::function<void(const QString&)> observer);

private:
    static int traceCallback(unsigned type, void* context, void* statement, void* text);
    void attachFile();
    /// Opens the connection; a reason when the file is not a readable database.
    QString openDatabase();
    /// A new file's schema, on a connection just opened.
    void createSchema();
    QString foreignPluginsObject() const;
    /// A reason when the script fails on an unreadable file; other failures are printed.
    QString runSetUpScript(const char* sql);
    bool setFileAside(const QString& problem);
    void closeConnection();
    void dropTableOfAnotherLayout();

    std::function<void(const QString&)> m_statementObserver;
    sqlite3* m_db = nullptr;
    QString m_path;
    Unreadable m_unreadable = Unreadable::setAside;
    QString m_openError;
    QString m_setAsideNotice;
    bool m_inMemory = false;
    bool m_snapshotHeld = false;
};

/// Prints "❌ SQL error: <message>".
void printSqlError(const QString& message);
