/*
 * Records what is committed to an offline copy in tables of the copy's own database, and reads it
 * back for sending. A log object is a child of its layer and listens to the layer's commit
 * signals; each signal is written in one transaction, so its batch is logged whole or not at all.
 * Rows carry the copy's table name, which lets several layers share the same tables. The readers
 * return the rows in the order they were logged, and clear() empties one layer's rows once they
 * have been sent.
 */
#include "editing/orvofflineeditinglog.h"

#include <sqlite3.h>

#include "app/orvmessagelog.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqlitestatement.h"
#include "providers/orvsqlitetransaction.h"
#include "runtime/orvsqlitebusywait.h"
#include "vector/orvvectorlayer.h"

const QString OrvOfflineEditingLog::IsOfflineProperty = QStringLiteral( "offline/isOfflineEditable" );
const QString OrvOfflineEditingLog::RemoteSourceProperty = QStringLiteral( "offline/remoteSource" );
const QString OrvOfflineEditingLog::RemoteProviderProperty = QStringLiteral( "offline/remoteProvider" );
const QString OrvOfflineEditingLog::RemoteNameProperty = QStringLiteral( "offline/remoteName" );
const QString OrvOfflineEditingLog::DatabaseProperty = QStringLiteral( "offline/database" );
const QString OrvOfflineEditingLog::KeyColumnProperty = QStringLiteral( "offline/keyColumn" );
const QString OrvOfflineEditingLog::TableProperty = QStringLiteral( "offline/table" );

bool OrvOfflineEditingLog::createTables( OrvSqliteDatabase &db, QString &error )
{
  // The value column has no type, so SQLite keeps each value in the kind it was bound as. Nothing
  // is unique: repeated changes of one field add rows. The statements fail if the tables exist
  // already, so this is for a new database.
  return db.exec( QStringLiteral(
                    "CREATE TABLE orvo_offline_added_fields (layer TEXT NOT NULL, name TEXT NOT NULL, type INTEGER, "
                    "type_name TEXT, length INTEGER, precision INTEGER, comment TEXT);"
                    "CREATE TABLE orvo_offline_added_features (layer TEXT NOT NULL, fid INTEGER NOT NULL);"
                    "CREATE TABLE orvo_offline_removed_features (layer TEXT NOT NULL, fid INTEGER NOT NULL);"
                    "CREATE TABLE orvo_offline_attribute_changes (layer TEXT NOT NULL, fid INTEGER NOT NULL, "
                    "field TEXT NOT NULL, value);"
                    "CREATE TABLE orvo_offline_geometry_changes (layer TEXT NOT NULL, fid INTEGER NOT NULL, wkb BLOB);" ),
                  &error );
}

bool OrvOfflineEditingLog::isOfflineLayer( const OrvVectorLayer *layer )
{
  // Null is allowed, so the result of a qobject_cast can be passed in directly.
  return layer && layer->customProperty( IsOfflineProperty, false ).toBool();
}

void OrvOfflineEditingLog::attach( OrvVectorLayer *layer )
{
  // A second log on the same layer would record each edit twice.
  if ( !isOfflineLayer( layer ) || layer->findChild<OrvOfflineEditingLog *>( QString(), Qt::FindDirectChildrenOnly ) )
    return;
  // Not leaked: the constructor makes the layer the parent, which deletes the log with itself.
  new OrvOfflineEditingLog( layer );
}

// The properties are read once, so they must be set before attach() is called; later changes to
// them go unnoticed.
OrvOfflineEditingLog::OrvOfflineEditingLog( OrvVectorLayer *layer )
  : QObject( layer )
  , mLayer( layer )
  , mPath( layer->customProperty( DatabaseProperty ).toString() )
  , mKeyColumn( layer->customProperty( KeyColumnProperty ).toString() )
  , mTable( layer->customProperty( TableProperty ).toString() )
{
  connect( layer, &OrvVectorLayer::committedAttributesAdded, this, &OrvOfflineEditingLog::onAttributesAdded );
  connect( layer, &OrvVectorLayer::committedFeaturesAdded, this, &OrvOfflineEditingLog::onFeaturesAdded );
  connect( layer, &OrvVectorLayer::committedFeaturesRemoved, this, &OrvOfflineEditingLog::onFeaturesRemoved );
  connect( layer, &OrvVectorLayer::committedAttributeValuesChanges, this, &OrvOfflineEditingLog::onAttributeValuesChanged );
  connect( layer, &OrvVectorLayer::committedGeometriesChanges, this, &OrvOfflineEditingLog::onGeometriesChanged );
}

bool OrvOfflineEditingLog::open( OrvSqliteDatabase &db, QString &error ) const
{
  if ( !db.open( mPath, OrvSqliteDatabase::ReadWrite, false, &error ) )
    return false;
  // SQLite can open a write-protected file read-only even when asked for write access, so a
  // successful open is not enough.
  if ( db.isReadOnly() )
  {
    error = tr( "The offline database %1 is read-only" ).arg( mPath );
    return false;
  }
  // The layer's own connection may be busy writing for a moment.
  OrvSqliteBusyWait::install( db.handle(), 5000 );
  return true;
}

// Runs work on its own connection inside one transaction. work returns false with error set to
// abandon the batch, and without the commit none of its rows are kept. The layer's commit has
// already happened and is not undone; a failure is reported through the message log and
// logFailed().
template <typename F>
void OrvOfflineEditingLog::write( const QString &what, F work )
{
  OrvSqliteDatabase db;
  QString error;
  bool ok = open( db, error );
  if ( ok )
  {
    OrvSqliteTransaction transaction( db );
    ok = transaction.isActive() && work( db, error ) && transaction.commit( &error );
    // work may not have run at all, for instance when the transaction did not start, so the text
    // is taken from the transaction.
    if ( !ok && error.isEmpty() )
      error = transaction.error();
  }
  if ( !ok )
  {
    const QString message = tr( "The offline edits of %1 (%2) could not be logged: %3" ).arg( mLayer->name(), what, error );
    OrvMessageLog::logMessage( message, tr( "Offline editing" ) );
    emit logFailed( message );
  }
}

// Uses the caller's connection, so it also sees rows written earlier in the same open transaction.
bool OrvOfflineEditingLog::isAdded( OrvSqliteDatabase &db, OrvFeatureId fid ) const
{
  OrvSqliteStatement st( db.handle(), QStringLiteral( "SELECT 1 FROM orvo_offline_added_features WHERE layer = ? AND fid = ?" ) );
  st.bind( 1, mTable );
  st.bind( 2, QVariant( static_cast<qlonglong>( fid ) ) );
  return st.step() == SQLITE_ROW;
}

void OrvOfflineEditingLog::onAttributesAdded( const QString &, const QList<OrvField> &fields )
{
  write( tr( "fields added" ), [&]( OrvSqliteDatabase & db, QString & error )
  {
    // The INSERT statements in this class name no columns, so the bind order must follow the
    // column order in createTables().
    OrvSqliteStatement st( db.handle(), QStringLiteral( "INSERT INTO orvo_offline_added_fields VALUES (?, ?, ?, ?, ?, ?, ?)" ) );
    for ( const OrvField &f : fields )
    {
      st.bind( 1, mTable );
      st.bind( 2, f.name() );
      // Stored as the number of the QVariant type, which addedFields() casts back.
      st.bind( 3, static_cast<int>( f.type() ) );
      st.bind( 4, f.typeName() );
      st.bind( 5, f.length() );
      st.bind( 6, f.precision() );
      st.bind( 7, f.comment() );
      if ( !st.exec() )
      {
        error = st.error();
        return false;
      }
    }
    return true;
  } );
}

void OrvOfflineEditingLog::onFeaturesAdded( const QString &, const OrvFeatureList &features )
{
  write( tr( "features added" ), [&]( OrvSqliteDatabase & db, QString & error )
  {
    // The id is enough: synchronizing reads the feature itself from the copy.
    OrvSqliteStatement st( db.handle(), QStringLiteral( "INSERT INTO orvo_offline_added_features VALUES (?, ?)" ) );
    for ( const OrvFeature &f : features )
    {
      st.bind( 1, mTable );
      st.bind( 2, QVariant( static_cast<qlonglong>( f.id() ) ) );
      if ( !st.exec() )
      {
        error = st.error();
        return false;
      }
    }
    return true;
  } );
}

void OrvOfflineEditingLog::onFeaturesRemoved( const QString &, const OrvFeatureIds &ids )
{
  write( tr( "features removed" ), [&]( OrvSqliteDatabase & db, QString & error )
  {
    for ( OrvFeatureId fid : ids )
    {
      const QVariant id( static_cast<qlonglong>( fid ) );
      // A feature added offline and removed again never reaches the source.
      const bool added = isAdded( db, fid );
      // If source feature 7 was changed and is now removed, its logged changes are deleted and
      // only the removal is left to send. Otherwise the changes would be replayed on a feature
      // deleted just before.
      const QStringList sql = added
                              ? QStringList { QStringLiteral( "DELETE FROM orvo_offline_added_features WHERE layer = ? AND fid = ?" ) }
                              : QStringList { QStringLiteral( "INSERT INTO orvo_offline_removed_features VALUES (?, ?)" ),
                                              QStringLiteral( "DELETE FROM orvo_offline_attribute_changes WHERE layer = ? AND fid = ?" ),
                                              QStringLiteral( "DELETE FROM orvo_offline_geometry_changes WHERE layer = ? AND fid = ?" ) };
      for ( const QString &s : sql )
      {
        // The statements of both branches take the layer first and the id second, so the same two
        // binds fit them all.
        OrvSqliteStatement st( db.handle(), s );
        st.bind( 1, mTable );
        st.bind( 2, id );
        if ( !st.exec() )
        {
          error = st.error();
          return false;
        }
      }
    }
    return true;
  } );
}

void OrvOfflineEditingLog::onAttributeValuesChanged( const QString &, const OrvChangedAttributesMap &changes )
{
  // The signal gives field indexes, but names are logged, because positions in the source can
  // differ from those in the copy.
  const OrvFields fields = mLayer->fields();
  write( tr( "attribute values changed" ), [&]( OrvSqliteDatabase & db, QString & error )
  {
    OrvSqliteStatement st( db.handle(), QStringLiteral( "INSERT INTO orvo_offline_attribute_changes VALUES (?, ?, ?, ?)" ) );
    for ( auto it = changes.constBegin(); it != changes.constEnd(); ++it )
    {
      // An added feature is sent whole, as it is when the edits are sent.
      if ( isAdded( db, it.key() ) )
        continue;
      for ( auto a = it.value().constBegin(); a != it.value().constEnd(); ++a )
      {
        // Skips indexes outside the field list and the copy's own key column, which synchronizing
        // does not send.
        if ( a.key() < 0 || a.key() >= fields.count() || fields.at( a.key() ).name() == mKeyColumn )
          continue;
        st.bind( 1, mTable );
        st.bind( 2, QVariant( static_cast<qlonglong>( it.key() ) ) );
        st.bind( 3, fields.at( a.key() ).name() );
        st.bind( 4, a.value() );
        if ( !st.exec() )
        {
          error = st.error();
          return false;
        }
      }
    }
    return true;
  } );
}

void OrvOfflineEditingLog::onGeometriesChanged( const QString &, const OrvGeometryMap &changes )
{
  write( tr( "geometries changed" ), [&]( OrvSqliteDatabase & db, QString & error )
  {
    OrvSqliteStatement st( db.handle(), QStringLiteral( "INSERT INTO orvo_offline_geometry_changes VALUES (?, ?, ?)" ) );
    for ( auto it = changes.constBegin(); it != changes.constEnd(); ++it )
    {
      // As with values, a feature added offline is sent with its current geometry, so a separate
      // change would be redundant.
      if ( isAdded( db, it.key() ) )
        continue;
      st.bind( 1, mTable );
      st.bind( 2, QVariant( static_cast<qlonglong>( it.key() ) ) );
      // An empty geometry is logged as NULL and read back as an empty OrvGeometry, so removing a
      // geometry is sent like any other change.
      if ( it.value().isEmpty() )
        st.bindNull( 3 );
      else
        st.bindBlob( 3, it.value().asWkb() );
      if ( !st.exec() )
      {
        error = st.error();
        return false;
      }
    }
    return true;
  } );
}

namespace
{
  // Reads one layer's rows over a separate read-only connection, turning each into a T with read.
  // sql must have the layer as its single parameter. ok may be null.
  template <typename T, typename Read>
  QList<T> readLog( const QString &path, const QString &table, const QString &sql, bool *ok, Read read )
  {
    QList<T> out;
    OrvSqliteDatabase db;
    bool good = db.open( path, OrvSqliteDatabase::ReadOnly, false );
    if ( good )
    {
      OrvSqliteStatement st( db.handle(), sql );
      st.bind( 1, table );
      int rc;
      while ( ( rc = st.step() ) == SQLITE_ROW )
        out << read( st );
      // An error ends the loop just as the last row does; SQLITE_DONE tells them apart. After an
      // error the rows read so far are still returned, so callers have to test ok before using
      // them.
      good = st.isValid() && rc == SQLITE_DONE;
    }
    if ( ok )
      *ok = good;
    return out;
  }
}

QList<OrvField> OrvOfflineEditingLog::addedFields( bool *ok ) const
{
  return readLog<OrvField>( mPath, mTable, QStringLiteral( "SELECT name, type, type_name, length, precision, comment FROM orvo_offline_added_fields "
                            "WHERE layer = ? ORDER BY rowid" ), ok, []( const OrvSqliteStatement & st )
  {
    // The column order of the SELECT follows the arguments here, so both must be changed together.
    return OrvField( st.columnText( 0 ), static_cast<QVariant::Type>( st.columnInt64( 1 ) ), st.columnText( 2 ),
                     static_cast<int>( st.columnInt64( 3 ) ), static_cast<int>( st.columnInt64( 4 ) ), st.columnText( 5 ) );
  } );
}

QList<OrvFeatureId> OrvOfflineEditingLog::addedFeatures( bool *ok ) const
{
  return readLog<OrvFeatureId>( mPath, mTable, QStringLiteral( "SELECT fid FROM orvo_offline_added_features WHERE layer = ? ORDER BY rowid" ), ok,
                                []( const OrvSqliteStatement & st ) { return static_cast<OrvFeatureId>( st.columnInt64( 0 ) ); } );
}

QList<OrvFeatureId> OrvOfflineEditingLog::removedFeatures( bool *ok ) const
{
  return readLog<OrvFeatureId>( mPath, mTable, QStringLiteral( "SELECT fid FROM orvo_offline_removed_features WHERE layer = ? ORDER BY rowid" ), ok,
                                []( const OrvSqliteStatement & st ) { return static_cast<OrvFeatureId>( st.columnInt64( 0 ) ); } );
}

QList<OrvOfflineEditingLog::AttributeChange> OrvOfflineEditingLog::attributeChanges( bool *ok ) const
{
  // The rowid order matters: a field changed twice has two rows, and the later one must be applied
  // last.
  return readLog<AttributeChange>( mPath, mTable, QStringLiteral( "SELECT fid, field, value FROM orvo_offline_attribute_changes "
                                   "WHERE layer = ? ORDER BY rowid" ), ok, []( const OrvSqliteStatement & st )
  {
    // The value comes back in the kind SQLite stored, which may not be the field's type;
    // synchronizeLayer() converts it.
    return AttributeChange { static_cast<OrvFeatureId>( st.columnInt64( 0 ) ), st.columnText( 1 ), st.columnValue( 2 ) };
  } );
}

QList<OrvOfflineEditingLog::GeometryChange> OrvOfflineEditingLog::geometryChanges( bool *ok ) const
{
  return readLog<GeometryChange>( mPath, mTable, QStringLiteral( "SELECT fid, wkb FROM orvo_offline_geometry_changes WHERE layer = ? ORDER BY rowid" ),
                                  ok, []( const OrvSqliteStatement & st )
  {
    // Starts with an empty geometry, which stays when the logged one is NULL.
    GeometryChange change { static_cast<OrvFeatureId>( st.columnInt64( 0 ) ), OrvGeometry() };
    if ( !st.columnIsNull( 1 ) )
    {
      const QByteArray wkb = st.columnBlob( 1 );
      change.geometry.fromWkb( wkb );
    }
    return change;
  } );
}

// Deletes this layer's rows from the log tables in one transaction; an early return skips the
// commit, so a failure empties none of them. Call it only after the source has committed the
// edits, since they cannot be sent again afterwards.
bool OrvOfflineEditingLog::clear( QString &error )
{
  OrvSqliteDatabase db;
  if ( !open( db, error ) )
    return false;
  OrvSqliteTransaction transaction( db );
  for ( const char *table : { "orvo_offline_added_fields", "orvo_offline_added_features", "orvo_offline_removed_features",
                              "orvo_offline_attribute_changes", "orvo_offline_geometry_changes" } )
  {
    // SQLite cannot bind a table name as a parameter, so it is put into the text; the names come
    // from the fixed list above.
    OrvSqliteStatement st( db.handle(), QStringLiteral( "DELETE FROM %1 WHERE layer = ?" ).arg( QLatin1String( table ) ) );
    st.bind( 1, mTable );
    if ( !st.exec() )
    {
      error = st.error();
      return false;
    }
  }
  return transaction.commit( &error );
}
