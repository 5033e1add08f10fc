/*
 * Keeps a library of named symbols and colour ramps in two places tied together by name: maps in
 * memory, which own the objects, and an SQLite database, which holds each item's XML. load() fills
 * the maps from the rows. Adding, renaming and removing change a map and, where asked or where a
 * row exists, the row too, and writeAll() writes whatever the maps hold. Groups, tags and smart
 * groups have no copy in memory, so their methods work straight on the database. Methods that fail
 * mostly leave the reason in mErrorString, and XML import and export move items between the
 * library and a separate file.
 */
#include "symbology/style/orvstylev2.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

#include <sqlite3.h>

#include "app/orvapplication.h"
#include "app/orvfilepathcontext.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqlitestatement.h"
#include "providers/orvsqlitetransaction.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"
#include "runtime/orvfilewriter.h"
#include "runtime/orvxmlutils.h"

// Null until the first call of defaultStyle(), which creates the instance under its own mutex and
// hands the same pointer to later callers.
OrvStyleV2 *OrvStyleV2::sDefaultStyle = nullptr;

namespace
{

  // Every statement says IF NOT EXISTS, so the script can run on each opening without touching
  // rows already there; it does not add columns to a table that exists. SQLite numbers an INTEGER
  // PRIMARY KEY from 1, which leaves 0 free to mean no group in groupid and top level in parent.
  // Names are unique for symbols, ramps and tags, but groups and smart groups may share a name.
  const char *const TABLES_SQL =
    "CREATE TABLE IF NOT EXISTS symbol(id INTEGER PRIMARY KEY, name TEXT UNIQUE, xml TEXT, groupid INTEGER DEFAULT 0, favorite INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS colorramp(id INTEGER PRIMARY KEY, name TEXT UNIQUE, xml TEXT, groupid INTEGER DEFAULT 0, favorite INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS tag(id INTEGER PRIMARY KEY, name TEXT UNIQUE);"
    "CREATE TABLE IF NOT EXISTS tagmap(tag_id INTEGER NOT NULL, symbol_id INTEGER);"
    "CREATE TABLE IF NOT EXISTS ctagmap(tag_id INTEGER NOT NULL, colorramp_id INTEGER);"
    "CREATE TABLE IF NOT EXISTS symgroup(id INTEGER PRIMARY KEY, name TEXT, parent INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS smartgroup(id INTEGER PRIMARY KEY, name TEXT, xml TEXT);";

  // The tables whose rows have an id and a name; a table name never comes
  // from outside this list.
  bool isLibraryTable( const QString &table )
  {
    static const QStringList tables { QStringLiteral( "symbol" ), QStringLiteral( "colorramp" ), QStringLiteral( "tag" ),
                                      QStringLiteral( "symgroup" ), QStringLiteral( "smartgroup" ) };
    return tables.contains( table );
  }

  // A value outside the enumeration gives a null string, which getId() and getName() then refuse
  // because it is not in the list of library tables.
  QString entityTable( OrvStyleV2::StyleEntity type )
  {
    switch ( type )
    {
      case OrvStyleV2::SymbolEntity: return QStringLiteral( "symbol" );
      case OrvStyleV2::ColorrampEntity: return QStringLiteral( "colorramp" );
      case OrvStyleV2::TagEntity: return QStringLiteral( "tag" );
      case OrvStyleV2::GroupEntity: return QStringLiteral( "symgroup" );
      case OrvStyleV2::SmartgroupEntity: return QStringLiteral( "smartgroup" );
    }
    return QString();
  }

  // The table that ties tags to symbols or to colour ramps, and its column of entity ids.
  QString tagMapTable( OrvStyleV2::StyleEntity type )
  {
    return type == OrvStyleV2::ColorrampEntity ? QStringLiteral( "ctagmap" ) : QStringLiteral( "tagmap" );
  }

  // Must make the same choice as tagMapTable(), because the two results are put into one statement
  // and each map table has only its own id column. Any type but a colour ramp gets the symbol
  // answer, so callers check the type first.
  QString tagMapColumn( OrvStyleV2::StyleEntity type )
  {
    return type == OrvStyleV2::ColorrampEntity ? QStringLiteral( "colorramp_id" ) : QStringLiteral( "symbol_id" );
  }

  // A bound LIKE pattern (with ESCAPE '\\') matching names that contain word; its own wildcards are escaped.
  QString containsPattern( QString word )
  {
    // The backslash has to be doubled first; done last, it would also double the backslashes put
    // in front of % and _. For example 50%_a becomes 50\%\_a, and the pattern returned is
    // %50\%\_a%.
    word.replace( QLatin1Char( '\\' ), QLatin1String( "\\\\" ) ).replace( QLatin1Char( '%' ), QLatin1String( "\\%" ) ).replace( QLatin1Char( '_' ), QLatin1String( "\\_" ) );
    return QStringLiteral( "%" ) + word + QStringLiteral( "%" );
  }

  // SQLite counts parameters from 1 while the list counts from 0, so values.at( 0 ) goes to the
  // first question mark. The values must stand in the order of the placeholders.
  bool bindAll( OrvSqliteStatement &st, const QVariantList &values )
  {
    for ( int i = 0; i < values.size(); ++i )
      if ( !st.bind( i + 1, values.at( i ) ) )
        return false;
    return true;
  }

  // The constraints a smart group may test and whether each one is negated.
  QString baseConstraint( const QString &constraint, bool &negated )
  {
    // "!tag" gives "tag" with negated set to true, and "tag" comes back as it is with negated set
    // to false. The flag is written in both cases, so the caller's earlier value does not matter.
    negated = constraint.startsWith( QLatin1Char( '!' ) );
    return negated ? constraint.mid( 1 ) : constraint;
  }
}

OrvStyleV2::OrvStyleV2() = default;

OrvStyleV2::~OrvStyleV2()
{
  // Only frees the objects held in memory. Nothing is written to the database here, so items added
  // without an update and never saved are gone.
  clear();
}

void OrvStyleV2::deleteSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol )
    return;
  delete symbol;
}

void OrvStyleV2::deleteRamp( OrvVectorColorRampV2 *ramp )
{
  if ( !ramp )
    return;
  delete ramp;
}

OrvStyleV2 *OrvStyleV2::defaultStyle()
{
  // The lock covers the test and the creation together, so two threads calling for the first time
  // get one instance. It does not cover what callers then do with the library.
  static QMutex mutex;
  QMutexLocker locker( &mutex );
  if ( !sDefaultStyle )
  {
    const QString path = OrvApplication::userStyleV2Path();
    // Has to be tested before load(), which opens the database in a mode that creates it;
    // afterwards the file would exist and the installed library would never be copied.
    if ( !QFileInfo::exists( path ) )
    {
      // A new profile starts from the library installed with the application, when there is one.
      QDir().mkpath( QFileInfo( path ).absolutePath() );
      const QString shipped = OrvApplication::defaultStyleV2Path();
      if ( QFileInfo::exists( shipped ) )
        QFile::copy( shipped, path );
    }
    sDefaultStyle = new OrvStyleV2();
    // The instance is returned whatever load() answers. After a failure its maps are empty and its
    // error string says why.
    sDefaultStyle->load( path );
  }
  return sDefaultStyle;
}

// Runs one statement that returns no rows. Names and XML go in as bound values, so quotes in them
// need no escaping; only table and column names are pasted into sql by the callers. mErrorString
// is set on failure and left alone on success, so a method that reads it later has to clear it
// beforehand.
bool OrvStyleV2::execBound( const QString &sql, const QVariantList &values )
{
  if ( !mDb )
  {
    mErrorString = QStringLiteral( "The style library has no database open" );
    return false;
  }
  OrvSqliteStatement st( mDb->handle(), sql );
  if ( !st.isValid() || !bindAll( st, values ) || !st.exec() )
  {
    mErrorString = st.error();
    return false;
  }
  return true;
}

// Collects the first column of each row. A statement that cannot be prepared or bound gives an
// empty list, the same as a query without matches, and mErrorString is not set.
QStringList OrvStyleV2::namesOfQuery( const QString &sql, const QVariantList &values ) const
{
  QStringList names;
  if ( !mDb )
    return names;
  OrvSqliteStatement st( mDb->handle(), sql );
  if ( !st.isValid() || !bindAll( st, values ) )
    return names;
  while ( st.step() == SQLITE_ROW )
    names << st.columnText( 0 );
  return names;
}

bool OrvStyleV2::createTables()
{
  return mDb && mDb->exec( QString::fromLatin1( TABLES_SQL ), &mErrorString );
}

bool OrvStyleV2::openDB( const QString &filename )
{
  // Opened in a local first, so a file that cannot be opened leaves the present database in use.
  auto db = std::make_unique<OrvSqliteDatabase>();
  QString error;
  if ( !db->open( filename, OrvSqliteDatabase::Create, false, &error ) )
  {
    mErrorString = QStringLiteral( "Couldn't open the style database: %1" ).arg( error );
    return false;
  }
  // This closes the database used until now. If the tables then cannot be created, the library is
  // left with no database open rather than with one that lacks tables.
  mDb = std::move( db );
  if ( !createTables() )
  {
    mErrorString = QStringLiteral( "Couldn't open the style database: %1" ).arg( mErrorString );
    mDb.reset();
    return false;
  }
  return true;
}

// With freeQuery set, the text is released by sqlite3_free() on success, on failure and with no
// database open, so it must then come from an SQLite allocation such as sqlite3_mprintf(). The
// text may hold several statements; sqlite3_exec() stops at the first that fails.
bool OrvStyleV2::runEmptyQuery( char *query, bool freeQuery )
{
  if ( !query )
    return false;
  bool ok = false;
  if ( mDb )
  {
    char *zErr = nullptr;
    ok = sqlite3_exec( mDb->handle(), query, nullptr, nullptr, &zErr ) == SQLITE_OK;
    if ( !ok )
      mErrorString = QString::fromUtf8( zErr ? zErr : "SQL error" );
    // zErr stays null when the statements succeed, and sqlite3_free() accepts null.
    sqlite3_free( zErr );
  }
  if ( freeQuery )
    sqlite3_free( query );
  return ok;
}

// Members of the group are kept: for id 3, symbols and ramps with groupid 3 go to 0, child groups
// move to the top level, and only then is row 3 deleted. The four placeholders need the id four
// times. The text belongs to the caller and must be released with sqlite3_free().
char *OrvStyleV2::getGroupRemoveQuery( int id )
{
  return sqlite3_mprintf( "UPDATE symbol SET groupid=0 WHERE groupid=%d;"
                          "UPDATE colorramp SET groupid=0 WHERE groupid=%d;"
                          "UPDATE symgroup SET parent=0 WHERE parent=%d;"
                          "DELETE FROM symgroup WHERE id=%d;",
                          id, id, id, id );
}

// Returns 0 when there is no such row, when the table is not a library table and when no database
// is open; callers use it as "not stored". Where several groups or smart groups share a name, the
// one with the lowest id is taken.
int OrvStyleV2::getId( const QString &table, const QString &name )
{
  if ( !mDb || !isLibraryTable( table ) )
    return 0;
  OrvSqliteStatement st( mDb->handle(), QStringLiteral( "SELECT id FROM %1 WHERE name=? ORDER BY id LIMIT 1" ).arg( OrvSqliteDatabase::quotedIdentifier( table ) ) );
  if ( !st.isValid() || !st.bind( 1, name ) || st.step() != SQLITE_ROW )
    return 0;
  return static_cast<int>( st.columnInt64( 0 ) );
}

// Returns a null string when the id has no row, which rename() tests with isNull().
QString OrvStyleV2::getName( const QString &table, int id ) const
{
  if ( !mDb || !isLibraryTable( table ) )
    return QString();
  OrvSqliteStatement st( mDb->handle(), QStringLiteral( "SELECT name FROM %1 WHERE id=?" ).arg( OrvSqliteDatabase::quotedIdentifier( table ) ) );
  if ( !st.isValid() || !st.bind( 1, id ) || st.step() != SQLITE_ROW )
    return QString();
  return st.columnText( 0 );
}

int OrvStyleV2::entityId( StyleEntity type, const QString &name )
{
  return getId( entityTable( type ), name );
}

// The document only serves to create the element; the text returned is that of the element alone.
// This is the form kept in the xml column and read back by load().
QString OrvStyleV2::symbolXml( const QString &name, OrvSymbolV2 *symbol ) const
{
  QDomDocument doc( QStringLiteral( "dummy" ) );
  const QDomElement el = OrvSymbolLayerV2Utils::saveSymbol( name, symbol, doc );
  return OrvXmlUtils::toString( el, 0 );
}

QString OrvStyleV2::rampXml( const QString &name, OrvVectorColorRampV2 *ramp ) const
{
  QDomDocument doc( QStringLiteral( "dummy" ) );
  const QDomElement el = OrvSymbolLayerV2Utils::saveColorRamp( name, ramp, doc );
  return OrvXmlUtils::toString( el, 0 );
}

// The tag links go as well as the row. SQLite may give the id of a deleted last row to a new one,
// and links left behind would then tag an unrelated item.
void OrvStyleV2::removeEntityRows( StyleEntity type, int id )
{
  execBound( QStringLiteral( "DELETE FROM %1 WHERE %2=?" ).arg( tagMapTable( type ), tagMapColumn( type ) ), { id } );
  execBound( QStringLiteral( "DELETE FROM %1 WHERE id=?" ).arg( entityTable( type ) ), { id } );
}

// On a name already stored, OR REPLACE deletes the old row and inserts another, with a new id and
// defaults in the columns not listed. That is why writeEntity() comes here only for names without
// a row. Returns the new id, or 0 on failure.
int OrvStyleV2::insertEntity( StyleEntity type, const QString &name, const QString &xml, int groupid )
{
  const QString table = entityTable( type );
  if ( !execBound( QStringLiteral( "INSERT OR REPLACE INTO %1(name, xml, groupid) VALUES (?, ?, ?)" ).arg( table ), { name, xml, groupid } ) )
    return 0;
  // The last row id belongs to the connection, so it has to be read before anything else is
  // inserted through this handle.
  return static_cast<int>( sqlite3_last_insert_rowid( mDb->handle() ) );
}

// Symbols

bool OrvStyleV2::addSymbol( const QString &name, OrvSymbolV2 *symbol, bool update )
{
  // The library takes ownership even of a symbol it refuses. key() gives an empty string for a
  // pointer the map does not hold, and only such a symbol is deleted; one already held under a
  // name must survive.
  if ( !symbol || name.isEmpty() )
  {
    if ( !mSymbols.key( symbol ).size() )
      deleteSymbol( symbol );
    return false;
  }
  // Fetched before insert() overwrites the entry, as this is the last way to reach the replaced
  // symbol. When the same pointer is added again under its own name, old equals symbol and is not
  // deleted.
  OrvSymbolV2 *old = mSymbols.value( name );
  // One symbol held under two names would be deleted twice: the second name gets a copy.
  if ( old != symbol && mSymbols.key( symbol ).size() )
    symbol = symbol->clone();
  mSymbols.insert( name, symbol );
  if ( old != symbol )
    deleteSymbol( old );
  // The map has changed by now, so a false result from here means that the row was not written,
  // not that the symbol was refused.
  if ( update )
    return updateSymbol( SymbolEntity, name );
  return true;
}

// Takes the symbol whatever the outcome. After false the caller's pointer is dead unless the
// library already held that symbol, so the caller must neither use nor delete it.
bool OrvStyleV2::saveSymbol( const QString &name, OrvSymbolV2 *symbol, int groupid, const QStringList &tags )
{
  if ( !symbol || name.isEmpty() )
  {
    // The symbol was given to the library; it is not kept.
    if ( symbol && !mSymbols.values().contains( symbol ) )
      deleteSymbol( symbol );
    mErrorString = QStringLiteral( "A symbol needs a name" );
    return false;
  }
  // The database first; the library's symbols change only when that was
  // written. A symbol given to the library that it does not keep is deleted.
  if ( !storeSymbol( name, symbol, groupid, tags ) )
  {
    if ( !mSymbols.values().contains( symbol ) )
      deleteSymbol( symbol );
    return false;
  }
  // Runs only after the commit, so the map is not changed and symbolSaved() is not emitted for a
  // symbol the database did not take.
  keepSavedSymbol( name, symbol );
  return true;
}

// Writes the row and its tags in one transaction, and leaves the maps and the ownership of the
// symbol alone; saveSymbol() sees to those.
bool OrvStyleV2::storeSymbol( const QString &name, OrvSymbolV2 *symbol, int groupid, const QStringList &tags )
{
  if ( !symbol || name.isEmpty() )
  {
    mErrorString = QStringLiteral( "A symbol needs a name" );
    return false;
  }
  if ( !mDb )
  {
    mErrorString = QStringLiteral( "The style library has no database open" );
    return false;
  }
  // Cleared so that a text left by an earlier call is not taken for the cause of this failure when
  // error is filled from mErrorString below.
  mErrorString.clear();
  QString error;
  bool ok;
  {
    OrvSqliteTransaction transaction( *mDb );
    ok = transaction.isActive();
    if ( !ok )
      error = transaction.error();
    // The row has to be there before the tags. tagSymbol() then finds its id; without a row it
    // would turn to mSymbols, which need not hold this symbol yet.
    ok = ok && insertEntity( SymbolEntity, name, symbolXml( name, symbol ), groupid )
         && tagSymbol( SymbolEntity, name, tags );
    if ( !ok && error.isEmpty() )
      error = mErrorString;
    ok = ok && transaction.commit( &error );
  }
  // Both texts go through a single arg() call, so a %2 inside the symbol's name is not replaced by
  // the error.
  if ( !ok )
    mErrorString = QStringLiteral( "Unable to save the symbol %1: %2" ).arg( name, error.isEmpty() ? QStringLiteral( "the database refused it" ) : error );
  return ok;
}

// Saving a symbol again under its own name changes nothing in the map; treating it as new would
// delete the very object just saved. The signal is sent either way, with a pointer the library
// owns.
void OrvStyleV2::keepSavedSymbol( const QString &name, OrvSymbolV2 *symbol )
{
  // The library keeps what it saves (unless it already holds it under another name).
  if ( mSymbols.value( name ) != symbol && !mSymbols.values().contains( symbol ) )
  {
    OrvSymbolV2 *old = mSymbols.value( name );
    mSymbols.insert( name, symbol );
    // Null when the name is new, which deleteSymbol() accepts.
    deleteSymbol( old );
  }
  emit symbolSaved( name, symbol );
}

// The map decides: a name not held in memory gives false and its row, if it has one, stays.
// remove() works by id and also reaches rows without a loaded symbol.
bool OrvStyleV2::removeSymbol( const QString &name )
{
  OrvSymbolV2 *symbol = mSymbols.take( name );
  if ( !symbol )
    return false;
  const int id = symbolId( name );
  deleteSymbol( symbol );
  if ( id )
  {
    removeEntityRows( SymbolEntity, id );
  }
  return true;
}

// Refuses a name already in the map, since insert() would overwrite that entry and lose the other
// symbol. Renaming to the same name is refused by the same test.
bool OrvStyleV2::renameSymbol( const QString &oldName, const QString &newName )
{
  if ( newName.isEmpty() || !mSymbols.contains( oldName ) || mSymbols.contains( newName ) )
    return false;
  mSymbols.insert( newName, mSymbols.take( oldName ) );
  // The row still bears the old name here, though the map has the new one. An id of 0 means the
  // symbol was held only in memory, and there is no row to update.
  const int id = symbolId( oldName );
  if ( id )
    execBound( QStringLiteral( "UPDATE symbol SET name=? WHERE id=?" ), { newName, id } );
  return true;
}

// Gives a copy that the caller owns and may change without affecting the library; null for an
// unknown name.
OrvSymbolV2 *OrvStyleV2::symbol( const QString &name )
{
  const OrvSymbolV2 *s = mSymbols.value( name );
  return s ? s->clone() : nullptr;
}

// Gives the library's own object, not a copy. The pointer is good only until that symbol is
// replaced or removed, or the library is loaded again or cleared.
const OrvSymbolV2 *OrvStyleV2::symbolRef( const QString &name ) const
{
  return mSymbols.value( name );
}

QStringList OrvStyleV2::symbolNames()
{
  return mSymbols.keys();
}

int OrvStyleV2::symbolCount()
{
  return mSymbols.count();
}

// An id of 0 also stands for a symbol that is in memory but has no row.
int OrvStyleV2::symbolId( const QString &name )
{
  return getId( QStringLiteral( "symbol" ), name );
}

QStringList OrvStyleV2::findSymbols( StyleEntity type, const QString &qword )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return QStringList();
  const QString table = entityTable( type );
  const QString map = tagMapTable( type );
  const QString column = tagMapColumn( type );
  // Used twice, once for the item's name and once for the tag's. UNION drops repeats, so a symbol
  // "road" tagged "main road" is listed once for the word "road". An empty word gives %%, which
  // matches every name.
  const QString pattern = containsPattern( qword );
  QStringList names = namesOfQuery( QStringLiteral( "SELECT name FROM %1 WHERE name LIKE ? ESCAPE '\\' "
                                                    "UNION SELECT s.name FROM %1 s JOIN %2 m ON m.%3 = s.id JOIN tag t ON t.id = m.tag_id "
                                                    "WHERE t.name LIKE ? ESCAPE '\\' ORDER BY 1" )
                                    .arg( table, map, column ),
                                    { pattern, pattern } );
  // Items only held in memory are found by name too.
  const QStringList held = type == SymbolEntity ? mSymbols.keys() : mColorRamps.keys();
  // The test ignores case because LIKE does so for ASCII letters. These names are appended after
  // the sorted result of the query, so the list as a whole is not in order.
  for ( const QString &n : held )
    if ( n.contains( qword, Qt::CaseInsensitive ) && !names.contains( n ) )
      names << n;
  return names;
}

// Writes the item from memory to its row. A name that is not in the map fails even when a row for
// it exists, because there is no object to make the XML from.
bool OrvStyleV2::updateSymbol( StyleEntity type, const QString &name )
{
  QString xml;
  if ( type == SymbolEntity )
  {
    OrvSymbolV2 *s = mSymbols.value( name );
    if ( !s )
    {
      mErrorString = QStringLiteral( "Symbol %1 is not in the library" ).arg( name );
      return false;
    }
    xml = symbolXml( name, s );
  }
  else if ( type == ColorrampEntity )
  {
    OrvVectorColorRampV2 *r = mColorRamps.value( name );
    if ( !r )
    {
      mErrorString = QStringLiteral( "Color ramp %1 is not in the library" ).arg( name );
      return false;
    }
    xml = rampXml( name, r );
  }
  else
  {
    return false;
  }
  return writeEntity( type, name, xml );
}

bool OrvStyleV2::writeEntity( StyleEntity type, const QString &name, const QString &xml )
{
  const QString table = entityTable( type );
  // An existing row gets only its xml changed, so its id, group, favourite mark and tags stay. A
  // name without a row starts in group 0.
  if ( entityId( type, name ) )
    return execBound( QStringLiteral( "UPDATE %1 SET xml=? WHERE name=?" ).arg( table ), { xml, name } );
  return insertEntity( type, name, xml, 0 ) != 0;
}

// Writes the held items in one transaction: all of them or none. Rows whose names are not in the
// maps are left as they are. It must not be called inside another transaction, as SQLite refuses a
// second BEGIN.
bool OrvStyleV2::writeAll()
{
  if ( !mDb || !mDb->exec( QStringLiteral( "BEGIN" ), &mErrorString ) )
    return false;
  bool ok = true;
  for ( auto it = mSymbols.constBegin(); ok && it != mSymbols.constEnd(); ++it )
    ok = updateSymbol( SymbolEntity, it.key() );
  for ( auto it = mColorRamps.constBegin(); ok && it != mColorRamps.constEnd(); ++it )
    ok = updateSymbol( ColorrampEntity, it.key() );
  if ( ok && mDb->exec( QStringLiteral( "COMMIT" ), &mErrorString ) )
    return true;
  // No error string is passed, so the reason for the failed write or commit is kept.
  mDb->exec( QStringLiteral( "ROLLBACK" ) );
  return false;
}

// Colour ramps

bool OrvStyleV2::addColorRamp( const QString &name, OrvVectorColorRampV2 *colorRamp, bool update )
{
  // Ownership follows the rule of addSymbol(): a refused ramp is deleted unless the map already
  // holds it.
  if ( !colorRamp || name.isEmpty() )
  {
    if ( !mColorRamps.key( colorRamp ).size() )
      deleteRamp( colorRamp );
    return false;
  }
  OrvVectorColorRampV2 *old = mColorRamps.value( name );
  // A ramp held under another name is copied, because clear() deletes each entry and would
  // otherwise delete the shared object twice.
  if ( old != colorRamp && mColorRamps.key( colorRamp ).size() )
    colorRamp = colorRamp->clone();
  mColorRamps.insert( name, colorRamp );
  if ( old != colorRamp )
    deleteRamp( old );
  if ( update )
    return updateSymbol( ColorrampEntity, name );
  return true;
}

// Unlike saveSymbol(), this writes only to the database: the ramp is not put into mColorRamps and
// stays with the caller.
bool OrvStyleV2::saveColorRamp( const QString &name, OrvVectorColorRampV2 *ramp, int groupid, const QStringList &tags )
{
  if ( !ramp || name.isEmpty() )
  {
    mErrorString = QStringLiteral( "A color ramp needs a name" );
    return false;
  }
  // Comes before the tags so that tagSymbol() finds the row; otherwise it would look for the ramp
  // in mColorRamps, where this method does not put it.
  if ( !insertEntity( ColorrampEntity, name, rampXml( name, ramp ), groupid ) )
    return false;
  tagSymbol( ColorrampEntity, name, tags );
  return true;
}

bool OrvStyleV2::removeColorRamp( const QString &name )
{
  OrvVectorColorRampV2 *ramp = mColorRamps.take( name );
  if ( !ramp )
    return false;
  // take() has already removed the map entry, but the row is still stored under this name, so the
  // id can be found.
  const int id = colorrampId( name );
  deleteRamp( ramp );
  if ( id )
  {
    removeEntityRows( ColorrampEntity, id );
  }
  return true;
}

bool OrvStyleV2::renameColorRamp( const QString &oldName, const QString &newName )
{
  if ( newName.isEmpty() || !mColorRamps.contains( oldName ) || mColorRamps.contains( newName ) )
    return false;
  // The checks above ensure that newName is free in the map, so insert() does not overwrite
  // another ramp's pointer.
  mColorRamps.insert( newName, mColorRamps.take( oldName ) );
  const int id = colorrampId( oldName );
  if ( id )
    execBound( QStringLiteral( "UPDATE colorramp SET name=? WHERE id=?" ), { newName, id } );
  return true;
}

// As with symbol(), the copy belongs to the caller, while colorRampRef() gives out the library's
// own object.
OrvVectorColorRampV2 *OrvStyleV2::colorRamp( const QString &name )
{
  const OrvVectorColorRampV2 *r = mColorRamps.value( name );
  return r ? r->clone() : nullptr;
}

const OrvVectorColorRampV2 *OrvStyleV2::colorRampRef( const QString &name ) const
{
  return mColorRamps.value( name );
}

QStringList OrvStyleV2::colorRampNames()
{
  return mColorRamps.keys();
}

int OrvStyleV2::colorRampCount()
{
  return mColorRamps.count();
}

int OrvStyleV2::colorrampId( const QString &name )
{
  return getId( QStringLiteral( "colorramp" ), name );
}

// Groups

int OrvStyleV2::addGroup( const QString &groupName, int parent )
{
  // Names are not checked: a second group of the same name gets its own row, and groupId() keeps
  // answering with the older one. A parent of 0 puts the group at the top level.
  if ( !execBound( QStringLiteral( "INSERT INTO symgroup(name, parent) VALUES (?, ?)" ), { groupName, parent } ) )
    return 0;
  return static_cast<int>( sqlite3_last_insert_rowid( mDb->handle() ) );
}

int OrvStyleV2::groupId( const QString &group )
{
  return getId( QStringLiteral( "symgroup" ), group );
}

QString OrvStyleV2::groupName( int groupId )
{
  return getName( QStringLiteral( "symgroup" ), groupId );
}

QStringList OrvStyleV2::groupNames()
{
  return namesOfQuery( QStringLiteral( "SELECT name FROM symgroup ORDER BY id" ), {} );
}

// Ordered by id like groupNames(), so entries at the same position in the two lists belong
// together as long as the groups do not change between the calls.
QList<int> OrvStyleV2::groupIds() const
{
  QList<int> ids;
  if ( !mDb )
    return ids;
  OrvSqliteStatement st( mDb->handle(), QStringLiteral( "SELECT id FROM symgroup ORDER BY id" ) );
  while ( st.isValid() && st.step() == SQLITE_ROW )
    ids << static_cast<int>( st.columnInt64( 0 ) );
  return ids;
}

// An empty parent lists the top-level groups, as their parent column is 0. Only direct children
// are given.
OrvSymbolGroupMap OrvStyleV2::childGroupNames( const QString &parent )
{
  OrvSymbolGroupMap groups;
  if ( !mDb )
    return groups;
  int parentId = 0;
  if ( !parent.isEmpty() )
  {
    parentId = groupId( parent );
    // An unknown parent must stop here: its id of 0 would otherwise list the top-level groups as
    // its children.
    if ( !parentId )
      return groups;
  }
  OrvSqliteStatement st( mDb->handle(), QStringLiteral( "SELECT id, name FROM symgroup WHERE parent=? ORDER BY id" ) );
  if ( !st.isValid() || !st.bind( 1, parentId ) )
    return groups;
  while ( st.step() == SQLITE_ROW )
    groups.insert( static_cast<int>( st.columnInt64( 0 ) ), st.columnText( 1 ) );
  return groups;
}

bool OrvStyleV2::group( StyleEntity type, const QString &name, int groupid )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return false;
  // An UPDATE that matches no row still succeeds, so without this step grouping an item held only
  // in memory would report true and store nothing.
  if ( !entityId( type, name ) )
  {
    // An item held only in memory is written first.
    if ( !updateSymbol( type, name ) )
      return false;
  }
  return execBound( QStringLiteral( "UPDATE %1 SET groupid=? WHERE name=?" ).arg( entityTable( type ) ), { groupid, name } );
}

// Group 0 gives the stored items that are in no group. Items of subgroups are not included.
QStringList OrvStyleV2::symbolsOfGroup( StyleEntity type, int groupid )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return QStringList();
  return namesOfQuery( QStringLiteral( "SELECT name FROM %1 WHERE groupid=? ORDER BY name" ).arg( entityTable( type ) ), { groupid } );
}

// Tags

int OrvStyleV2::addTag( const QString &tagName )
{
  if ( tagName.isEmpty() )
    return 0;
  // Asking for a tag that exists gives its id, so callers can use this to find or create. Names
  // are compared with case, so "Road" and "road" are two tags.
  if ( const int id = tagId( tagName ) )
    return id;
  if ( !execBound( QStringLiteral( "INSERT INTO tag(name) VALUES (?)" ), { tagName } ) )
    return 0;
  return static_cast<int>( sqlite3_last_insert_rowid( mDb->handle() ) );
}

int OrvStyleV2::tagId( const QString &tag )
{
  return getId( QStringLiteral( "tag" ), tag );
}

QStringList OrvStyleV2::tags() const
{
  return namesOfQuery( QStringLiteral( "SELECT name FROM tag ORDER BY id" ), {} );
}

// Adds to the tags the item already has and removes none. Tags handled before a failure stay,
// unless the caller runs this inside a transaction that it rolls back, as importXML() does.
bool OrvStyleV2::tagSymbol( StyleEntity type, const QString &symbol, const QStringList &tags )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return false;
  if ( !mDb )
    return false;
  // The link needs the id of a row. An item that is only in memory is written first, and its id is
  // then looked up again.
  int id = entityId( type, symbol );
  if ( !id )
  {
    if ( !updateSymbol( type, symbol ) )
      return false;
    id = entityId( type, symbol );
    if ( !id )
      return false;
  }
  const QString map = tagMapTable( type );
  const QString column = tagMapColumn( type );
  for ( const QString &t : tags )
  {
    // For the list " road ", "" the item gets the tag "road", and the empty entry is skipped
    // rather than failing the call.
    const QString name = t.trimmed();
    if ( name.isEmpty() )
      continue;
    const int tid = addTag( name );
    if ( !tid )
      return false;
    // The map tables have no unique constraint, so an existing link is looked for first; a second
    // one would make tagsOfSymbol() list the tag twice.
    OrvSqliteStatement st( mDb->handle(), QStringLiteral( "SELECT 1 FROM %1 WHERE tag_id=? AND %2=?" ).arg( map, column ) );
    if ( st.isValid() && st.bind( 1, tid ) && st.bind( 2, id ) && st.step() == SQLITE_ROW )
      continue;
    if ( !execBound( QStringLiteral( "INSERT INTO %1(tag_id, %2) VALUES (?, ?)" ).arg( map, column ), { tid, id } ) )
      return false;
  }
  return true;
}

bool OrvStyleV2::detagSymbol( StyleEntity type, const QString &symbol, const QStringList &tags )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return false;
  const int id = entityId( type, symbol );
  if ( !id )
    return false;
  const QString map = tagMapTable( type );
  const QString column = tagMapColumn( type );
  for ( const QString &t : tags )
  {
    // A tag the library does not know has id 0 and is passed over. Only the link is deleted; the
    // tag itself stays, even when nothing uses it any more.
    const int tid = tagId( t.trimmed() );
    if ( tid && !execBound( QStringLiteral( "DELETE FROM %1 WHERE tag_id=? AND %2=?" ).arg( map, column ), { tid, id } ) )
      return false;
  }
  return true;
}

QStringList OrvStyleV2::tagsOfSymbol( StyleEntity type, const QString &symbol )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return QStringList();
  // %1 is the map table, %2 the table of items and %3 the map's column of item ids. The order
  // follows the tags' ids, not the order in which the item was tagged.
  return namesOfQuery( QStringLiteral( "SELECT t.name FROM tag t JOIN %1 m ON m.tag_id = t.id JOIN %2 s ON s.id = m.%3 "
                                       "WHERE s.name=? ORDER BY t.id" )
                       .arg( tagMapTable( type ), entityTable( type ), tagMapColumn( type ) ),
                       { symbol } );
}

QStringList OrvStyleV2::symbolsWithTag( StyleEntity type, int tagid )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return QStringList();
  return namesOfQuery( QStringLiteral( "SELECT s.name FROM %1 s JOIN %2 m ON m.%3 = s.id WHERE m.tag_id=? ORDER BY s.name" )
                       .arg( entityTable( type ), tagMapTable( type ), tagMapColumn( type ) ),
                       { tagid } );
}

// Smart groups

int OrvStyleV2::addSmartgroup( const QString &name, const QString &op, const OrvSmartConditionMap &conditions )
{
  // The conditions are kept as XML in one column: a root with the name and operator, and one
  // condition element per pair. The constraint is stored with its leading "!" if it has one, which
  // baseConstraint() takes off when the group is evaluated.
  QDomDocument doc( QStringLiteral( "dummy" ) );
  QDomElement sgEl = doc.createElement( QStringLiteral( "smartgroup" ) );
  sgEl.setAttribute( QStringLiteral( "name" ), name );
  sgEl.setAttribute( QStringLiteral( "operator" ), op );
  const QStringList constraints = conditions.uniqueKeys();
  for ( const QString &constraint : constraints )
  {
    // values() lists the most recently inserted first; keep the order given.
    QStringList params = conditions.values( constraint );
    // For params inserted as a and then b, values() gives b, a; reversed, the elements are written
    // as a, b.
    std::reverse( params.begin(), params.end() );
    for ( const QString &param : params )
    {
      QDomElement condEl = doc.createElement( QStringLiteral( "condition" ) );
      condEl.setAttribute( QStringLiteral( "constraint" ), constraint );
      condEl.setAttribute( QStringLiteral( "param" ), param );
      sgEl.appendChild( condEl );
    }
  }
  const QString xml = OrvXmlUtils::toString( sgEl, 0 );
  if ( !execBound( QStringLiteral( "INSERT INTO smartgroup(name, xml) VALUES (?, ?)" ), { name, xml } ) )
    return 0;
  return static_cast<int>( sqlite3_last_insert_rowid( mDb->handle() ) );
}

namespace
{
  // The document is the caller's, so that the tree lives on while the caller walks the element. A
  // missing row and unreadable XML both give a null element.
  QDomElement smartgroupElement( sqlite3 *db, int id, QDomDocument &doc )
  {
    OrvSqliteStatement st( db, QStringLiteral( "SELECT xml FROM smartgroup WHERE id=?" ) );
    if ( !st.isValid() || !st.bind( 1, id ) || st.step() != SQLITE_ROW )
      return QDomElement();
    if ( !OrvXmlUtils::setContent( doc, st.columnText( 0 ), false ) )
      return QDomElement();
    return doc.documentElement();
  }
}

OrvSmartConditionMap OrvStyleV2::smartgroup( int id )
{
  OrvSmartConditionMap conditions;
  if ( !mDb )
    return conditions;
  QDomDocument doc;
  const QDomElement sgEl = smartgroupElement( mDb->handle(), id, doc );
  // A null element has no children, so an unknown id gives an empty map. Constraints keep their
  // "!", and inserting in document order lets addSmartgroup() write the same order of params again
  // from this map.
  for ( QDomElement c = sgEl.firstChildElement( QStringLiteral( "condition" ) ); !c.isNull(); c = c.nextSiblingElement( QStringLiteral( "condition" ) ) )
    conditions.insert( c.attribute( QStringLiteral( "constraint" ) ), c.attribute( QStringLiteral( "param" ) ) );
  return conditions;
}

int OrvStyleV2::smartgroupId( const QString &smartgroup )
{
  return getId( QStringLiteral( "smartgroup" ), smartgroup );
}

QStringList OrvStyleV2::smartgroupNames()
{
  return namesOfQuery( QStringLiteral( "SELECT name FROM smartgroup ORDER BY id" ), {} );
}

QString OrvStyleV2::smartgroupOperator( int id )
{
  if ( !mDb )
    return QString();
  QDomDocument doc;
  const QDomElement sgEl = smartgroupElement( mDb->handle(), id, doc );
  return sgEl.isNull() ? QString() : sgEl.attribute( QStringLiteral( "operator" ) );
}

OrvSymbolGroupMap OrvStyleV2::smartgroupsListMap()
{
  OrvSymbolGroupMap groups;
  if ( !mDb )
    return groups;
  OrvSqliteStatement st( mDb->handle(), QStringLiteral( "SELECT id, name FROM smartgroup ORDER BY id" ) );
  while ( st.isValid() && st.step() == SQLITE_ROW )
    groups.insert( static_cast<int>( st.columnInt64( 0 ) ), st.columnText( 1 ) );
  return groups;
}

// A tag or group must match param exactly, while a name only has to contain it. An unknown
// constraint matches nothing, so when negated it matches everything. The type must be a symbol or
// a colour ramp, which symbolsOfSmartgroup() checks beforehand.
QStringList OrvStyleV2::entityNamesByCondition( StyleEntity type, const QString &constraint, const QString &param )
{
  const QString table = entityTable( type );
  if ( constraint == QLatin1String( "tag" ) )
    return namesOfQuery( QStringLiteral( "SELECT s.name FROM %1 s JOIN %2 m ON m.%3 = s.id JOIN tag t ON t.id = m.tag_id WHERE t.name=?" )
                         .arg( table, tagMapTable( type ), tagMapColumn( type ) ),
                         { param } );
  if ( constraint == QLatin1String( "group" ) )
    return namesOfQuery( QStringLiteral( "SELECT s.name FROM %1 s JOIN symgroup g ON g.id = s.groupid WHERE g.name=?" ).arg( table ), { param } );
  if ( constraint == QLatin1String( "name" ) )
    return namesOfQuery( QStringLiteral( "SELECT name FROM %1 WHERE name LIKE ? ESCAPE '\\'" ).arg( table ), { containsPattern( param ) } );
  return QStringList();
}

QStringList OrvStyleV2::symbolsOfSmartgroup( StyleEntity type, int id )
{
  if ( ( type != SymbolEntity && type != ColorrampEntity ) || !mDb )
    return QStringList();
  QDomDocument doc;
  const QDomElement sgEl = smartgroupElement( mDb->handle(), id, doc );
  if ( sgEl.isNull() )
    return QStringList();
  // Only "OR", in any case, joins the conditions by union. Any other operator, or none, requires
  // all of them.
  const bool all = sgEl.attribute( QStringLiteral( "operator" ) ).compare( QLatin1String( "OR" ), Qt::CaseInsensitive ) != 0;
  // Read once for the negated conditions. It comes from the database, so items held only in memory
  // do not appear in a smart group.
  const QStringList everything = namesOfQuery( QStringLiteral( "SELECT name FROM %1 ORDER BY name" ).arg( entityTable( type ) ), {} );

  QStringList result;
  bool first = true;
  for ( QDomElement c = sgEl.firstChildElement( QStringLiteral( "condition" ) ); !c.isNull(); c = c.nextSiblingElement( QStringLiteral( "condition" ) ) )
  {
    bool negated = false;
    const QString constraint = baseConstraint( c.attribute( QStringLiteral( "constraint" ) ), negated );
    QStringList matches = entityNamesByCondition( type, constraint, c.attribute( QStringLiteral( "param" ) ) );
    // A negated condition takes what is left: with a, b and c stored and b matching, it yields a
    // and c.
    if ( negated )
    {
      QStringList rest;
      for ( const QString &n : everything )
        if ( !matches.contains( n ) )
          rest << n;
      matches = rest;
    }
    // The first condition sets the starting list; intersecting with an empty list would leave
    // nothing for good. A group without conditions therefore stays empty.
    if ( first )
    {
      result = matches;
      first = false;
    }
    else if ( all )
    {
      // With a, b from the first condition and a, c from the second, this keeps a; the OR branch
      // below would give a, b, c. Conditions are combined one after another in document order.
      QStringList both;
      for ( const QString &n : result )
        if ( matches.contains( n ) )
          both << n;
      result = both;
    }
    else
    {
      for ( const QString &n : matches )
        if ( !result.contains( n ) )
          result << n;
    }
  }
  // The first list is taken as it came from its query, and a join may repeat a name in it.
  result.removeDuplicates();
  result.sort();
  return result;
}

// Removing and renaming by id

void OrvStyleV2::remove( StyleEntity type, int id )
{
  if ( !mDb )
    return;
  switch ( type )
  {
    case SymbolEntity:
    {
      // The name has to be read before the row goes, since it is the only link from the id to the
      // object in memory. The row is removed even when no object is loaded for it.
      const QString name = getName( QStringLiteral( "symbol" ), id );
      if ( mSymbols.contains( name ) )
        deleteSymbol( mSymbols.take( name ) );
      removeEntityRows( SymbolEntity, id );
      break;
    }
    case ColorrampEntity:
    {
      const QString name = getName( QStringLiteral( "colorramp" ), id );
      if ( mColorRamps.contains( name ) )
        deleteRamp( mColorRamps.take( name ) );
      removeEntityRows( ColorrampEntity, id );
      break;
    }
    case TagEntity:
      // A tag can be linked to symbols and to ramps, so both map tables are cleared before the
      // tag, lest its id be given to a later tag that would inherit the links.
      execBound( QStringLiteral( "DELETE FROM tagmap WHERE tag_id=?" ), { id } );
      execBound( QStringLiteral( "DELETE FROM ctagmap WHERE tag_id=?" ), { id } );
      execBound( QStringLiteral( "DELETE FROM tag WHERE id=?" ), { id } );
      break;
    case GroupEntity:
      runEmptyQuery( getGroupRemoveQuery( id ) );
      break;
    case SmartgroupEntity:
      execBound( QStringLiteral( "DELETE FROM smartgroup WHERE id=?" ), { id } );
      break;
  }
}

void OrvStyleV2::rename( StyleEntity type, int id, const QString &newName )
{
  if ( !mDb )
    return;
  if ( type == SymbolEntity || type == ColorrampEntity )
  {
    // Symbols and ramps are renamed by name so that map and row change together. This takes effect
    // only for an item that is loaded, and under the conditions renameSymbol() and
    // renameColorRamp() check.
    const QString old = getName( entityTable( type ), id );
    if ( old.isNull() )
      return;
    if ( type == SymbolEntity )
      renameSymbol( old, newName );
    else
      renameColorRamp( old, newName );
    return;
  }
  // These types have no copy in memory, so the row is all there is to change. Renaming a tag to a
  // name in use breaks the unique constraint: the row stays and the reason goes to mErrorString.
  execBound( QStringLiteral( "UPDATE %1 SET name=? WHERE id=?" ).arg( entityTable( type ) ), { newName, id } );
}

// Files

bool OrvStyleV2::load( const QString &filename )
{
  mErrorString.clear();
  if ( filename.isEmpty() )
  {
    mErrorString = QStringLiteral( "No style database file given" );
    return false;
  }
  if ( !openDB( filename ) )
    return false;

  // Read everything first, so that a failure leaves what was loaded before.
  QMap<QString, OrvSymbolV2 *> symbols;
  QMap<QString, OrvVectorColorRampV2 *> ramps;
  {
    OrvSqliteStatement st( mDb->handle(), QStringLiteral( "SELECT name, xml FROM symbol ORDER BY id" ) );
    while ( st.isValid() && st.step() == SQLITE_ROW )
    {
      QDomDocument doc;
      // A row whose XML cannot be read, or gives no symbol, is skipped without failing the load.
      // It stays in the database, and writeAll() does not touch it as its name is not in the map.
      if ( !OrvXmlUtils::setContent( doc, st.columnText( 1 ), false ) )
        continue;
      OrvSymbolV2 *s = OrvSymbolLayerV2Utils::loadSymbol( doc.documentElement() );
      if ( !s )
        continue;
      const QString name = st.columnText( 0 );
      // Frees a symbol that an earlier row left under this name, which insert() would overwrite.
      // value() gives null when there is none, and deleting null does nothing.
      delete symbols.value( name );
      symbols.insert( name, s );
    }
  }
  {
    OrvSqliteStatement st( mDb->handle(), QStringLiteral( "SELECT name, xml FROM colorramp ORDER BY id" ) );
    while ( st.isValid() && st.step() == SQLITE_ROW )
    {
      QDomDocument doc;
      if ( !OrvXmlUtils::setContent( doc, st.columnText( 1 ), false ) )
        continue;
      OrvVectorColorRampV2 *r = OrvSymbolLayerV2Utils::loadColorRamp( doc.documentElement() );
      if ( !r )
        continue;
      const QString name = st.columnText( 0 );
      delete ramps.value( name );
      ramps.insert( name, r );
    }
  }
  // The old objects go only after both tables have been read. Pointers from symbolRef() and
  // colorRampRef() are dead from here, and unsaved changes in memory are dropped.
  for ( OrvSymbolV2 *s : std::as_const( mSymbols ) )
    deleteSymbol( s );
  for ( OrvVectorColorRampV2 *r : std::as_const( mColorRamps ) )
    deleteRamp( r );
  mSymbols = symbols;
  mColorRamps = ramps;
  mFileName = filename;
  return true;
}

bool OrvStyleV2::save( QString filename )
{
  mErrorString.clear();
  // A null name means the library's own file; an empty one that is not null is reported as an
  // error unchanged.
  if ( filename.isNull() )
    filename = mFileName;
  if ( filename.isEmpty() )
  {
    mErrorString = QStringLiteral( "No file to save the style library in" );
    return false;
  }
  // Compares absolute paths as text, without following symbolic links. For its own file the
  // library writes into the open database, in one transaction.
  const bool sameFile = !mFileName.isEmpty() && QFileInfo( filename ).absoluteFilePath() == QFileInfo( mFileName ).absoluteFilePath();
  if ( sameFile )
    return writeAll();

  // A copy of the database with everything held in memory, written under a
  // temporary name beside the target: the target is replaced only once the
  // copy is complete, and stays as it was otherwise.
  const QFileInfo info( filename );
  QString tmp;
  {
    // For styles.db the pattern is .styles.db.XXXXXX in the same folder, so the later rename stays
    // within one file system. Only the unique name is wanted: the object removes its file at the
    // end of the block, and VACUUM INTO needs a target that is absent or empty.
    QTemporaryFile name( info.absolutePath() + QStringLiteral( "/." ) + info.fileName() + QStringLiteral( ".XXXXXX" ) );
    if ( !name.open() )
    {
      mErrorString = QStringLiteral( "Couldn't write %1: %2" ).arg( filename, name.errorString() );
      return false;
    }
    tmp = name.fileName();
  }
  // Copies the whole database, and with it what the maps lack: groups, tags, smart groups and rows
  // that did not load. Without an open database, openDB() below creates a fresh one under the
  // temporary name.
  if ( mDb && !execBound( QStringLiteral( "VACUUM INTO ?" ), { tmp } ) )
  {
    QFile::remove( tmp );
    return false;
  }
  // Set aside because openDB() puts the database it opens into mDb, and a failure must return to
  // the present one.
  std::unique_ptr<OrvSqliteDatabase> current = std::move( mDb );
  auto failed = [&]() {
    // Putting the old database back first also closes the copy, so its file is no longer open when
    // it is removed.
    mDb = std::move( current );
    QFile::remove( tmp );
    return false;
  };
  if ( !openDB( tmp ) || !writeAll() )
    return failed();
  // The copy is closed before its file is renamed, and opened again under the final name.
  mDb.reset();
  // On POSIX systems std::rename() replaces an existing target in one step, whereas
  // QFile::rename() refuses to overwrite.
  if ( std::rename( QFile::encodeName( tmp ).constData(), QFile::encodeName( filename ).constData() ) != 0 )
  {
    mErrorString = QStringLiteral( "Couldn't write %1" ).arg( filename );
    return failed();
  }
  if ( !openDB( filename ) )
    return false;
  // From here on the library works on the new file, and a later save() without a name writes
  // there.
  mFileName = filename;
  return true;
}

bool OrvStyleV2::importXML( const QString &filename )
{
  mErrorString.clear();
  QFile f( filename );
  if ( !f.open( QIODevice::ReadOnly ) )
  {
    mErrorString = QStringLiteral( "Unable to open file %1" ).arg( filename );
    return false;
  }
  QDomDocument doc( QStringLiteral( "style" ) );
  QString error;
  int line = 0;
  if ( !OrvXmlUtils::setContent( doc, f.readAll(), false, &error, &line ) )
  {
    mErrorString = QStringLiteral( "Unable to understand the style file %1: %2 (line %3)" ).arg( filename, error ).arg( line );
    return false;
  }
  const QDomElement docEl = doc.documentElement();
  if ( docEl.tagName() != QLatin1String( "orvo_style" ) )
  {
    mErrorString = QStringLiteral( "Incorrect root tag in style: %1" ).arg( docEl.tagName() );
    return false;
  }
  const QString version = docEl.attribute( QStringLiteral( "version" ) );
  if ( version != QLatin1String( "1" ) )
  {
    mErrorString = QStringLiteral( "Unknown style file version: %1" ).arg( version );
    return false;
  }

  // Everything is read before anything changes; the files symbols name
  // were written relative to the library's folder.
  std::unique_ptr<OrvFilePathContext> paths( new OrvFilePathContext( QFileInfo( filename ).absolutePath() ) );
  // The objects read belong to this method until the end: they are either deleted by dropRead() or
  // handed over to addSymbol() and addColorRamp().
  QList<QPair<QString, OrvSymbolV2 *>> symbols;
  QList<QPair<QString, QStringList>> symbolTags;
  QList<QPair<QString, OrvVectorColorRampV2 *>> ramps;
  const QDomElement symbolsEl = docEl.firstChildElement( QStringLiteral( "symbols" ) );
  for ( QDomElement e = symbolsEl.firstChildElement( QStringLiteral( "symbol" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "symbol" ) ) )
  {
    const QString name = e.attribute( QStringLiteral( "name" ) );
    // An element without a name, or one that gives no symbol, is left out and the import goes on
    // with the rest.
    OrvSymbolV2 *s = name.isEmpty() ? nullptr : OrvSymbolLayerV2Utils::loadSymbol( e );
    if ( !s )
      continue;
    symbols << qMakePair( name, s );
    // Appended in the same pass as the symbol, so the two lists share their indexes, on which the
    // loop that writes the rows relies. "road,,river" gives road and river; spaces are trimmed
    // later by tagSymbol().
    symbolTags << qMakePair( name, e.attribute( QStringLiteral( "tags" ) ).split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) );
  }
  const QDomElement rampsEl = docEl.firstChildElement( QStringLiteral( "colorramps" ) );
  for ( QDomElement e = rampsEl.firstChildElement( QStringLiteral( "colorramp" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "colorramp" ) ) )
  {
    const QString name = e.attribute( QStringLiteral( "name" ) );
    OrvVectorColorRampV2 *r = name.isEmpty() ? nullptr : OrvSymbolLayerV2Utils::loadColorRamp( e );
    if ( r )
      ramps << qMakePair( name, r );
  }
  // The importing folder applies only to reading. It ends here, before the symbols are turned into
  // XML again for the database.
  paths.reset();

  // The database takes all of it or none: nothing changes, in the
  // database or in memory, unless every write went through.
  auto dropRead = [&]() {
    for ( const auto &sym : std::as_const( symbols ) )
      deleteSymbol( sym.second );
    for ( const auto &r : std::as_const( ramps ) )
      deleteRamp( r.second );
    return false;
  };
  // With no database open, the items go into memory only.
  if ( mDb )
  {
    if ( !mDb->exec( QStringLiteral( "BEGIN" ), &mErrorString ) )
      return dropRead();
    bool ok = true;
    for ( int i = 0; ok && i < symbols.size(); ++i )
    {
      const QString &name = symbols.at( i ).first;
      // The row is written first so that tagSymbol() finds it, as the new symbol is not in
      // mSymbols yet. For a name already stored, the group and tags are kept and the imported tags
      // are added to them.
      ok = writeEntity( SymbolEntity, name, symbolXml( name, symbols.at( i ).second ) )
           && tagSymbol( SymbolEntity, name, symbolTags.at( i ).second );
    }
    for ( int i = 0; ok && i < ramps.size(); ++i )
      ok = writeEntity( ColorrampEntity, ramps.at( i ).first, rampXml( ramps.at( i ).first, ramps.at( i ).second ) );
    if ( !ok || !mDb->exec( QStringLiteral( "COMMIT" ), &mErrorString ) )
    {
      // Run without an error string, so that mErrorString still tells what made the import fail.
      mDb->exec( QStringLiteral( "ROLLBACK" ) );
      return dropRead();
    }
  }
  // Ownership passes to the maps, and items of the same name are replaced. If a name occurs twice
  // in the file the later one wins, as it did in the rows written above.
  for ( const auto &sym : std::as_const( symbols ) )
    addSymbol( sym.first, sym.second );
  for ( const auto &r : std::as_const( ramps ) )
    addColorRamp( r.first, r.second );
  return true;
}

bool OrvStyleV2::exportXML( const QString &filename )
{
  mErrorString.clear();
  if ( filename.isEmpty() )
  {
    mErrorString = QStringLiteral( "No file to export the style library to" );
    return false;
  }
  QDomDocument doc( QStringLiteral( "orvo_style" ) );
  QDomElement root = doc.createElement( QStringLiteral( "orvo_style" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1" ) );
  doc.appendChild( root );
  // The files symbols name go relative to the library's folder.
  const OrvFilePathContext paths( QFileInfo( filename ).absolutePath() );

  QDomElement symbolsEl = doc.createElement( QStringLiteral( "symbols" ) );
  // Exports what is held in memory, saved or not. Groups and smart groups are not part of the
  // file.
  for ( auto it = mSymbols.constBegin(); it != mSymbols.constEnd(); ++it )
  {
    QDomElement e = OrvSymbolLayerV2Utils::saveSymbol( it.key(), it.value(), doc );
    // Tags are known only to the database, so a symbol without a row is exported without them.
    const QStringList t = tagsOfSymbol( SymbolEntity, it.key() );
    if ( !t.isEmpty() )
      e.setAttribute( QStringLiteral( "tags" ), t.join( QLatin1Char( ',' ) ) );
    symbolsEl.appendChild( e );
  }
  root.appendChild( symbolsEl );
  QDomElement rampsEl = doc.createElement( QStringLiteral( "colorramps" ) );
  // Ramps are written without tags, and importXML() reads none for them.
  for ( auto it = mColorRamps.constBegin(); it != mColorRamps.constEnd(); ++it )
    rampsEl.appendChild( OrvSymbolLayerV2Utils::saveColorRamp( it.key(), it.value(), doc ) );
  root.appendChild( rampsEl );

  // Written under a temporary name and renamed: a failed export leaves any earlier file whole.
  OrvFileWriter f( filename );
  if ( !f.open() )
  {
    mErrorString = QStringLiteral( "Couldn't open file for writing: %1" ).arg( filename );
    return false;
  }
  const QByteArray xml = OrvXmlUtils::toByteArray( doc, 2 );
  if ( !f.write( xml ) || !f.commit() )
  {
    mErrorString = QStringLiteral( "Couldn't write file %1: %2" ).arg( filename, f.errorString() );
    return false;
  }
  return true;
}

void OrvStyleV2::clear()
{
  // The maps are emptied before anything is deleted, so the library never holds pointers to
  // deleted objects while the loops run. The copies are cheap because Qt containers share their
  // data. The database rows stay as they are.
  const QMap<QString, OrvSymbolV2 *> symbols = mSymbols;
  const QMap<QString, OrvVectorColorRampV2 *> ramps = mColorRamps;
  mSymbols.clear();
  mColorRamps.clear();
  for ( OrvSymbolV2 *s : symbols )
    deleteSymbol( s );
  for ( OrvVectorColorRampV2 *r : ramps )
    deleteRamp( r );
}
