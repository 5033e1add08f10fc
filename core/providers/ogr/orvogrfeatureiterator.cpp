#include "providers/ogr/orvogrfeatureiterator.h"

#include "providers/ogr/orvogrdatasetpool.h"
#include "providers/ogr/orvogrexpressioncompiler.h"
#include "providers/ogr/orvogrprovider.h"
#include "providers/ogr/orvogrtransaction.h"
#include "geometry/orvgeos.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpolygonv2.h"
#include "providers/ogr/orvshapefilereader.h"
#include "providers/orvfilterrect.h"
#include "providers/orvgdalthreadoptions.h"
#include "runtime/orvthreadwait.h"

#include <QFileInfo>

#include <algorithm>

#include <cpl_conv.h>
#include <sqlite3.h>

OrvOgrFeatureSource::OrvOgrFeatureSource( const OrvOgrProvider *p )
  : mPath( p->mUri.path )
  , mDriverName( p->mDriverName )
  , mLayerName( QString::fromUtf8( OGR_L_GetName( p->layer() ) ) )
  , mSubset( p->mUri.subset )
  , mFields( p->mFields )
  , mOgrIndexes( p->ogrIndexes() )
  , mOpenOptions( p->mOpenOptions )
  , mTransactionDs( p->mTransactionDs )
{
  const QString type = p->mUri.geometryType.trimmed();
  if ( !type.isEmpty() )
  {
    const OrvWKBTypes::Type flat = OrvWKBTypes::flatType( OrvWKBTypes::parseType( type ) );
    if ( flat != OrvWKBTypes::Unknown )
      mGeometryTypes << OrvOgrUtils::toOgrType( OrvWKBTypes::singleType( flat ) )
                     << OrvOgrUtils::toOgrType( OrvWKBTypes::multiType( flat ) );
  }
}

OrvFeatureIterator OrvOgrFeatureSource::getFeatures( const OrvFeatureRequest &request )
{
  // The iterator reads a copy of the source, which may go first.
  return OrvFeatureIterator( new OrvOgrFeatureIterator( new OrvOgrFeatureSource( *this ), true, request ) );
}

OrvOgrFeatureIterator::OrvOgrFeatureIterator( OrvOgrFeatureSource *source, bool ownSource, const OrvFeatureRequest &request )
  : OrvAbstractFeatureIterator( request )
  , mSource( source )
  , mOwnSource( ownSource )
{
  OrvOgrErrorTrap trap;
  const OrvFeatureRequest::FilterType filter = mRequest.filterType();
  // An expression filter is evaluated here on whole features; what of it
  // OGR can answer goes to the driver first, so that the features it
  // rules out are never read.
  const bool whole = filter == OrvFeatureRequest::FilterExpression;
  QString condition;
  if ( whole )
  {
    OrvOgrExpressionCompiler compiler( mSource->mFields, mSource->mOgrIndexes );
    compiler.compile( mRequest.filterExpression() );
    condition = compiler.condition();
  }

  if ( mSource->mTransactionDs )
  {
    if ( !openInTransaction( condition ) )
    {
      setReadError( openError( trap ) );
      mClosed = true;
      return;
    }
  }
  else
  {
    if ( !whole && openShapefile() )
      return;
    if ( !openLayer() )
    {
      setReadError( openError( trap ) );
      mClosed = true;
      return;
    }
    if ( !mSource->mSubset.isEmpty() && OGR_L_SetAttributeFilter( mLayer, mSource->mSubset.toUtf8().constData() ) != OGRERR_NONE )
    {
      mClosed = true;
      return;
    }
    if ( !condition.isEmpty() )
    {
      const QString combined = mSource->mSubset.isEmpty() ? condition : QStringLiteral( "(%1) AND %2" ).arg( mSource->mSubset, condition );
      if ( OGR_L_SetAttributeFilter( mLayer, combined.toUtf8().constData() ) != OGRERR_NONE )
      {
        // The driver refused it: the expression alone filters.
        OGR_L_SetAttributeFilter( mLayer, mSource->mSubset.isEmpty() ? nullptr : mSource->mSubset.toUtf8().constData() );
      }
    }
  }
  OrvThreadWait::Locker<QRecursiveMutex> locker( mTransactionDs ? &mTransactionDs->mutex : nullptr );
  // The geometry of a request without it is read only for an expression
  // that looks at it, or for a rectangle: drivers test their spatial filter
  // on the geometry they read, and one not read passes none.
  const bool filterNeedsGeometry = ( whole && ( !mRequest.filterExpression() || mRequest.filterExpression()->needsGeometry() ) )
                                   || mRequest.filtersByRect();
  mFetchGeometry = filterNeedsGeometry || !( mRequest.flags() & OrvFeatureRequest::NoGeometry ) || !mSource->mGeometryTypes.isEmpty();
  mUseSubset = !whole && ( mRequest.flags() & OrvFeatureRequest::SubsetOfAttributes );
  if ( mUseSubset )
    mSubset = mRequest.subsetOfAttributes().toVector();

  // Fields and geometries that are not wanted are not even read.
  QList<QByteArray> ignored;
  if ( mUseSubset )
  {
    for ( int i = 0; i < mSource->mFields.count(); ++i )
    {
      if ( !mSubset.contains( i ) && mSource->mOgrIndexes.value( i, -1 ) >= 0 )
        ignored << mSource->mFields.at( i ).name().toUtf8();
    }
  }
  if ( !mFetchGeometry )
    ignored << QByteArray( "OGR_GEOMETRY" );
  QVector<const char *> names;
  for ( const QByteArray &n : ignored )
    names << n.constData();
  names << nullptr;
  OGR_L_SetIgnoredFields( mLayer, names.data() );

  if ( mRequest.filtersByRect() && !mTransactionDs )
  {
    const OrvRectangle r = mRequest.filterRect();
    OGR_L_SetSpatialFilterRect( mLayer, r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum() );
  }
  else if ( filter == OrvFeatureRequest::FilterFid )
  {
    mByIds = true;
    mIds << mRequest.filterFid();
  }
  else if ( filter == OrvFeatureRequest::FilterFids )
  {
    mByIds = true;
    const OrvFeatureIds fids = mRequest.filterFids();
    mIds = QList<OrvFeatureId>( fids.constBegin(), fids.constEnd() );
    std::sort( mIds.begin(), mIds.end() );
  }
  if ( !mTransactionDs && !mByIds && condition.isEmpty() && mSource->mSubset.isEmpty() && mSource->mGeometryTypes.isEmpty() )
    openGeoPackage();
  OGR_L_ResetReading( mLayer );
}

QString OrvOgrFeatureIterator::openError( const OrvOgrErrorTrap &trap ) const
{
  const QString cause = trap.cause();
  return QStringLiteral( "layer %1 of %2 cannot be opened%3" )
         .arg( mSource->mLayerName, mSource->mPath, cause.isEmpty() ? QString() : QStringLiteral( ": " ) + cause );
}

QString OrvOgrFeatureIterator::failure() const
{
  // GDAL gives no feature both at the end of a layer and on an error; only
  // the error leaves a failure behind (the error state is reset before each
  // read).
  if ( CPLGetLastErrorType() < CE_Failure )
    return QString();
  return QStringLiteral( "layer %1 of %2: %3" ).arg( mSource->mLayerName, mSource->mPath, QString::fromUtf8( CPLGetLastErrorMsg() ) );
}

QString OrvOgrFeatureIterator::missingFeatureError( OrvFeatureId id ) const
{
  // OGR's SQLite drivers answer no feature, with no error, when the row's
  // page cannot be read: the row is looked up again, straight in SQLite.
  GDALDatasetH ds = mTransactionDs ? mTransactionDs->ds.get() : mDs.get();
  OGRLayerH table = mTable ? mTable : mLayer;
  sqlite3 *db = OrvOgrUtils::sqliteHandle( ds );
  const char *fidColumn = table ? OGR_L_GetFIDColumn( table ) : nullptr;
  if ( !db || !fidColumn || !*fidColumn )
    return QString();
  const QByteArray sql = QStringLiteral( "SELECT 1 FROM %1 WHERE %2 = ?" )
                         .arg( OrvOgrUtils::quotedIdentifier( QString::fromUtf8( OGR_L_GetName( table ) ) ),
                               OrvOgrUtils::quotedIdentifier( QString::fromUtf8( fidColumn ) ) ).toUtf8();
  sqlite3_stmt *stmt = nullptr;
  int rc = sqlite3_prepare_v2( db, sql.constData(), -1, &stmt, nullptr );
  if ( rc == SQLITE_OK )
  {
    sqlite3_bind_int64( stmt, 1, id );
    rc = sqlite3_step( stmt );
  }
  QString error;
  if ( rc == SQLITE_ROW )
    error = QStringLiteral( "feature %1 cannot be read" ).arg( id );
  else if ( rc != SQLITE_DONE )
    error = QString::fromUtf8( sqlite3_errmsg( db ) );
  sqlite3_finalize( stmt );
  return error.isEmpty() ? QString() : QStringLiteral( "layer %1 of %2: %3" ).arg( mSource->mLayerName, mSource->mPath, error );
}

bool OrvOgrFeatureIterator::openLayer()
{
  if ( mLayer )
    return true;
  if ( mLayerTried )
    return false;
  mLayerTried = true;
  OrvOgrErrorTrap trap;
  // SQLite files are read with plain reads, never through a memory map:
  // a file another program truncates meanwhile must give read errors,
  // not a bus error that ends the process.
  mDs.reset( OrvOgrDatasetPool::take( mSource->mPath, mSource->mDriverName.toUtf8(), mSource->mLayerName, mSource->mOpenOptions ) );
  if ( mDs )
    mLayer = GDALDatasetGetLayerByName( mDs.get(), mSource->mLayerName.toUtf8().constData() );
  if ( !mLayer )
    return false;
  // Drivers read the layer's CRS when the first feature comes; the
  // provider already knows which one it is, so the driver need not look
  // for a matching CRS in PROJ's database (a query each time a file opens).
  {
    OrvGdalThreadOptions noMatches( "USE_OSR_FIND_MATCHES", "NO" );
    OGR_L_GetSpatialRef( mLayer );
  }
  if ( mShapefile )
  {
    // What OGR decodes the shapefile's text from: UTF-8 and Latin-1 are
    // decoded here the same way; text of other encodings is left to OGR.
    const QByteArray encoding = QByteArray( GDALGetMetadataItem( mLayer, "SOURCE_ENCODING", "SHAPEFILE" ) ).toUpper();
    mDecodeUtf8 = encoding.isEmpty() || encoding == "UTF-8";
    mDecodeLatin1 = encoding == "ISO-8859-1";
  }
  return true;
}

bool OrvOgrFeatureIterator::openShapefile()
{
  const OrvFeatureRequest::FilterType filter = mRequest.filterType();
  if ( mSource->mDriverName != QLatin1String( "ESRI Shapefile" ) || mSource->mTransactionDs || !mSource->mSubset.isEmpty()
       || !mSource->mGeometryTypes.isEmpty() || ( filter != OrvFeatureRequest::FilterNone && filter != OrvFeatureRequest::FilterRect ) )
    return false;
  if ( !QFileInfo( mSource->mPath ).isFile() )
    return false;
  std::unique_ptr<OrvShapefileReader> reader( new OrvShapefileReader() );
  if ( !reader->open( mSource->mPath ) )
    return false;

  // The columns must be OGR's fields, and those asked for of the kinds read here.
  const OrvFields &fields = mSource->mFields;
  const QVector<OrvShapefileReader::Column> &columns = reader->columns();
  if ( columns.size() != fields.count() )
    return false;
  const bool useSubset = mRequest.flags() & OrvFeatureRequest::SubsetOfAttributes;
  const OrvAttributeList subset = mRequest.subsetOfAttributes();
  for ( int i = 0; i < columns.size(); ++i )
  {
    if ( mSource->mOgrIndexes.value( i, -1 ) != i || QString::fromLatin1( columns.at( i ).name ) != fields.at( i ).name() )
      return false;
    if ( useSubset && !subset.contains( i ) )
      continue;
    const char type = columns.at( i ).type;
    bool readable = false;
    switch ( fields.at( i ).type() )
    {
      case QVariant::String:
        readable = type == 'C';
        break;
      case QVariant::Int:
      case QVariant::LongLong:
      case QVariant::Double:
        readable = type == 'N' || type == 'F';
        break;
      case QVariant::Date:
        readable = type == 'D';
        break;
      default:
        break;
    }
    if ( !readable )
      return false;
  }

  mFilterRect = mRequest.filtersByRect();
  if ( mFilterRect )
  {
    // With a spatial index OGR looks features up in it: leave that to OGR.
    const QString base = mSource->mPath.left( mSource->mPath.size() - 3 );
    for ( const char *ext : { "qix", "QIX", "sbn", "SBN" } )
    {
      if ( QFileInfo::exists( base + QLatin1String( ext ) ) )
        return false;
    }
    makeRectGeometry();
  }
  mShapefile = std::move( reader );
  mUseSubset = useSubset;
  if ( mUseSubset )
    mSubset = subset.toVector();
  mFetchGeometry = !( mRequest.flags() & OrvFeatureRequest::NoGeometry );
  return true;
}

void OrvOgrFeatureIterator::makeRectGeometry()
{
  // A rectangle of no width or height is the line or point it is.
  const QByteArray wkb = orvFilterRectGeometry( mRequest.filterRect() ).asWkb();
  OGRGeometryH g = nullptr;
  OGR_G_CreateFromWkb( wkb.constData(), nullptr, &g, wkb.size() );
  mRectGeometry.reset( g );
}

bool OrvOgrFeatureIterator::openGeoPackage()
{
  if ( mSource->mDriverName != QLatin1String( "GPKG" ) || !mLayer )
    return false;
  sqlite3 *db = OrvOgrUtils::sqliteHandle( mDs.get() );
  const char *fidColumn = OGR_L_GetFIDColumn( mLayer );
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( mLayer );
  const OrvFields &fields = mSource->mFields;
  if ( !db || !fidColumn || !*fidColumn || OGR_FD_GetFieldCount( defn ) != fields.count() )
    return false;
  const QString geometryColumn = QString::fromUtf8( OGR_L_GetGeometryColumn( mLayer ) );
  if ( mRequest.filtersByRect() && geometryColumn.isEmpty() )
    return false;
  // The columns of the driver's query: the id, the geometry where it is
  // read, and the fields not ignored, each of a kind read here.
  QStringList columns;
  columns << QString::fromUtf8( fidColumn );
  const bool withGeometry = mFetchGeometry && !geometryColumn.isEmpty();
  if ( withGeometry )
    columns << geometryColumn;
  QVector<int> valueColumns( fields.count(), -1 );
  for ( int i = 0; i < fields.count(); ++i )
  {
    if ( mUseSubset && !mSubset.contains( i ) )
      continue;
    OGRFieldDefnH fd = OGR_FD_GetFieldDefn( defn, i );
    const OGRFieldType ogrType = OGR_Fld_GetType( fd );
    const QVariant::Type type = fields.at( i ).type();
    const bool readable = ( ogrType == OFTInteger && ( type == QVariant::Int || type == QVariant::Bool ) )
                          || ( ogrType == OFTInteger64 && type == QVariant::LongLong )
                          || ( ogrType == OFTReal && type == QVariant::Double )
                          || ( ogrType == OFTString && type == QVariant::String );
    if ( !readable || mSource->mOgrIndexes.value( i, -1 ) != i )
      return false;
    valueColumns[i] = columns.size() - ( withGeometry ? 2 : 1 );
    columns << QString::fromUtf8( OGR_Fld_GetNameRef( fd ) );
  }

  std::unique_ptr<OrvGeoPackageReader> reader( new OrvGeoPackageReader() );
  // The driver's query of the whole table depends only on the columns
  // read: learned once on this data set (whose file is as it was when the
  // data set was opened, or the pool would have opened another), it serves
  // the next reads of those columns without the driver reading a feature.
  // A rectangle's query is learned each time.
  const QString layerName = QString::fromUtf8( OGR_L_GetName( mLayer ) );
  const QString noteKey = mRequest.filtersByRect() ? QString() : QStringLiteral( "geopackage query\n%1\n%2" ).arg( layerName, columns.join( QLatin1Char( '\n' ) ) );
  const QByteArray known = noteKey.isEmpty() ? QByteArray() : OrvOgrDatasetPool::note( mDs.get(), noteKey );
  if ( known.isEmpty() || !reader->open( db, known, columns, withGeometry ) )
  {
    // The id of a view's row may repeat (a view of a join): OGR could not
    // read a row of it that is left to OGR by its id, and reads it alone.
    if ( OrvOgrUtils::sqliteTableKind( db, layerName ) != QLatin1String( "table" ) )
      return false;
    OrvOgrErrorTrap trap;
    OGRLayerH layer = mLayer;
    const bool learned = reader->open( db, columns, withGeometry, [layer] { OrvOgrFeatureH f( OGR_L_GetNextFeature( layer ) ); } );
    // A driver that complained while it read is left to read on its own.
    if ( !learned || !trap.cause().isEmpty() )
      return false;
    if ( !noteKey.isEmpty() )
      OrvOgrDatasetPool::setNote( mDs.get(), noteKey, reader->query() );
  }
  mFilterRect = mRequest.filtersByRect();
  if ( mFilterRect )
    makeRectGeometry();
  mGeoPackage = std::move( reader );
  mGeoPackageColumns = valueColumns;
  return true;
}

bool OrvOgrFeatureIterator::fetchFromGeoPackage( OrvFeature &feature )
{
  OrvGeoPackageReader &reader = *mGeoPackage;
  const OrvFields &fields = mSource->mFields;
  const int count = fields.count();
  const bool outputGeometry = mFetchGeometry && !( !mRequest.filterExpression() && ( mRequest.flags() & OrvFeatureRequest::NoGeometry ) );
  for ( ;; )
  {
    const OrvGeoPackageReader::Step step = reader.step();
    if ( step == OrvGeoPackageReader::End )
      return false;
    if ( step == OrvGeoPackageReader::Failed )
    {
      setReadError( QStringLiteral( "layer %1 of %2: %3" ).arg( mSource->mLayerName, mSource->mPath, reader.error() ) );
      return false;
    }
    const OrvFeatureId fid = reader.fid();
    std::unique_ptr<OrvAbstractGeometryV2> geometry;
    OrvOgrBox envelope;
    if ( reader.geometry( geometry, mFilterRect ? &envelope : nullptr ) == OrvGeoPackageReader::ThroughOgr )
    {
      if ( readThroughOgr( fid, feature ) )
        return true;
      continue;
    }
    if ( mFilterRect && !passesRect( geometry.get(), envelope ) )
      continue;

    OrvAttributes attributes( count );
    QVariant *values = attributes.data();
    bool throughOgr = false;
    for ( int i = 0; i < count && !throughOgr; ++i )
    {
      const QVariant::Type type = fields.at( i ).type();
      const int column = mGeoPackageColumns.at( i );
      if ( column < 0 )
        values[i] = QVariant( type );
      else
        throughOgr = reader.value( column, type, values[i] ) != OrvGeoPackageReader::Done;
    }
    if ( throughOgr )
    {
      if ( readThroughOgr( fid, feature ) )
        return true;
      continue;
    }

    feature.setFeatureId( fid );
    if ( !feature.fields()->sharesDataWith( fields ) )
      feature.setFields( fields, false );
    feature.setAttributes( attributes );
    feature.setGeometry( outputGeometry && geometry ? OrvGeometry( geometry.release() ) : OrvGeometry() );
    feature.setValid( true );
    return true;
  }
}

namespace
{
  /**
   * The test OGR makes of a box against a rectangle (bounds included): it
   * drops what a side shows to miss, so a box of NaN misses nothing.
   */
  bool boxTouches( const OrvOgrBox &b, const OrvRectangle &r )
  {
    return !( r.xMaximum() < b.xMin || r.yMaximum() < b.yMin || b.xMax < r.xMinimum() || b.yMax < r.yMinimum() );
  }

  /**
   * Whether OGR drops a record for the box it stores before it reads its
   * shape: boxes flat in one direction are not looked at, and a box of NaN
   * misses nothing.
   */
  bool storedBoxMisses( const OrvOgrBox &b, const OrvRectangle &r )
  {
    if ( b.xMin == b.xMax || b.yMin == b.yMax )
      return false;
    return b.xMax < r.xMinimum() || b.xMin > r.xMaximum() || b.yMax < r.yMinimum() || b.yMin > r.yMaximum();
  }
}

namespace
{
  bool inRect( double x, double y, const OrvRectangle &r )
  {
    return x >= r.xMinimum() && y >= r.yMinimum() && x <= r.xMaximum() && y <= r.yMaximum();
  }

  //! Whether a vertex of a point, a line, a polygon's ring or a part of them lies in \a r (bounds included).
  bool vertexInRect( const OrvAbstractGeometryV2 *g, const OrvRectangle &r )
  {
    if ( const OrvLineStringV2 *line = dynamic_cast<const OrvLineStringV2 *>( g ) )
    {
      const double *x = line->xData(), *y = line->yData();
      const int n = line->numPoints();
      for ( int i = 0; i < n; ++i )
      {
        if ( inRect( x[i], y[i], r ) )
          return true;
      }
      return false;
    }
    if ( const OrvPointV2 *point = dynamic_cast<const OrvPointV2 *>( g ) )
      return inRect( point->x(), point->y(), r );
    if ( const OrvCurvePolygonV2 *polygon = dynamic_cast<const OrvCurvePolygonV2 *>( g ) )
    {
      if ( vertexInRect( polygon->exteriorRing(), r ) )
        return true;
      for ( int i = 0; i < polygon->numInteriorRings(); ++i )
      {
        if ( vertexInRect( polygon->interiorRing( i ), r ) )
          return true;
      }
      return false;
    }
    if ( const OrvGeometryCollectionV2 *collection = dynamic_cast<const OrvGeometryCollectionV2 *>( g ) )
    {
      for ( int i = 0; i < collection->numGeometries(); ++i )
      {
        if ( vertexInRect( collection->geometryN( i ), r ) )
          return true;
      }
    }
    return false;
  }
}

bool OrvOgrFeatureIterator::passesRect( const OrvAbstractGeometryV2 *g, const OrvOgrBox &envelope ) const
{
  if ( !g )
    return false;
  const OrvRectangle r = mRequest.filterRect();
  if ( !boxTouches( envelope, r ) )
    return false;
  if ( envelope.xMin >= r.xMinimum() && envelope.xMax <= r.xMaximum() && envelope.yMin >= r.yMinimum() && envelope.yMax <= r.yMaximum() )
    return true;
  // A vertex in the rectangle touches it: GEOS's test of a rectangle
  // answers so on the segment of that vertex.
  if ( vertexInRect( g, r ) )
    return true;
  // The rest is GEOS's test of the rectangle, which OGR makes. It answers
  // for a collection what it answers for one of the parts, so only the
  // parts whose box touches the rectangle are handed to it.
  GEOSContextHandle_t h = OrvGeos::context();
  OrvGeos::GeomPtr rect( OrvGeos::asGeos( orvFilterRectGeometry( r ).constGet() ) );
  if ( !rect )
    return false;
  auto intersects = [&]( const OrvAbstractGeometryV2 *part )
  {
    OrvGeos::GeomPtr geos( OrvGeos::asGeos( part ) );
    return geos && GEOSIntersects_r( h, rect.get(), geos.get() ) == 1;
  };
  const OrvGeometryCollectionV2 *collection = dynamic_cast<const OrvGeometryCollectionV2 *>( g );
  if ( !collection )
    return intersects( g );
  for ( int i = 0; i < collection->numGeometries(); ++i )
  {
    const OrvAbstractGeometryV2 *part = collection->geometryN( i );
    const OrvRectangle box = part->boundingBox();
    const OrvOgrBox partBox = { box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum() };
    if ( !part->isEmpty() && boxTouches( partBox, r ) && intersects( part ) )
      return true;
  }
  return false;
}

bool OrvOgrFeatureIterator::passesRect( OGRGeometryH g ) const
{
  if ( !g || OGR_G_IsEmpty( g ) )
    return false;
  OGREnvelope e;
  OGR_G_GetEnvelope( g, &e );
  const OrvOgrBox envelope = { e.MinX, e.MinY, e.MaxX, e.MaxY };
  const OrvRectangle r = mRequest.filterRect();
  if ( !boxTouches( envelope, r ) )
    return false;
  if ( envelope.xMin >= r.xMinimum() && envelope.xMax <= r.xMaximum() && envelope.yMin >= r.yMinimum() && envelope.yMax <= r.yMaximum() )
    return true;
  OGRGeometryH line = nullptr;
  if ( wkbFlatten( OGR_G_GetGeometryType( g ) ) == wkbLineString )
    line = g;
  else if ( wkbFlatten( OGR_G_GetGeometryType( g ) ) == wkbPolygon && OGR_G_GetGeometryCount( g ) == 1 )
    line = OGR_G_GetGeometryRef( g, 0 );
  for ( int i = 0; line && i < OGR_G_GetPointCount( line ); ++i )
  {
    const double x = OGR_G_GetX( line, i ), y = OGR_G_GetY( line, i );
    if ( x >= r.xMinimum() && y >= r.yMinimum() && x <= r.xMaximum() && y <= r.yMaximum() )
      return true;
  }
  return mRectGeometry && OGR_G_Intersects( mRectGeometry.get(), g );
}

bool OrvOgrFeatureIterator::readThroughOgr( OrvFeatureId id, OrvFeature &feature )
{
  OrvOgrErrorTrap trap;
  const bool opened = openLayer();
  OrvOgrFeatureH f( opened ? OGR_L_GetFeature( mLayer, id ) : nullptr );
  if ( !f )
  {
    const QString error = opened ? failure() : openError( trap );
    if ( !error.isEmpty() )
    {
      // The features after it are not read either.
      setReadError( error );
      if ( OrvOgrDirectReader *reader = directReader() )
        reader->end();
    }
    return false;
  }
  if ( mFilterRect && !passesRect( OGR_F_GetGeometryRef( f.get() ) ) )
    return false;
  return readFeature( f.get(), feature );
}

bool OrvOgrFeatureIterator::fetchFromShapefile( OrvFeature &feature )
{
  OrvShapefileReader &reader = *mShapefile;
  const OrvFields &fields = mSource->mFields;
  const int count = fields.count();
  const OrvRectangle rect = mRequest.filterRect();
  if ( mFilterRect && reader.record() < 0 && !reader.ended() && !boxTouches( reader.headerBounds(), rect ) )
  {
    // OGR finds nothing where the rectangle misses the file's own bounds.
    reader.end();
    return false;
  }
  while ( reader.step() == OrvShapefileReader::Row )
  {
    const int index = reader.record();
    const OrvShapefileReader::Result row = reader.readRow( index );
    if ( row == OrvShapefileReader::Deleted )
      continue;
    if ( row == OrvShapefileReader::ThroughOgr )
    {
      if ( readThroughOgr( index, feature ) )
        return true;
      continue;
    }

    std::unique_ptr<OrvAbstractGeometryV2> geometry;
    if ( mFetchGeometry || mFilterRect )
    {
      bool hasBox = false;
      OrvOgrBox box, envelope;
      const OrvShapefileReader::Result shape = reader.readShape( index, geometry, hasBox, box, envelope );
      // OGR drops a record whose stored box misses the rectangle before it builds its shape.
      if ( mFilterRect && hasBox && storedBoxMisses( box, rect ) )
        continue;
      if ( shape == OrvShapefileReader::ThroughOgr )
      {
        if ( readThroughOgr( index, feature ) )
          return true;
        continue;
      }
      if ( mFilterRect && !passesRect( geometry.get(), envelope ) )
        continue;
    }

    OrvAttributes attributes( count );
    QVariant *values = attributes.data();
    bool throughOgr = false;
    for ( int i = 0; i < count && !throughOgr; ++i )
    {
      const QVariant::Type type = fields.at( i ).type();
      if ( mUseSubset && !mSubset.contains( i ) )
      {
        values[i] = QVariant( type );
        continue;
      }
      OrvShapefileReader::Result r = reader.value( i, type, mDecodeUtf8, mDecodeLatin1, values[i] );
      if ( r == OrvShapefileReader::ThroughOgr && !mLayerTried && type == QVariant::String && openLayer() )
      {
        // Text beyond ASCII: what OGR decodes it from is known once OGR has the layer.
        reader.readRow( index );
        r = reader.value( i, type, mDecodeUtf8, mDecodeLatin1, values[i] );
      }
      throughOgr = r != OrvShapefileReader::Done;
    }
    if ( throughOgr )
    {
      if ( readThroughOgr( index, feature ) )
        return true;
      continue;
    }

    feature.setFeatureId( index );
    if ( !feature.fields()->sharesDataWith( fields ) )
      feature.setFields( fields, false );
    feature.setAttributes( attributes );
    feature.setGeometry( mFetchGeometry && geometry ? OrvGeometry( geometry.release() ) : OrvGeometry() );
    feature.setValid( true );
    return true;
  }
  return false;
}

bool OrvOgrFeatureIterator::openInTransaction( const QString &condition )
{
  mTransactionDs = mSource->mTransactionDs;
  OrvThreadWait::Locker<QRecursiveMutex> locker( &mTransactionDs->mutex );
  GDALDatasetH ds = mTransactionDs->ds.get();
  mTable = GDALDatasetGetLayerByName( ds, mSource->mLayerName.toUtf8().constData() );
  if ( !mTable )
    return false;
  OrvOgrGeometryH rect;
  if ( mRequest.filtersByRect() )
  {
    const OrvRectangle r = mRequest.filterRect();
    OGRGeometryH ring = OGR_G_CreateGeometry( wkbLinearRing );
    OGR_G_AddPoint_2D( ring, r.xMinimum(), r.yMinimum() );
    OGR_G_AddPoint_2D( ring, r.xMaximum(), r.yMinimum() );
    OGR_G_AddPoint_2D( ring, r.xMaximum(), r.yMaximum() );
    OGR_G_AddPoint_2D( ring, r.xMinimum(), r.yMaximum() );
    OGR_G_AddPoint_2D( ring, r.xMinimum(), r.yMinimum() );
    rect.reset( OGR_G_CreateGeometry( wkbPolygon ) );
    OGR_G_AddGeometryDirectly( rect.get(), ring );
  }
  // The subset was checked to stand as one WHERE clause; the condition is compiled from the request.
  QString columns = QStringLiteral( "*" );
  const QString fidColumn = QString::fromUtf8( OGR_L_GetFIDColumn( mTable ) );
  if ( mSource->mDriverName == QLatin1String( "SQLite" ) && !fidColumn.isEmpty() )
  {
    // The table's columns in the order of its fields (so that field indexes
    // hold), its geometry, and its row id last, read as the feature id.
    QStringList names;
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn( mTable );
    for ( int i = 0; i < OGR_FD_GetFieldCount( defn ); ++i )
      names << OrvOgrUtils::quotedIdentifier( QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, i ) ) ) );
    const QString geometryColumn = QString::fromUtf8( OGR_L_GetGeometryColumn( mTable ) );
    if ( !geometryColumn.isEmpty() )
      names << OrvOgrUtils::quotedIdentifier( geometryColumn );
    mFidField = OGR_FD_GetFieldCount( defn );
    names << OrvOgrUtils::quotedIdentifier( fidColumn ) + QStringLiteral( " AS orvo_row_id" );
    columns = names.join( QLatin1String( ", " ) );
  }
  const QString table = QStringLiteral( "SELECT %1 FROM %2" ).arg( columns, OrvOgrUtils::quotedIdentifier( mSource->mLayerName ) );
  QStringList where;
  if ( !mSource->mSubset.isEmpty() )
    where << QStringLiteral( "(%1)" ).arg( mSource->mSubset );
  if ( !condition.isEmpty() )
    where << QStringLiteral( "(%1)" ).arg( condition );
  for ( int attempt = 0; attempt < 2 && !mLayer; ++attempt )
  {
    // Without the compiled condition when the database refuses it: the expression alone filters.
    if ( attempt == 1 && condition.isEmpty() )
      break;
    QStringList clauses = where;
    if ( attempt == 1 )
      clauses.removeLast();
    const QString sql = clauses.isEmpty() ? table : table + QStringLiteral( " WHERE " ) + clauses.join( QLatin1String( " AND " ) );
    OrvOgrErrorTrap trap;
    mLayer = GDALDatasetExecuteSQL( ds, sql.toUtf8().constData(), rect.get(), nullptr );
  }
  return mLayer;
}

OrvOgrFeatureIterator::~OrvOgrFeatureIterator()
{
  close();
  if ( mOwnSource )
    delete mSource;
}

OrvFeatureId OrvOgrFeatureIterator::resultFid( OGRFeatureH f ) const
{
  return mFidField >= 0 ? OGR_F_GetFieldAsInteger64( f, mFidField ) : OGR_F_GetFID( f );
}

bool OrvOgrFeatureIterator::readFeature( OGRFeatureH f, OrvFeature &out )
{
  if ( !mSource->mGeometryTypes.isEmpty() )
  {
    OGRGeometryH g = OGR_F_GetGeometryRef( f );
    if ( !g || !mSource->mGeometryTypes.contains( OGR_GT_Flatten( OGR_G_GetGeometryType( g ) ) ) )
      return false;
  }
  const bool geometry = mFetchGeometry && !( !mRequest.filterExpression() && ( mRequest.flags() & OrvFeatureRequest::NoGeometry ) );
  OrvOgrUtils::readFeature( f, mSource->mFields, mSource->mOgrIndexes, geometry, mUseSubset ? &mSubset : nullptr, out );
  return true;
}

OrvOgrDirectReader *OrvOgrFeatureIterator::directReader() const
{
  if ( mShapefile )
    return mShapefile.get();
  return mGeoPackage.get();
}

bool OrvOgrFeatureIterator::fetchFeature( OrvFeature &feature )
{
  feature.setValid( false );
  if ( mClosed )
    return false;
  if ( mShapefile )
    return fetchFromShapefile( feature );
  if ( mGeoPackage )
    return fetchFromGeoPackage( feature );
  if ( !mLayer )
    return false;
  bool found;
  {
    OrvThreadWait::Locker<QRecursiveMutex> locker( mTransactionDs ? &mTransactionDs->mutex : nullptr );
    found = fetch( feature );
  }
  if ( !found && mTransactionDs )
    close();
  return found;
}

bool OrvOgrFeatureIterator::fetch( OrvFeature &feature )
{
  if ( mByIds && mSource->mSubset.isEmpty() )
  {
    while ( mIdPos < mIds.size() )
    {
      const OrvFeatureId id = mIds.at( mIdPos++ );
      CPLErrorReset();
      OrvOgrFeatureH f( OGR_L_GetFeature( mTable ? mTable : mLayer, id ) );
      if ( !f )
      {
        // An id the layer lacks is no error; a read that fails is. (The ids
        // of a shapefile, a FlatGeobuf file and a MapInfo file are their
        // record numbers, from 0 or from 1, and OGR reports one beyond
        // them as an error.)
        const QString &driver = mSource->mDriverName;
        const bool byRecord = driver == QLatin1String( "ESRI Shapefile" ) || driver == QLatin1String( "FlatGeobuf" )
                              || driver == QLatin1String( "MapInfo File" );
        const OrvFeatureId first = driver == QLatin1String( "MapInfo File" ) ? 1 : 0;
        const bool beyond = id < 0 || ( byRecord && ( id < first || id >= first + OGR_L_GetFeatureCount( mTable ? mTable : mLayer, TRUE ) ) );
        const QString error = beyond ? QString() : failure().isEmpty() ? missingFeatureError( id ) : failure();
        if ( !error.isEmpty() )
        {
          setReadError( error );
          return false;
        }
        continue;
      }
      if ( readFeature( f.get(), feature ) )
        return true;
    }
    return false;
  }
  for ( ;; )
  {
    CPLErrorReset();
    OrvOgrFeatureH f( OGR_L_GetNextFeature( mLayer ) );
    if ( !f )
    {
      const QString error = failure();
      if ( !error.isEmpty() )
        setReadError( error );
      return false;
    }
    // Reading by id ignores the attribute filter: with a subset, ids are
    // looked for among the features the filter lets through.
    if ( mByIds && !std::binary_search( mIds.constBegin(), mIds.constEnd(), resultFid( f.get() ) ) )
      continue;
    if ( readFeature( f.get(), feature ) )
    {
      if ( mFidField >= 0 )
        feature.setFeatureId( resultFid( f.get() ) );
      return true;
    }
  }
}

bool OrvOgrFeatureIterator::nextFeatureFilterFids( OrvFeature &f )
{
  return fetchFeature( f );
}

bool OrvOgrFeatureIterator::rewind()
{
  if ( mClosed )
    return false;
  if ( OrvOgrDirectReader *reader = directReader() )
  {
    reader->rewind();
    return true;
  }
  if ( !mLayer )
    return false;
  OrvThreadWait::Locker<QRecursiveMutex> locker( mTransactionDs ? &mTransactionDs->mutex : nullptr );
  mIdPos = 0;
  OGR_L_ResetReading( mLayer );
  return true;
}

bool OrvOgrFeatureIterator::close()
{
  if ( mTransactionDs )
  {
    OrvThreadWait::Locker<QRecursiveMutex> locker( &mTransactionDs->mutex );
    if ( mLayer )
      GDALDatasetReleaseResultSet( mTransactionDs->ds.get(), mLayer );
    mLayer = nullptr;
    mTable = nullptr;
    locker.unlock();
    mTransactionDs.reset();
  }
  mShapefile.reset();
  // Its statement goes before the data set goes back to the pool.
  mGeoPackage.reset();
  if ( mDs )
  {
    OrvOgrErrorTrap trap;
    // The data set goes back to the pool as a new one would be.
    if ( mLayer )
    {
      OGR_L_SetAttributeFilter( mLayer, nullptr );
      OGR_L_SetSpatialFilter( mLayer, nullptr );
      OGR_L_SetIgnoredFields( mLayer, nullptr );
      OGR_L_ResetReading( mLayer );
    }
    mLayer = nullptr;
    OrvOgrDatasetPool::give( mSource->mPath, mSource->mDriverName.toUtf8(), mDs.release(), mSource->mLayerName, mSource->mOpenOptions );
  }
  mClosed = true;
  return true;
}
