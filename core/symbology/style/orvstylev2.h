#ifndef ORVSTYLEV2_H
#define ORVSTYLEV2_H

#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "runtime/orvo_core_export.h"

class OrvSqliteDatabase;
class OrvSymbolV2;
class OrvVectorColorRampV2;

typedef QMap<int, QString> OrvSymbolGroupMap;
typedef QMultiMap<QString, QString> OrvSmartConditionMap;

/**
 * A library of named symbols and colour ramps kept in an SQLite file, with
 * groups (a tree), tags and smart groups (saved searches), and XML import
 * and export. Symbols and ramps live in memory while the library is loaded;
 * every change to them is written to the database at once.
 *
 * Names and other values always reach SQL as bound parameters.
 */
class ORVO_CORE_EXPORT OrvStyleV2 : public QObject
{
    Q_OBJECT

  public:
    enum StyleEntity
    {
      SymbolEntity,
      GroupEntity,
      TagEntity,
      ColorrampEntity,
      SmartgroupEntity
    };

    OrvStyleV2();
    ~OrvStyleV2() override;

    //! Takes the symbol (deleted at once when it cannot be added).
    bool addSymbol( const QString &name, OrvSymbolV2 *symbol, bool update = false );
    //! Writes the symbol to the database under name, in the group and with the tags; the library keeps the symbol.
    bool saveSymbol( const QString &name, OrvSymbolV2 *symbol, int groupid, const QStringList &tags );
    /**
     * The two steps of saveSymbol(): storeSymbol() writes the symbol and its
     * tags to the database in one transaction, taking nothing (false with
     * errorString() when the database refused, and then nothing changed);
     * keepSavedSymbol() then makes the stored symbol, given to the
     * library, one of its symbols.
     */
    bool storeSymbol( const QString &name, OrvSymbolV2 *symbol, int groupid, const QStringList &tags );
    void keepSavedSymbol( const QString &name, OrvSymbolV2 *symbol );
    bool removeSymbol( const QString &name );
    bool renameSymbol( const QString &oldName, const QString &newName );
    //! Whether the library holds this very symbol.
    bool holdsSymbol( const OrvSymbolV2 *symbol ) const { return symbol && !mSymbols.key( const_cast<OrvSymbolV2 *>( symbol ) ).isEmpty(); }
    bool holdsColorRamp( const OrvVectorColorRampV2 *ramp ) const { return ramp && !mColorRamps.key( const_cast<OrvVectorColorRampV2 *>( ramp ) ).isEmpty(); }
    //! A new copy of the named symbol, null when there is none.
    OrvSymbolV2 *symbol( const QString &name );
    //! The library's own symbol, null when there is none.
    const OrvSymbolV2 *symbolRef( const QString &name ) const;
    QStringList symbolNames();
    int symbolCount();
    int symbolId( const QString &name );
    //! Names of the symbols (or colour ramps) whose name or one of whose tags contains qword.
    QStringList findSymbols( StyleEntity type, const QString &qword );

    bool addColorRamp( const QString &name, OrvVectorColorRampV2 *colorRamp, bool update = false );
    //! Writes the ramp to the database; the ramp stays the caller's.
    bool saveColorRamp( const QString &name, OrvVectorColorRampV2 *ramp, int groupid, const QStringList &tags );
    bool removeColorRamp( const QString &name );
    bool renameColorRamp( const QString &oldName, const QString &newName );
    OrvVectorColorRampV2 *colorRamp( const QString &name );
    const OrvVectorColorRampV2 *colorRampRef( const QString &name ) const;
    QStringList colorRampNames();
    int colorRampCount();
    int colorrampId( const QString &name );

    int addGroup( const QString &groupName, int parent = 0 );
    int groupId( const QString &group );
    QString groupName( int groupId );
    QStringList groupNames();
    QList<int> groupIds() const;
    //! Groups whose parent is the group named parent (top-level groups for an empty name).
    OrvSymbolGroupMap childGroupNames( const QString &parent = "" );
    //! Puts the symbol or ramp into the group (0: none).
    bool group( StyleEntity type, const QString &name, int groupid );
    QStringList symbolsOfGroup( StyleEntity type, int groupid );

    int addTag( const QString &tagName );
    int tagId( const QString &tag );
    QStringList tags() const;
    bool tagSymbol( StyleEntity type, const QString &symbol, const QStringList &tags );
    bool detagSymbol( StyleEntity type, const QString &symbol, const QStringList &tags );
    QStringList tagsOfSymbol( StyleEntity type, const QString &symbol );
    QStringList symbolsWithTag( StyleEntity type, int tagid );

    /**
     * Adds a smart group: conditions map a constraint ("tag", "group",
     * "name", or these with "!" in front) to the values it tests; op is
     * "AND" or "OR". The new id, 0 on failure.
     */
    int addSmartgroup( const QString &name, const QString &op, const OrvSmartConditionMap &conditions );
    OrvSmartConditionMap smartgroup( int id );
    int smartgroupId( const QString &smartgroup );
    QStringList smartgroupNames();
    QString smartgroupOperator( int id );
    OrvSymbolGroupMap smartgroupsListMap();
    QStringList symbolsOfSmartgroup( StyleEntity type, int id );

    void remove( StyleEntity type, int id );
    void rename( StyleEntity type, int id, const QString &newName );

    //! The application's shared library, kept in the user's profile (created on first use).
    static OrvStyleV2 *defaultStyle();

    //! Opens (creating it when it does not exist) the database file and loads its symbols and ramps.
    bool load( const QString &filename );
    //! Keeps the library in filename (null: the loaded file); another file gets a copy of the database.
    bool save( QString filename = QString() );
    bool importXML( const QString &filename );
    //! Writes the symbols and ramps as XML, through a temporary file.
    bool exportXML( const QString &filename );
    //! Forgets every symbol and ramp held in memory.
    void clear();

    QString errorString() { return mErrorString; }
    QString fileName() { return mFileName; }

    // The library's own database steps, open to the bindings (which offer
    // them on every library, also on the shared default one).

    //! Opens the database file (created with the library's tables when missing).
    bool openDB( const QString &filename );
    /**
     * Runs SQL text that holds no outside value; with freeQuery the text is
     * the library's to free (allocated with sqlite3_malloc or sqlite3_mprintf).
     */
    bool runEmptyQuery( char *query, bool freeQuery = true );
    //! SQL that moves the group's symbols and ramps to no group and removes it; sqlite3_free() it.
    char *getGroupRemoveQuery( int id );
    //! Id of the named row of a library table (symbol, colorramp, tag, symgroup, smartgroup); 0 when none.
    int getId( const QString &table, const QString &name );
    QString getName( const QString &table, int id ) const;
    //! Writes the in-memory symbol or ramp to the database.
    bool updateSymbol( StyleEntity type, const QString &name );

  signals:
    void symbolSaved( const QString &name, OrvSymbolV2 *symbol );

  protected:
    QMap<QString, OrvSymbolV2 *> mSymbols;
    QMap<QString, OrvVectorColorRampV2 *> mColorRamps;
    QString mErrorString;
    QString mFileName;

  private:
    bool createTables();
    void deleteSymbol( OrvSymbolV2 *symbol );
    void deleteRamp( OrvVectorColorRampV2 *ramp );
    QString symbolXml( const QString &name, OrvSymbolV2 *symbol ) const;
    QString rampXml( const QString &name, OrvVectorColorRampV2 *ramp ) const;
    //! Writes \a xml as the symbol or ramp \a name to the database.
    bool writeEntity( StyleEntity type, const QString &name, const QString &xml );
    //! Writes every symbol and ramp held in memory to the database, in one transaction.
    bool writeAll();
    int entityId( StyleEntity type, const QString &name );
    int insertEntity( StyleEntity type, const QString &name, const QString &xml, int groupid );
    //! Deletes the row of a symbol or colour ramp and its tag rows.
    void removeEntityRows( StyleEntity type, int id );
    QStringList namesOfQuery( const QString &sql, const QVariantList &values ) const;
    bool execBound( const QString &sql, const QVariantList &values );
    QStringList entityNamesByCondition( StyleEntity type, const QString &constraint, const QString &param );

    std::unique_ptr<OrvSqliteDatabase> mDb;
    static OrvStyleV2 *sDefaultStyle;
};

#endif
