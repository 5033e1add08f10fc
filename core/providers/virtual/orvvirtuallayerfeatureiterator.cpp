/*
 * Turns feature requests on a virtual layer into SQLite statements and the resulting rows into
 * features. The description writes the SQL, the feature source opens the query database once and
 * shares it, and an iterator steps through its own statement on that database. Ids and the subset
 * are filtered by SQLite; each row read is then also put to the provider feature filter. An
 * iterator holds the description and the database itself, and closes itself at the end of the rows
 * or on an error.
 */
#include "providers/virtual/orvvirtuallayerfeatureiterator.h"

#include <QtDebug>

#include <sqlite3.h>

#include "geometry/orvgeometry.h"
#include "providers/orvspatialiteblob.h"
#include "runtime/orvthreadwait.h"

// Appends to values in the order of the question marks, since the iterator binds them by position.
// Other filter types add no condition here and are left to the iterator's filter.
QString OrvVirtualLayerDescription::sql( const OrvFeatureRequest &request, QVariantList &values ) const
{
  QStringList where;
  switch ( request.filterType() )
  {
    case OrvFeatureRequest::FilterFid:
      where << QStringLiteral( "\"_orv_fid\" = ?" );
      values << QVariant( static_cast<qlonglong>( request.filterFid() ) );
      break;
    case OrvFeatureRequest::FilterFids:
    {
      QStringList marks;
      for ( OrvFeatureId id : request.filterFids() )
      {
        marks << QStringLiteral( "?" );
        values << QVariant( static_cast<qlonglong>( id ) );
      }
      where << ( marks.isEmpty() ? QStringLiteral( "0" ) : QStringLiteral( "\"_orv_fid\" IN (%1)" ).arg( marks.join( ',' ) ) );
      break;
    }
    default:
      break;
  }
  // The subset stands on lines of its own, so a trailing "--" comment in it cannot swallow the
  // closing bracket.
  if ( !subset.isEmpty() )
    where << QStringLiteral( "(\n%1\n)" ).arg( subset );
  QString text = QStringLiteral( "SELECT * FROM (%1)" ).arg( baseSql );
  if ( !where.isEmpty() )
    text += QStringLiteral( " WHERE " ) + where.join( QLatin1String( " AND " ) );
  return text;
}

OrvVirtualLayerFeatureSource::OrvVirtualLayerFeatureSource( std::shared_ptr<const OrvVirtualLayerDescription> description,
    const QList<OrvVirtualLayerTable> &tables )
  : mDescription( std::move( description ) )
  , mTables( tables )
{
}

std::shared_ptr<OrvVirtualLayerQuery> OrvVirtualLayerFeatureSource::query( QString *error )
{
  // The lock makes concurrent first callers share one opening. A failure is remembered too: later
  // calls do not try again but get the same error text.
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !mQuery && !mFailed )
  {
    auto q = std::make_shared<OrvVirtualLayerQuery>();
    if ( q->open( mTables, &mError ) )
      mQuery = std::move( q );
    else
      mFailed = true;
  }
  if ( !mQuery && error )
    *error = mError;
  return mQuery;
}

OrvFeatureIterator OrvVirtualLayerFeatureSource::getFeatures( const OrvFeatureRequest &request )
{
  return OrvFeatureIterator( new OrvVirtualLayerFeatureIterator( this, request ) );
}

// The filter is built from the description's fields, so mDescription has to stay declared before
// mFilter.
OrvVirtualLayerFeatureIterator::OrvVirtualLayerFeatureIterator( OrvVirtualLayerFeatureSource *source,
    const OrvFeatureRequest &request )
  : OrvAbstractFeatureIterator( request )
  , mDescription( source->description() )
  , mFilter( request, mDescription->fields )
{
  mFetchGeometry = mDescription->geometryColumn >= 0 && mFilter.needsGeometry();
  QString error;
  mQuery = source->query( &error );
  QVariantList values;
  if ( !mQuery || !mStatement.prepare( mQuery->handle(), mDescription->sql( request, values ) ) )
  {
    // Marked closed without having been reported as opened, so the later close() returns early and
    // reports nothing either.
    setReadError( QStringLiteral( "Virtual layer: %1" ).arg( mQuery ? mStatement.error() : error ) );
    mClosed = true;
    return;
  }
  for ( int i = 0; i < values.size(); ++i )
    mStatement.bind( i + 1, values.at( i ) );
  source->iteratorOpened( this );
}

OrvVirtualLayerFeatureIterator::~OrvVirtualLayerFeatureIterator()
{
  close();
}

bool OrvVirtualLayerFeatureIterator::rewind()
{
  // Reaching the end of the rows closes the iterator, so it can be rewound only before that.
  if ( mClosed )
    return false;
  mStatement.reset();
  return true;
}

bool OrvVirtualLayerFeatureIterator::close()
{
  if ( mClosed )
    return false;
  mStatement = OrvSqliteStatement();
  reportClosed();
  mClosed = true;
  return true;
}

void OrvVirtualLayerFeatureIterator::readRow( const OrvVirtualLayerDescription &d, const OrvSqliteStatement &st,
    bool geometry, OrvFeature &f )
{
  f.setFields( d.fields, true );
  f.setFeatureId( st.columnInt64( 0 ) );
  f.setValid( true );
  for ( int i = 0; i < d.fields.count(); ++i )
  {
    QVariant v = st.columnValue( d.fieldColumns.at( i ) );
    const QVariant::Type type = d.fields.at( i ).type();
    // A NULL becomes a null value of the field's type, so the attribute keeps its type.
    if ( !v.isValid() )
      v = QVariant( type );
    else if ( v.type() != type )
    {
      // Converts a copy, because convert() changes the variant even when it fails; a value that
      // does not convert is kept as SQLite gave it.
      QVariant converted = v;
      if ( converted.convert( type ) )
        v = converted;
    }
    f.setAttribute( i, v );
  }
  // Clears the geometry first, as the caller may pass the same feature for row after row.
  f.setGeometry( static_cast<OrvGeometry *>( nullptr ) );
  if ( geometry && d.geometryColumn >= 0 && st.columnType( d.geometryColumn ) == SQLITE_BLOB )
  {
    const QByteArray blob = st.columnBlob( d.geometryColumn );
    // Blobs not in SpatiaLite's format are tried as plain WKB.
    const QByteArray wkb = OrvSpatialiteBlob::isBlob( blob ) ? OrvSpatialiteBlob::toWkb( blob ) : blob;
    if ( !wkb.isEmpty() )
    {
      OrvGeometry *g = new OrvGeometry();
      g->fromWkb( wkb );
      if ( g->isEmpty() )
        delete g;
      else
        f.setGeometry( g );
    }
  }
}

bool OrvVirtualLayerFeatureIterator::fetchFeature( OrvFeature &f )
{
  if ( mClosed )
    return false;
  int rc;
  while ( ( rc = mStatement.step() ) == SQLITE_ROW )
  {
    readRow( *mDescription, mStatement, mFetchGeometry, f );
    if ( !mFilter.accept( f ) )
      continue;
    mFilter.shape( f );
    return true;
  }
  // The error text has to be read before close(), which replaces the statement.
  if ( rc != SQLITE_DONE )
    setReadError( QStringLiteral( "Virtual layer: %1" ).arg( mStatement.error() ) );
  close();
  return false;
}
