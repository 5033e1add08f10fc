/*
 * Reads features from a table by building one SELECT and stepping through it. prepare() runs in
 * the constructor: it takes a connection, puts the conditions SQLite can answer into the statement
 * and binds their values. fetchFeature() then turns rows into features until one passes mFilter,
 * which checks what the statement could not decide. close() gives the connection back, at the end
 * of the rows, after a read error or from the destructor.
 */
#include "providers/spatialite/orvspatialitefeatureiterator.h"

#include <QtDebug>

#include <sqlite3.h>

#include "geometry/orvgeometry.h"
#include "providers/orvspatialiteblob.h"
#include "providers/spatialite/orvspatialiteexpressioncompiler.h"
#include "providers/spatialite/orvspatialitesource.h"
#include "providers/orvsqlitedatabase.h"

namespace
{
  //! More ids than this are filtered while reading, not in the statement.
  const int kMaxBoundIds = 10000;
}

OrvSpatialiteFeatureSource::OrvSpatialiteFeatureSource( std::shared_ptr<OrvSpatialiteSource> source )
  : mSource( std::move( source ) )
{
}

OrvFeatureIterator OrvSpatialiteFeatureSource::getFeatures( const OrvFeatureRequest &request )
{
  return OrvFeatureIterator( new OrvSpatialiteFeatureIterator( mSource, request, this ) );
}

// mFilter is built from mSource->fields, so mSource has to stay declared before it in the class.
// When prepare() fails the iterator starts out closed and yields nothing, and the owner is not
// told of it.
OrvSpatialiteFeatureIterator::OrvSpatialiteFeatureIterator( std::shared_ptr<OrvSpatialiteSource> source,
    const OrvFeatureRequest &request, OrvSpatialiteFeatureSource *owner )
  : OrvAbstractFeatureIterator( request )
  , mSource( std::move( source ) )
  , mFilter( request, mSource->fields )
{
  if ( !prepare() )
  {
    mClosed = true;
    return;
  }
  if ( owner )
    owner->iteratorOpened( this );
}

OrvSpatialiteFeatureIterator::~OrvSpatialiteFeatureIterator()
{
  close();
}

bool OrvSpatialiteFeatureIterator::prepare()
{
  QString error;
  mDb = mSource->takeConnection( &error );
  if ( !mDb )
  {
    setReadError( QStringLiteral( "SpatiaLite: %1" ).arg( error ) );
    return false;
  }

  QStringList columns;
  columns << mSource->fidColumn;
  OrvAttributeList attributes = mFilter.attributesToFetch();
  const bool subset = mRequest.flags() & OrvFeatureRequest::SubsetOfAttributes;
  // An empty list under an expression filter reads all the fields too, since the expression is
  // checked on the feature and needs its values there.
  if ( !subset || ( attributes.isEmpty() && mRequest.filterType() == OrvFeatureRequest::FilterExpression ) )
    attributes = mSource->fields.allAttributesList();
  for ( int i : attributes )
  {
    // mColumnFields runs parallel to the selected columns after the id. For fields 2 and 0 it
    // holds {2, 0}, and fetchFeature() puts result column 1 into attribute 2 and column 2 into
    // attribute 0. A skipped index must be missing from both lists.
    if ( i < 0 || i >= mSource->quotedColumns.size() )
      continue;
    columns << mSource->quotedColumns.at( i );
    mColumnFields << i;
  }
  // The geometry goes last, which is where fetchFeature() looks for it after the attributes.
  mFetchGeometry = !mSource->geometryColumn.isEmpty() && mFilter.needsGeometry();
  if ( mFetchGeometry )
    columns << OrvSqliteDatabase::quotedIdentifier( mSource->geometryColumn );

  // Values are bound by position, so each condition must append to where and values in the same
  // order.
  QStringList where;
  QVariantList values;
  const OrvRectangle rect = mRequest.filterRect();
  switch ( mRequest.filterType() )
  {
    case OrvFeatureRequest::FilterFid:
      where << QStringLiteral( "%1 = ?" ).arg( mSource->fidColumn );
      values << QVariant( static_cast<qlonglong>( mRequest.filterFid() ) );
      break;
    case OrvFeatureRequest::FilterFids:
    {
      const OrvFeatureIds ids = mRequest.filterFids();
      if ( ids.size() > kMaxBoundIds )
      {
        // No condition is added for the ids: the statement reads the rows that the other
        // conditions leave, and fetchFeature() drops those whose id was not asked for.
        mFilterIdsHere = true;
        break;
      }
      // Three ids give "IN (?,?,?)". An empty set gives the condition 0, which no row meets,
      // instead of no condition at all.
      QStringList marks;
      for ( OrvFeatureId id : ids )
      {
        marks << QStringLiteral( "?" );
        values << QVariant( static_cast<qlonglong>( id ) );
      }
      where << ( marks.isEmpty() ? QStringLiteral( "0" ) : QStringLiteral( "%1 IN (%2)" ).arg( mSource->fidColumn, marks.join( ',' ) ) );
      break;
    }
    default:
      break;
  }
  if ( mRequest.filtersByRect() && !mSource->geometryColumn.isEmpty() )
  {
    const QString geom = OrvSqliteDatabase::quotedIdentifier( mSource->geometryColumn );
    // The index names its rows by rowid in pkid, so it can serve only where the features' ids are
    // rowids.
    if ( !mSource->spatialIndexTable.isEmpty() && mSource->fidColumn == QLatin1String( "rowid" ) )
      where << QStringLiteral( "rowid IN (SELECT pkid FROM %1 WHERE xmin <= ? AND xmax >= ? AND ymin <= ? AND ymax >= ?)" )
            .arg( mSource->spatialIndexTable );
    else
      where << QStringLiteral( "MbrMinX(%1) <= ? AND MbrMaxX(%1) >= ? AND MbrMinY(%1) <= ? AND MbrMaxY(%1) >= ?" ).arg( geom );
    // The order follows the placeholders of both forms above. For x from 0 to 10, a box from 8 to
    // 12 stays (8 <= 10 and 12 >= 0) and one from 11 to 12 goes (11 > 10).
    values << rect.xMaximum() << rect.xMinimum() << rect.yMaximum() << rect.yMinimum();
  }
  if ( mRequest.filterType() == OrvFeatureRequest::FilterExpression )
  {
    // What SQLite answers as the expression does rules rows out before they
    // are read; the expression is still checked on every feature.
    OrvSpatialiteExpressionCompiler compiler( *mSource );
    const OrvSqlExpressionCompiler::Result result = compiler.compile( mRequest.filterExpression() );
    if ( result != OrvSqlExpressionCompiler::None )
    {
      where << compiler.condition();
      values << compiler.values();
    }
    mCompileStatus = result == OrvSqlExpressionCompiler::Complete ? Compiled
                     : result == OrvSqlExpressionCompiler::Partial ? PartiallyCompiled : NoCompilation;
  }

  QString sql = QStringLiteral( "SELECT %1 FROM %2" ).arg( columns.join( QLatin1String( ", " ) ), mSource->quotedTable() );
  if ( !where.isEmpty() )
    sql += QStringLiteral( " WHERE " ) + where.join( QLatin1String( " AND " ) );
  // The subset is passed the keyword that joins it on: WHERE when it is the first condition, AND
  // after others.
  sql += mSource->subsetClause( where.isEmpty() ? QStringLiteral( "WHERE" ) : QStringLiteral( "AND" ) );

  bool prepared;
  {
    OrvSqliteDatabase::UserQuery userQuery( mDb.get() );
    prepared = mStatement.prepare( mDb->handle(), sql );
  }
  if ( !prepared )
  {
    setReadError( QStringLiteral( "SpatiaLite: %1" ).arg( mStatement.error() ) );
    return false;
  }
  // SQLite counts parameters from 1.
  for ( int i = 0; i < values.size(); ++i )
    mStatement.bind( i + 1, values.at( i ) );
  return true;
}

bool OrvSpatialiteFeatureIterator::rewind()
{
  // Reading to the end closes the iterator, so it can be rewound only before that.
  if ( mClosed )
    return false;
  mStatement.reset();
  return true;
}

bool OrvSpatialiteFeatureIterator::close()
{
  // A failed prepare() sets mClosed but may still hold a connection, so mClosed alone does not
  // mean that there is nothing to give back.
  if ( mClosed && !mDb )
    return false;
  // The statement has to go before its connection returns to the pool, or another user would get a
  // connection with a query still open on it.
  mStatement = OrvSqliteStatement();
  mSource->returnConnection( std::move( mDb ) );
  reportClosed();
  mClosed = true;
  return true;
}

bool OrvSpatialiteFeatureIterator::fetchFeature( OrvFeature &f )
{
  if ( mClosed )
    return false;
  const OrvFields &fields = mSource->fields;
  int rc;
  for ( ;; )
  {
    {
      OrvSqliteDatabase::UserQuery userQuery( mDb.get() );
      rc = mStatement.step();
    }
    if ( rc != SQLITE_ROW )
      break;
    f.setFields( fields, true );
    f.setFeatureId( mStatement.columnInt64( 0 ) );
    f.setValid( true );
    // Checked before the values are read, so that a row that was not asked for costs little.
    if ( mFilterIdsHere && !mRequest.filterFids().contains( f.id() ) )
      continue;
    int column = 1;
    for ( int i : mColumnFields )
    {
      QVariant v = mStatement.columnValue( column++ );
      if ( v.isValid() )
      {
        const QVariant::Type type = fields.at( i ).type();
        if ( type == QVariant::Date || type == QVariant::DateTime || type == QVariant::Time )
        {
          // QVariant::convert() clears the value when it fails. Converting a copy keeps a text
          // that is no date as it is stored.
          QVariant converted = v;
          if ( converted.convert( type ) )
            v = converted;
        }
        // An integer in a REAL column reads as a double. A REAL that an
        // INTEGER column kept (SQLite stores a value that is not a whole
        // number, or too large for 64 bits, as it came) reads as stored,
        // not rounded or wrapped.
        else if ( type == QVariant::Double && v.type() == QVariant::LongLong )
          v.convert( type );
      }
      else
        v = QVariant( fields.at( i ).type() );
      f.setAttribute( i, v );
    }
    if ( mFetchGeometry )
    {
      const QByteArray wkb = OrvSpatialiteBlob::toWkb( mStatement.columnBlob( column ) );
      if ( wkb.isEmpty() )
        f.setGeometry( static_cast<OrvGeometry *>( nullptr ) );
      else
      {
        OrvGeometry *g = new OrvGeometry();
        g->fromWkb( wkb );
        f.setGeometry( g );
      }
    }
    else
      f.setGeometry( static_cast<OrvGeometry *>( nullptr ) );
    // The filter sees the feature as read; shape() changes only what is handed out.
    if ( !mFilter.accept( f ) )
      continue;
    mFilter.shape( f );
    return true;
  }
  // The error is read before close(), which replaces the statement that holds it.
  if ( rc != SQLITE_DONE )
    setReadError( QStringLiteral( "SpatiaLite: %1" ).arg( mStatement.error() ) );
  close();
  return false;
}
