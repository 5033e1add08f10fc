/*
 * Turns GML data into features in two passes over the same bytes. getFeatures() first streams
 * through the document and collects attributes, ids, CRS, geometry type and extent, tracking its
 * place by element depth: a feature, its properties one level below, their geometries two below.
 * Once that pass has succeeded, readGeometries() loads the data as a DOM tree and attaches a
 * geometry to each feature by its running number. getFeaturesUri() only fetches the bytes, from a
 * server or a file, and passes them on.
 */
#include "ogc/orvgml.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>

#include "ogc/orvgmlcoordinates.h"
#include "ogc/orvgmlschema.h"
#include "ogc/orvogcutils.h"
#include "network/orvhttptransaction.h"
#include "app/orvmessagelog.h"
#include "runtime/orvxmlutils.h"

namespace
{
  // Names not listed give WKBUnknown, which is returned without the 3D mark; for the others is3D
  // sets the top bit of the type's value.
  Orvo::WkbType typeOfElement( const QString &name, bool is3D )
  {
    Orvo::WkbType t = Orvo::WKBUnknown;
    if ( name == QLatin1String( "Point" ) )
      t = Orvo::WKBPoint;
    else if ( name == QLatin1String( "LineString" ) || name == QLatin1String( "Curve" ) )
      t = Orvo::WKBLineString;
    else if ( name == QLatin1String( "Polygon" ) || name == QLatin1String( "Surface" ) )
      t = Orvo::WKBPolygon;
    else if ( name == QLatin1String( "MultiPoint" ) )
      t = Orvo::WKBMultiPoint;
    else if ( name == QLatin1String( "MultiLineString" ) || name == QLatin1String( "MultiCurve" ) )
      t = Orvo::WKBMultiLineString;
    else if ( name == QLatin1String( "MultiPolygon" ) || name == QLatin1String( "MultiSurface" ) )
      t = Orvo::WKBMultiPolygon;
    if ( is3D && t != Orvo::WKBUnknown )
      t = static_cast<Orvo::WkbType>( static_cast<int>( t ) | static_cast<int>( 0x80000000 ) );
    return t;
  }
}

OrvGml::OrvGml( const QString &typeName, const QString &geometryAttribute, const OrvFields &fields )
  : mTypeName( typeName )
  , mGeometryAttribute( geometryAttribute )
  , mFields( fields )
{
}

OrvGml::~OrvGml()
{
  clear();
}

void OrvGml::clear()
{
  // The features belong to this object, so pointers obtained from featuresMap() are invalid after
  // the next getFeatures() and after destruction.
  qDeleteAll( mFeatures );
  mFeatures.clear();
  mIdMap.clear();
}

int OrvGml::getFeatures( const QByteArray &data, Orvo::WkbType *wkbType, OrvRectangle *extent )
{
  clear();
  if ( wkbType )
    *wkbType = Orvo::WKBNoGeometry;
  emit totalStepsUpdate( data.size() );

  // The stream reader compares each attribute of an element with the
  // others: elements with very many are refused before it reads them.
  qint64 crowded = -1;
  if ( !OrvXmlUtils::attributeCountsFit( data, &crowded ) )
  {
    OrvMessageLog::logMessage( tr( "Cannot read the GML data: %1 at byte %2" ).arg( OrvXmlUtils::attributesError() ).arg( crowded ), tr( "GML" ) );
    return 1;
  }

  QXmlStreamReader xml( data );
  OrvFeature *feature = nullptr;
  QString featureIdText;
  int featureDepth = -1;
  int depth = 0;
  QString property;
  QString text;
  bool nil = false;
  bool inGeometry = false;
  int geometryDepth = -1;
  bool swapAxes = false;
  int dimension = 2;
  QString cs, ts;
  bool haveExtent = false;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool crsSet = false;
  qint64 nextId = 0;
  QVector<double> pending; // the X of a gml:coord waiting for its Y

  auto addCoordinates = [&]( const QVector<double> &values, int dim ) {
    // Only whole tuples count: seven values with dim 3 give points at index 0 and 3, and the
    // seventh value is dropped. dim must be at least 2; a third coordinate does not enter the
    // extent.
    for ( int i = 0; i + dim - 1 < values.size(); i += dim )
    {
      double x = values.at( i ), y = values.at( i + 1 );
      if ( swapAxes )
        std::swap( x, y );
      if ( !haveExtent )
      {
        xmin = xmax = x;
        ymin = ymax = y;
        haveExtent = true;
      }
      xmin = std::min( xmin, x );
      xmax = std::max( xmax, x );
      ymin = std::min( ymin, y );
      ymax = std::max( ymax, y );
    }
  };

  while ( !xml.atEnd() )
  {
    xml.readNext();
    if ( xml.isStartElement() )
    {
      // The root element has depth 1. Raising an error makes hasError() true, so this case leaves
      // through the same clean-up as malformed XML.
      if ( ++depth > OrvXmlUtils::MAX_ELEMENT_DEPTH )
      {
        xml.raiseError( OrvXmlUtils::depthError() );
        break;
      }
      const QString name = xml.name().toString();
      const QXmlStreamAttributes attrs = xml.attributes();
      // Depth 2 or more keeps the root from being taken for a feature. With an empty type name,
      // the first element outside the GML namespace opens one. While a feature is open no other
      // can start.
      if ( !feature && ( mTypeName.isEmpty() || name == mTypeName ) && depth >= 2 && !xml.namespaceUri().startsWith( QLatin1String( "http://www.opengis.net/gml" ) ) )
      {
        feature = new OrvFeature( mFields, nextId );
        feature->setValid( true );
        featureDepth = depth;
        featureIdText = attrs.value( QStringLiteral( "fid" ) ).toString();
        // A gml:id replaces the plain fid attribute when both are present.
        for ( const QXmlStreamAttribute &a : attrs )
          if ( a.name() == QLatin1String( "id" ) && a.namespaceUri().startsWith( QLatin1String( "http://www.opengis.net/gml" ) ) )
            featureIdText = a.value().toString();
      }
      else if ( feature && depth == featureDepth + 1 )
      {
        property = name;
        text.clear();
        nil = attrs.value( QStringLiteral( "http://www.w3.org/2001/XMLSchema-instance" ), QStringLiteral( "nil" ) ) == QLatin1String( "true" );
      }
      else if ( feature && depth == featureDepth + 2 && OrvGmlSchema::isGeometryElement( name ) && name != QLatin1String( "Box" ) && name != QLatin1String( "Envelope" )
                && ( mGeometryAttribute.isEmpty() || property == mGeometryAttribute ) )
      {
        // Only an element directly inside a property opens a geometry; deeper ones, such as the
        // rings of a polygon, are read as its content.
        inGeometry = true;
        geometryDepth = depth;
        const QString srsName = attrs.value( QStringLiteral( "srsName" ) ).toString();
        dimension = attrs.value( QStringLiteral( "srsDimension" ) ).toInt() == 3 ? 3 : 2;
        swapAxes = false;
        if ( !srsName.isEmpty() )
        {
          const OrvCoordinateReferenceSystem crs = OrvGmlCoordinates::crsFromSrsName( srsName );
          if ( !crsSet && crs.isValid() )
          {
            mCrs = crs;
            crsSet = true;
          }
          // With a latitude-first CRS, a position of 52 13 then enters the extent as x 13, y 52.
          swapAxes = OrvGmlCoordinates::honoursAxisOrder( srsName ) && crs.isValid() && crs.axisInverted();
        }
        // The first geometry decides the type for the whole data; later ones do not change it.
        if ( wkbType && *wkbType == Orvo::WKBNoGeometry )
          *wkbType = typeOfElement( name, dimension == 3 );
      }
      else if ( inGeometry )
      {
        if ( attrs.hasAttribute( QStringLiteral( "srsDimension" ) ) )
          dimension = attrs.value( QStringLiteral( "srsDimension" ) ).toInt() == 3 ? 3 : 2;
        cs = attrs.value( QStringLiteral( "cs" ) ).toString();
        ts = attrs.value( QStringLiteral( "ts" ) ).toString();
        if ( name == QLatin1String( "coordinates" ) && cs.isEmpty() )
          cs = QStringLiteral( "," );
        // Drops the white space between tags, so that at an end tag text holds the content of that
        // element.
        text.clear();
      }
    }
    else if ( xml.isCharacters() )
      text += xml.text();
    else if ( xml.isEndElement() )
    {
      const QString name = xml.name().toString();
      // depth is lowered only at the end of this branch, so an end tag is compared with the same
      // depth as its start tag.
      if ( inGeometry && depth > geometryDepth )
      {
        QVector<double> values;
        if ( name == QLatin1String( "pos" ) || name == QLatin1String( "posList" ) )
        {
          if ( OrvGmlCoordinates::readNumbers( text, values ) )
            addCoordinates( values, dimension );
        }
        else if ( name == QLatin1String( "coordinates" ) )
        {
          // tuples separated by ts, coordinates by cs: count per tuple
          const QString tupleSep = ts.isEmpty() ? QStringLiteral( " " ) : ts;
          const QStringList tuples = text.trimmed().split( tupleSep == QLatin1String( " " ) ? QRegularExpression( QStringLiteral( "\\s+" ) ) : QRegularExpression( QRegularExpression::escape( tupleSep ) ), Qt::SkipEmptyParts );
          for ( const QString &tuple : tuples )
          {
            // Each tuple brings its own dimension: 1,2,3 4,5,6 is split into two tuples of three
            // values, giving the points 1,2 and 4,5 for the extent.
            QVector<double> one;
            if ( OrvGmlCoordinates::readNumbers( tuple, one, cs ) && one.size() >= 2 )
              addCoordinates( one, one.size() );
          }
        }
        if ( name == QLatin1String( "X" ) || name == QLatin1String( "Y" ) )
        {
          // gml:coord: collected as x then y
          if ( OrvGmlCoordinates::readNumbers( text, values ) && !values.isEmpty() )
            pending << values.first();
          if ( name == QLatin1String( "Y" ) && pending.size() >= 2 )
          {
            // The last two collected values form the point: X 5 and Y 50 give 5,50. A Z element is
            // not collected.
            addCoordinates( pending.mid( pending.size() - 2 ), 2 );
            pending.clear();
          }
        }
        text.clear();
      }
      else if ( inGeometry && depth == geometryDepth )
        inGeometry = false;
      else if ( feature && depth == featureDepth + 1 && !property.isEmpty() )
      {
        // Properties without a field of the same name are skipped.
        const int idx = mFields.indexFromName( property );
        if ( idx >= 0 )
        {
          QVariant value;
          if ( nil )
            value = QVariant( mFields.at( idx ).type() );
          else
          {
            value = text.trimmed();
            // Text that does not convert becomes a null of the field's type: for an integer field
            // 12 is stored as a number, while abc gives null.
            if ( mFields.at( idx ).type() != QVariant::String && !value.convert( mFields.at( idx ).type() ) )
              value = QVariant( mFields.at( idx ).type() );
          }
          feature->setAttribute( idx, value );
        }
        property.clear();
      }
      else if ( feature && depth == featureDepth )
      {
        // Stored at its end tag, so the map holds only features read completely. The numbers run
        // from 0 without gaps, which readGeometries() relies on.
        mFeatures.insert( nextId, feature );
        if ( !featureIdText.isEmpty() )
          mIdMap.insert( nextId, featureIdText );
        ++nextId;
        feature = nullptr;
      }
      --depth;
    }
    // depth has already been lowered, so this reports for elements that ended at level 3 or above,
    // and not for each property of a feature at level 3.
    if ( xml.isEndElement() && depth <= 2 )
    {
      emit dataReadProgress( static_cast<int>( xml.characterOffset() ) );
      emit dataProgressAndSteps( static_cast<int>( xml.characterOffset() ), data.size() );
    }
  }
  // Not null only if reading stopped inside a feature; completed ones have passed to mFeatures and
  // the pointer was reset.
  delete feature;

  if ( xml.hasError() )
  {
    OrvMessageLog::logMessage( tr( "Cannot read the GML data: %1 at line %2, column %3" ).arg( xml.errorString() ).arg( xml.lineNumber() ).arg( xml.columnNumber() ), tr( "GML" ) );
    // Features read before the error are dropped too, so a return of 1 leaves both maps empty.
    clear();
    return 1;
  }
  // Without any readable coordinates the caller's rectangle keeps its old value.
  if ( extent && haveExtent )
    *extent = OrvRectangle( xmin, ymin, xmax, ymax );
  readGeometries( data );
  return 0;
}

void OrvGml::readGeometries( const QByteArray &data )
{
  // The features' geometries, from the same elements in the same order.
  // getFeatures() has read the whole document as a stream and refused it if
  // it nests deeper than OrvXmlUtils::MAX_ELEMENT_DEPTH, which is the check
  // OrvXmlUtils::setContent() would make again.
  QDomDocument doc;
  // The second argument turns on namespace processing, which localName() and namespaceURI() need.
  // If it fails, the features stay without geometries.
  if ( !doc.setContent( data, true ) )
    return;
  QList<QDomElement> featureElements;
  QList<QDomElement> stack { doc.documentElement() };
  while ( !stack.isEmpty() )
  {
    const QDomElement e = stack.takeFirst();
    QList<QDomElement> children;
    for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
    {
      if ( !mTypeName.isEmpty() && c.localName() == mTypeName && !c.namespaceURI().startsWith( QLatin1String( "http://www.opengis.net/gml" ) ) )
        featureElements << c;
      else
        children << c;
    }
    // Children go in front of the waiting elements, giving a depth-first walk without recursion.
    // Feature elements are not put on the stack, so nothing inside them is taken for another
    // feature.
    stack = children + stack;
  }
  int i = 0;
  for ( const QDomElement &featureElement : featureElements )
  {
    // value() gives null for a number that is not in the map, which ends the pairing.
    OrvFeature *feature = mFeatures.value( i++ );
    if ( !feature )
      break;
    for ( QDomElement property = featureElement.firstChildElement(); !property.isNull(); property = property.nextSiblingElement() )
    {
      if ( !mGeometryAttribute.isEmpty() && property.localName() != mGeometryAttribute )
        continue;
      const QDomElement geometryElement = property.firstChildElement();
      if ( geometryElement.isNull() || !OrvGmlSchema::isGeometryElement( geometryElement.localName() )
           || geometryElement.localName() == QLatin1String( "Box" ) || geometryElement.localName() == QLatin1String( "Envelope" ) )
        continue;
      // If the conversion yields nothing, the next property is tried; the first one that succeeds
      // supplies the geometry.
      if ( OrvGeometry *geometry = OrvOgcUtils::geometryFromGML( geometryElement ) )
      {
        feature->setGeometry( geometry );
        break;
      }
    }
  }
}

int OrvGml::getFeaturesUri( const QString &uri, Orvo::WkbType *wkbType, OrvRectangle *extent,
                            const QString &userName, const QString &password, const QString &authcfg )
{
  // A caller sees WKBUnknown if the data could not be fetched; getFeatures() sets its own starting
  // value, WKBNoGeometry, once there are bytes to read.
  if ( wkbType )
    *wkbType = Orvo::WKBUnknown;
  const QUrl url( uri );
  QByteArray data;
  if ( url.scheme() == QLatin1String( "http" ) || url.scheme() == QLatin1String( "https" ) )
  {
    if ( !authcfg.isEmpty() )
    {
      OrvMessageLog::logMessage( tr( "No authentication configuration %1 is available" ).arg( authcfg ), tr( "GML" ) );
      return 1;
    }
    OrvHttpTransaction transaction( uri, QString(), 80, QString(), QString(), QNetworkProxy::DefaultProxy, userName, password );
    // The download reports through the same signals as the parsing that follows, so listeners see
    // progress start over.
    connect( &transaction, &OrvHttpTransaction::dataReadProgress, this, &OrvGml::dataReadProgress );
    connect( &transaction, &OrvHttpTransaction::totalSteps, this, &OrvGml::totalStepsUpdate );
    if ( !transaction.getSynchronously( data ) )
    {
      // User name and password written into the URL are kept out of the log.
      OrvMessageLog::logMessage( tr( "Cannot get %1: %2" ).arg( url.toString( QUrl::RemoveUserInfo ), transaction.errorString() ), tr( "GML" ) );
      return 1;
    }
  }
  else
  {
    // A plain path such as C:/data/a.gml parses as a URL with the scheme c, which is not a local
    // file URL, so the original string is used.
    QFile file( url.isLocalFile() ? url.toLocalFile() : uri );
    if ( !file.open( QIODevice::ReadOnly ) )
    {
      OrvMessageLog::logMessage( tr( "Cannot open %1: %2" ).arg( file.fileName(), file.errorString() ), tr( "GML" ) );
      return 1;
    }
    data = file.readAll();
  }
  return getFeatures( data, wkbType, extent );
}
