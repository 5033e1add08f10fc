/*
 * Turns a feature request into one SELECT and streams its rows through a server-side cursor.
 * open() has buildQuery() write the SQL, picks the layer's transaction or a pooled connection, and
 * declares the cursor; fetchFeature() then reads blocks and readRow() decodes them. buildQuery()
 * and readRow() must agree on the column order: key, geometry, attributes. Whether the expression
 * filter compiled whole decides which extra columns are read, whether the limit goes to the server
 * and whether features are checked again here. closeCursor() frees the server side but allows
 * rewind(); close() is final.
 */
#include "providers/postgres/orvpostgresfeatureiterator.h"

#include "expressions/orvexpression.h"
#include "geometry/orvgeometry.h"
#include "app/orvmessagelog.h"
#include "providers/postgres/orvpostgresexpressioncompiler.h"
#include "providers/postgres/orvpostgresvalue.h"

OrvPostgresFeatureSource::OrvPostgresFeatureSource( const OrvPostgresSharedDataPtr &shared )
  : mShared( shared )
{
}

OrvFeatureIterator OrvPostgresFeatureSource::getFeatures( const OrvFeatureRequest &request )
{
  return OrvFeatureIterator( new OrvPostgresFeatureIterator( this, false, request ) );
}

OrvPostgresFeatureIterator::OrvPostgresFeatureIterator( OrvPostgresFeatureSource *source, bool ownSource,
                                                        const OrvFeatureRequest &request )
  : OrvAbstractFeatureIterator( request )
  , mSource( source )
  , mOwnSource( ownSource )
  , mShared( source->mShared )
{
  // Also taken when the request can match nothing: the iterator is then closed without a read
  // error.
  if ( !open() )
    close();
}

OrvPostgresFeatureIterator::~OrvPostgresFeatureIterator()
{
  close();
}

// Returns false when no row can match, which is not an error. Values are bound through params, and
// the text each call returns stands in the SQL.
bool OrvPostgresFeatureIterator::buildQuery( QString &sql, OrvPostgresParams &params )
{
  const OrvFields &fields = mShared->fields;
  QStringList where;
  const QString rows = mShared->rowCondition();
  // The parentheses keep an OR in the condition from mixing with the ANDs added later, and the
  // line breaks keep a trailing SQL comment from swallowing the closing one.
  if ( !rows.isEmpty() )
    where << QStringLiteral( "(\n%1\n)" ).arg( rows );

  switch ( mRequest.filterType() )
  {
    case OrvFeatureRequest::FilterFid:
    {
      const QString cond = mShared->keyKind == OrvPostgresSharedData::KeyNone ? QString()
                           : mShared->whereKey( mRequest.filterFid(), params );
      if ( cond.isEmpty() )
        return false; // an id never given out, or a table without ids: nothing to read
      where << cond;
      break;
    }
    case OrvFeatureRequest::FilterFids:
      if ( mShared->keyKind == OrvPostgresSharedData::KeyInt )
      {
        // The ids travel as one array parameter, however many there are: 3 and 7 become {3,7}. An
        // empty set becomes {}, which matches no row.
        QStringList ids;
        for ( OrvFeatureId id : mRequest.filterFids() )
          ids << QString::number( id );
        where << QStringLiteral( "%1 = ANY(%2::int8[])" )
              .arg( OrvPostgresConn::quotedIdentifier( mShared->keyColumns.first() ),
                    params.addText( QStringLiteral( "{%1}" ).arg( ids.join( QLatin1Char( ',' ) ) ) ) );
      }
      else if ( mShared->keyKind == OrvPostgresSharedData::KeyMap )
      {
        QStringList any;
        for ( OrvFeatureId id : mRequest.filterFids() )
        {
          const QString cond = mShared->whereKey( id, params );
          if ( !cond.isEmpty() )
            any << QStringLiteral( "(%1)" ).arg( cond );
        }
        // Without this, a request whose ids are all unknown would lose its condition and read the
        // whole table.
        if ( any.isEmpty() )
          return false;
        where << QStringLiteral( "(%1)" ).arg( any.join( QLatin1String( " OR " ) ) );
      }
      else
        return false;
      break;
    case OrvFeatureRequest::FilterExpression:
    {
      OrvPostgresExpressionCompiler compiler( fields );
      const OrvPostgresExpressionCompiler::Result r = compiler.compile( mRequest.filterExpression(), params );
      if ( r != OrvPostgresExpressionCompiler::None )
        where << compiler.condition();
      // A partial compilation only narrows the rows; the whole expression is then still evaluated
      // on each feature.
      mExpressionCompiled = r == OrvPostgresExpressionCompiler::Complete;
      mCompileStatus = r == OrvPostgresExpressionCompiler::Complete ? Compiled
                       : r == OrvPostgresExpressionCompiler::Partial ? PartiallyCompiled : NoCompilation;
      break;
    }
    default:
      break;
  }

  const OrvRectangle rect = mRequest.filterRect();
  if ( !mShared->geometryColumn.isEmpty() && mRequest.filtersByRect() )
  {
    // The box as a geometry is a point or a line when the rectangle is
    // one (a collapsed polygon would intersect nothing).
    const QString envelope = QStringLiteral( "ST_SetSRID(ST_MakeBox2D(ST_Point(%1, %2), ST_Point(%3, %4))::geometry, %5)" )
                             .arg( params.add( rect.xMinimum(), OrvPostgresParams::Float8 ),
                                   params.add( rect.yMinimum(), OrvPostgresParams::Float8 ),
                                   params.add( rect.xMaximum(), OrvPostgresParams::Float8 ),
                                   params.add( rect.yMaximum(), OrvPostgresParams::Float8 ) )
                             .arg( mShared->srid );
    const QString g = mShared->geometryExpression();
    // The && operator compares bounding boxes only, so a diagonal line that passes beside the
    // rectangle can still be returned; ST_Intersects tests the shape itself.
    if ( mRequest.flags() & OrvFeatureRequest::ExactIntersect )
      where << QStringLiteral( "ST_Intersects(%1, %2)" ).arg( g, envelope );
    else
      where << QStringLiteral( "%1 && %2" ).arg( g, envelope );
  }

  // Columns: the key, the geometry, then the attributes asked for (all
  // those the client-side part of the filter needs besides).
  QStringList columns;
  mKeyColumns = 0;
  for ( const QString &k : qAsConst( mShared->keyColumns ) )
  {
    const int idx = fields.indexFromName( k );
    const bool intKey = mShared->keyKind == OrvPostgresSharedData::KeyInt;
    // The cast makes an integer key eight bytes wide whatever the column's own size, as
    // readInt64() expects. Other keys come as text, the form idForKey() is given.
    columns << ( intKey ? QStringLiteral( "%1::int8" ) : QStringLiteral( "%1::text" ) ).arg( OrvPostgresConn::quotedIdentifier( k ) );
    ++mKeyColumns;
    Q_UNUSED( idx )
  }
  mFetchGeometry = !mShared->geometryColumn.isEmpty() && !( mRequest.flags() & OrvFeatureRequest::NoGeometry );
  // A filter checked on the client may need the geometry even if the caller asked for none.
  if ( mRequest.filterType() == OrvFeatureRequest::FilterExpression && !mExpressionCompiled
       && mRequest.filterExpression() && mRequest.filterExpression()->needsGeometry() )
    mFetchGeometry = !mShared->geometryColumn.isEmpty();
  if ( mFetchGeometry )
    // ISO WKB (the server's own form flags Z and M in the type's high bits and carries the SRID).
    columns << QStringLiteral( "ST_AsBinary(%1)" ).arg( mShared->geometryExpression() );

  // Cleared because rewind() builds the query again. The three lists run in parallel, one entry
  // per selected attribute.
  mAttrs.clear();
  mAttrTypes.clear();
  mAttrOids.clear();
  QSet<int> wanted;
  const bool subsetOfAttributes = mRequest.flags() & OrvFeatureRequest::SubsetOfAttributes;
  if ( subsetOfAttributes )
  {
    for ( int i : mRequest.subsetOfAttributes() )
      wanted << i;
    if ( mRequest.filterType() == OrvFeatureRequest::FilterExpression && !mExpressionCompiled && mRequest.filterExpression() )
    {
      for ( const QString &name : mRequest.filterExpression()->referencedColumns() )
      {
        const int i = fields.indexFromName( name );
        if ( i >= 0 )
          wanted << i;
      }
    }
  }
  for ( int i = 0; i < fields.count(); ++i )
  {
    if ( subsetOfAttributes && !wanted.contains( i ) )
      continue;
    mAttrs << i;
    mAttrTypes << fields.at( i ).type();
    mAttrOids << mShared->fieldTypes.at( i );
    const QString col = OrvPostgresConn::quotedIdentifier( fields.at( i ).name() );
    // The cursor returns binary values, so a type without a binary reader is cast to text, whose
    // binary form is just its characters.
    columns << ( OrvPostgresValue::readsBinary( mShared->fieldTypes.at( i ) ) ? col : QStringLiteral( "%1::text" ).arg( col ) );
  }
  // With no key, geometry or attribute to read, a constant still yields one row per feature.
  if ( columns.isEmpty() )
    columns << QStringLiteral( "1" );

  sql = QStringLiteral( "SELECT %1 FROM %2" ).arg( columns.join( QLatin1String( ", " ) ), mShared->quotedTable );
  if ( !where.isEmpty() )
    sql += QStringLiteral( " WHERE " ) + where.join( QLatin1String( " AND " ) );
  // The limit is exact only when nothing is left for the client to filter or sort.
  const bool clientFilter = mRequest.filterType() == OrvFeatureRequest::FilterExpression && !mExpressionCompiled;
  // With a limit of 10 and a client-side filter, the server might send 10 rows of which 4 are
  // rejected, leaving 6 although more would match. A negative limit means none; 0 is sent as it
  // is.
  if ( mRequest.limit() >= 0 && !clientFilter && mRequest.orderBy().isEmpty() )
    sql += QStringLiteral( " LIMIT %1" ).arg( params.add( QVariant( qlonglong( mRequest.limit() ) ), OrvPostgresParams::Int8 ) );
  return true;
}

bool OrvPostgresFeatureIterator::open()
{
  mAtEnd = false;
  mBlockRow = 0;
  mRowNumber = 0;
  mBlock = OrvPostgresResult();

  QString sql;
  OrvPostgresParams params;
  if ( !buildQuery( sql, params ) )
    return false;

  mTransactionConn = mShared->transactionConn();
  QString error;
  if ( mTransactionConn )
  {
    // Inside the layer's transaction: its edits are seen, and the cursor
    // lives in that transaction.
    mConn = mTransactionConn.get();
    // Keeps closeCursor() from sending a ROLLBACK, which would undo the layer's edits.
    mOwnTransaction = false;
  }
  else
  {
    mLease = OrvPostgresConnPool::instance()->acquire( mShared->connInfo, error );
    if ( !mLease )
    {
      readFailed( error );
      return false;
    }
    mConn = mLease.get();
    // Reads run read-only: a subset string cannot write.
    if ( !mConn->execCommand( QStringLiteral( "BEGIN TRANSACTION READ ONLY" ), &error ) )
    {
      readFailed( error );
      mLease.release();
      // It pointed into the lease just released; left set, closeCursor() would use it.
      mConn = nullptr;
      return false;
    }
    mOwnTransaction = true;
  }
  mCursor.reset( new OrvPostgresCursor( mConn, sql, params ) );
  if ( !mCursor->isOpen() )
  {
    readFailed( mCursor->error() );
    // Rolls back the transaction begun above, or leaves the layer's own one alone.
    closeCursor();
    return false;
  }
  return true;
}

void OrvPostgresFeatureIterator::readFailed( const QString &cause )
{
  setReadError( OrvPostgresConn::maskPassword( QStringLiteral( "PostgreSQL: reading %1 failed: %2" ).arg( mShared->quotedTable, cause ) ) );
}

// Can be called repeatedly. The order matters: the cursor closes while its connection is still
// held, and the rollback comes before the release, because the pool keeps only connections that
// are outside a transaction.
void OrvPostgresFeatureIterator::closeCursor()
{
  mBlock = OrvPostgresResult();
  if ( mConn )
  {
    if ( mCursor )
      mCursor->close();
    mCursor.reset();
    if ( mOwnTransaction )
      mConn->execCommand( QStringLiteral( "ROLLBACK" ) );
  }
  mCursor.reset();
  mOwnTransaction = false;
  mConn = nullptr;
  mLease.release();
  mTransactionConn.reset();
}

bool OrvPostgresFeatureIterator::rewind()
{
  if ( mClosed )
    return false;
  // The query runs anew, so outside the layer's transaction a second pass may see rows changed
  // since the first.
  closeCursor();
  return open();
}

bool OrvPostgresFeatureIterator::close()
{
  // Guards the source from being deleted twice, as the destructor calls close() again.
  if ( mClosed )
    return false;
  closeCursor();
  mClosed = true;
  if ( mOwnSource )
  {
    mOwnSource = false;
    delete mSource;
  }
  return true;
}

bool OrvPostgresFeatureIterator::nextFeatureFilterExpression( OrvFeature &f )
{
  // The server has already applied the whole filter, so checking it again would be wasted work.
  if ( mExpressionCompiled )
    return fetchFeature( f );
  return OrvAbstractFeatureIterator::nextFeatureFilterExpression( f );
}

bool OrvPostgresFeatureIterator::fetchFeature( OrvFeature &feature )
{
  feature.setValid( false );
  if ( mClosed || !mCursor || mAtEnd )
    return false;
  // open() leaves an empty block, so the first call fetches too. With 4500 rows the blocks hold
  // 2000, 2000 and 500, and a fourth, empty one ends the iteration.
  if ( mBlockRow >= mBlock.rows() )
  {
    mBlock = mCursor->fetch( BlockSize );
    mBlockRow = 0;
    if ( !mBlock.ok() )
    {
      // The error is read before closeCursor(), which replaces the block.
      readFailed( mBlock.error() );
      mAtEnd = true;
      closeCursor();
      return false;
    }
    if ( mBlock.rows() == 0 )
    {
      mAtEnd = true;
      // Gives a pooled connection back as soon as the rows run out, not when the iterator goes.
      // mClosed stays false, so rewind() still works.
      closeCursor();
      return false;
    }
  }
  readRow( mBlockRow++, feature );
  return true;
}

void OrvPostgresFeatureIterator::readRow( int row, OrvFeature &feature )
{
  const OrvFields &fields = mShared->fields;
  // Without a key the id is the row's position in this pass, from 1, so it is only as stable as
  // the order in which the server returns rows.
  ++mRowNumber;
  OrvFeatureId fid = mRowNumber;
  int col = 0;
  if ( mShared->keyKind == OrvPostgresSharedData::KeyInt )
  {
    fid = mBlock.isNull( row, 0 ) ? 0 : OrvPostgresValue::readInt64( mBlock.data( row, 0 ) );
    col = 1;
  }
  else if ( mShared->keyKind == OrvPostgresSharedData::KeyMap )
  {
    QStringList key;
    for ( int k = 0; k < mKeyColumns; ++k )
      key << mBlock.text( row, k );
    fid = mShared->idForKey( key );
    col = mKeyColumns;
  }

  feature.setFields( fields, true );
  feature.setFeatureId( fid );
  if ( mFetchGeometry )
  {
    if ( mBlock.isNull( row, col ) )
      feature.setGeometry( nullptr );
    else
      feature.setGeometryAndOwnership( reinterpret_cast<const unsigned char *>( mBlock.data( row, col ) ),
                                       mBlock.length( row, col ) );
    ++col;
  }
  else
    feature.setGeometry( nullptr );

  // col continues after the key and geometry. With an integer key, a geometry and fields 0 and 3
  // selected, column 0 is the key, 1 the geometry, 2 field 0 and 3 field 3.
  for ( int a = 0; a < mAttrs.size(); ++a, ++col )
  {
    const QVariant::Type type = mAttrTypes.at( a );
    if ( mBlock.isNull( row, col ) )
      feature.setAttribute( mAttrs.at( a ), QVariant( type ) );
    else
      feature.setAttribute( mAttrs.at( a ), OrvPostgresValue::decode( mAttrOids.at( a ), mBlock.data( row, col ),
                                                                      mBlock.length( row, col ), type ) );
  }
  feature.setValid( true );
}
