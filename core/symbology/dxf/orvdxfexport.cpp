/*
 * Writes vector layers as a text DXF drawing: features are fetched, transformed, filtered by
 * extent and turned into entities with the colours, widths and line types of their symbols.
 * writeToFile drives it and runs writeEntities first, because the layer names and dash patterns
 * collected there fill the tables, which stand before the entities in the file. The write methods
 * append pairs of group code and value to the shared buffer mText, so the order of the calls is
 * the order in the file. The text reaches the device after it is complete and has been encoded
 * without loss.
 */
#include "symbology/dxf/orvdxfexport.h"

#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <cmath>

#include "crs/orvcoordinatereferencesystem.h"
#include "crs/orvcoordinatetransform.h"
#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "geometry/orvgeometry.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "geometry/orvpointv2.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbollayers/orvsimplelinesymbollayerv2.h"
#include "vector/orvvectorlayer.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "runtime/orvfilewriter.h"
#include "app/orvmessagelog.h"

namespace
{
  // The DXF colour index table: 1-9 fixed colours, 10-249 24 hues in five
  // shades of full and half saturation, 250-255 greys.
  const QVector<QRgb> &colorTable()
  {
    static const QVector<QRgb> table = [] {
      QVector<QRgb> t( 256, qRgb( 0, 0, 0 ) );
      const QRgb fixed[] = { qRgb( 0, 0, 0 ), qRgb( 255, 0, 0 ), qRgb( 255, 255, 0 ), qRgb( 0, 255, 0 ), qRgb( 0, 255, 255 ),
                             qRgb( 0, 0, 255 ), qRgb( 255, 0, 255 ), qRgb( 255, 255, 255 ), qRgb( 128, 128, 128 ), qRgb( 192, 192, 192 ) };
      for ( int i = 0; i < 10; ++i )
        t[i] = fixed[i];
      const double values[] = { 1.0, 0.65, 0.5, 0.3, 0.15 };
      for ( int i = 10; i < 250; ++i )
      {
        // The tens give the hue and the last digit the shade: index 23 has hue 15, value 0.65 and,
        // being odd, half saturation.
        const int hue = ( ( i / 10 ) - 1 ) * 15;
        const int step = i % 10;
        const double v = values[step / 2];
        const double s = step % 2 ? 0.5 : 1.0;
        t[i] = QColor::fromHsvF( hue / 360.0, s, v ).rgb();
      }
      const int greys[] = { 51, 80, 105, 130, 190, 255 };
      for ( int i = 0; i < 6; ++i )
        t[250 + i] = qRgb( greys[i], greys[i], greys[i] );
      return t;
    }();
    return table;
  }

  QString dxfNumber( double v )
  {
    // Ten decimals are written first, so the zeros cut off are decimals: 10 stays 10 and 1.50
    // gives 1.5. Infinite and undefined values become 0, as their text would not be a DXF number.
    return QString::number( std::isfinite( v ) ? v : 0.0, 'f', 10 ).remove( QRegExp( QStringLiteral( "\\.?0+$" ) ) );
  }

  // Encoding names and the DXF code pages they are written as.
  const QList<QPair<QString, QString>> &codepages()
  {
    // The first text of a pair is the DXF code page, the second the name by which Qt finds the
    // codec.
    static const QList<QPair<QString, QString>> pages {
      { QStringLiteral( "ANSI_874" ), QStringLiteral( "CP874" ) },
      { QStringLiteral( "ANSI_932" ), QStringLiteral( "Shift_JIS" ) },
      { QStringLiteral( "ANSI_936" ), QStringLiteral( "GBK" ) },
      { QStringLiteral( "ANSI_949" ), QStringLiteral( "CP949" ) },
      { QStringLiteral( "ANSI_950" ), QStringLiteral( "Big5" ) },
      { QStringLiteral( "ANSI_1250" ), QStringLiteral( "windows-1250" ) },
      { QStringLiteral( "ANSI_1251" ), QStringLiteral( "windows-1251" ) },
      { QStringLiteral( "ANSI_1252" ), QStringLiteral( "windows-1252" ) },
      { QStringLiteral( "ANSI_1253" ), QStringLiteral( "windows-1253" ) },
      { QStringLiteral( "ANSI_1254" ), QStringLiteral( "windows-1254" ) },
      { QStringLiteral( "ANSI_1255" ), QStringLiteral( "windows-1255" ) },
      { QStringLiteral( "ANSI_1256" ), QStringLiteral( "windows-1256" ) },
      { QStringLiteral( "ANSI_1257" ), QStringLiteral( "windows-1257" ) },
      { QStringLiteral( "ANSI_1258" ), QStringLiteral( "windows-1258" ) },
      { QStringLiteral( "ISO8859_1" ), QStringLiteral( "ISO-8859-1" ) },
      { QStringLiteral( "ISO8859_2" ), QStringLiteral( "ISO-8859-2" ) },
      { QStringLiteral( "ISO8859_5" ), QStringLiteral( "ISO-8859-5" ) },
      { QStringLiteral( "ISO8859_7" ), QStringLiteral( "ISO-8859-7" ) },
      { QStringLiteral( "ISO8859_9" ), QStringLiteral( "ISO-8859-9" ) },
      { QStringLiteral( "ISO8859_15" ), QStringLiteral( "ISO-8859-15" ) },
      { QStringLiteral( "UTF8" ), QStringLiteral( "UTF-8" ) },
    };
    return pages;
  }

  // Map units in one metre.
  double unitsPerMetre( Orvo::UnitType units )
  {
    // Degrees are taken as lengths on the equator, about 111 km each; an unlisted unit counts as
    // metres.
    switch ( units )
    {
      case Orvo::Meters: return 1.0;
      case Orvo::Feet: return 1 / 0.3048;
      case Orvo::Degrees: return 1 / 111319.49079327358;
      case Orvo::NauticalMiles: return 1 / 1852.0;
      case Orvo::Kilometers: return 0.001;
      case Orvo::Yards: return 1 / 0.9144;
      case Orvo::Miles: return 1 / 1609.344;
      default: return 1.0;
    }
  }
}

OrvDxfExport::OrvDxfExport() = default;
OrvDxfExport::OrvDxfExport( const OrvDxfExport &dxfExport ) = default;
OrvDxfExport::~OrvDxfExport() = default;
OrvDxfExport &OrvDxfExport::operator=( const OrvDxfExport &dxfExport ) = default;

void OrvDxfExport::addLayers( const QList<DxfLayer> &layers )
{
  mLayers += layers;
}

void OrvDxfExport::setMapSettings( const OrvMapSettings &settings )
{
  mMapSettings = settings;
}

void OrvDxfExport::setDestinationCrs( long crs )
{
  mDestinationCrs = crs;
}

long OrvDxfExport::destinationCrs()
{
  // 0 means that no system was set here. writeEntities uses the fallback only when the map
  // settings have transformation enabled.
  if ( mDestinationCrs )
    return mDestinationCrs;
  return mMapSettings.destinationCrs().srsid();
}

// Gives the map units that one symbol unit covers. At 1:1000 a millimetre is 1 in metres and about
// 3.28 in feet; scaleDenominator plays no part for map units and pixels.
double OrvDxfExport::mapUnitScaleFactor( double scaleDenominator, OrvSymbolV2Unit::OutputUnit symbolUnits, Orvo::UnitType mapUnits, double mapUnitsPerPixel )
{
  switch ( symbolUnits )
  {
    case OrvSymbolV2Unit::MapUnit:
      return 1.0;
    case OrvSymbolV2Unit::Pixel:
      return mapUnitsPerPixel;
    case OrvSymbolV2Unit::MM:
    default:
      // A millimetre on paper is scaleDenominator millimetres on the ground.
      return scaleDenominator / 1000.0 * unitsPerMetre( mapUnits );
  }
}

double OrvDxfExport::mapUnitsPerPixel() const
{
  // The map settings win when they hold a usable size. Otherwise a pixel is 1/96 inch on paper: at
  // 1:1000 in metres that is 1000 * 0.0254 / 96, about 0.265.
  const double mupp = mMapSettings.mapToPixel().mapUnitsPerPixel();
  if ( mupp > 0 && std::isfinite( mupp ) )
    return mupp;
  // At 96 dpi and the symbology scale.
  return mSymbologyScaleDenominator * 0.0254 / 96.0 * unitsPerMetre( mMapUnits );
}

// Turns a size of a symbol into drawing units by its unit. The limits in scale apply to sizes in
// map units; those in millimetres and pixels pass them by, and an infinite or undefined size gives
// 0.
double OrvDxfExport::toDrawingUnits( double value, OrvSymbolV2Unit::OutputUnit unit, const OrvMapUnitScale &scale ) const
{
  if ( !std::isfinite( value ) )
    return 0.0;
  switch ( unit )
  {
    case OrvSymbolV2Unit::MapUnit:
      // 96 / 25.4 is the number of pixels in a millimetre at 96 dpi, matching the fallback of
      // mapUnitsPerPixel.
      clipValueToMapUnitScale( value, scale, 96.0 / 25.4 );
      return value;
    case OrvSymbolV2Unit::Pixel:
      return value * mapUnitsPerPixel();
    case OrvSymbolV2Unit::MM:
    default:
      return value * mapUnitScaleFactor( mSymbologyScaleDenominator, OrvSymbolV2Unit::MM, mMapUnits, mapUnitsPerPixel() );
  }
}

void OrvDxfExport::clipValueToMapUnitScale( double &value, const OrvMapUnitScale &scale, double pixelToMMFactor ) const
{
  if ( !scale.minSizeMMEnabled && !scale.maxSizeMMEnabled )
    return;
  // Millimetres to map units: pixels per millimetre times map units per pixel.
  const double muPerMM = pixelToMMFactor * mapUnitsPerPixel();
  // The maximum comes last and so wins if the limits cross. With the fallback pixel size at 1:1000
  // in metres a millimetre is 1 unit, so a minimum of 2 mm raises 0.5 to 2.
  if ( scale.minSizeMMEnabled )
    value = std::max( value, scale.minSizeMM * muPerMM );
  if ( scale.maxSizeMMEnabled )
    value = std::min( value, scale.maxSizeMM * muPerMM );
}

// Finds the nearest colour by squared distance in red, green and blue, which is at most 3 * 255 *
// 255 and fits an int. Index 0 is left out, so black gets the index of a dark shade; on a tie the
// lower index stays.
int OrvDxfExport::closestColorMatch( QRgb color )
{
  const QVector<QRgb> &table = colorTable();
  int best = 1;
  int bestDistance = std::numeric_limits<int>::max();
  for ( int i = 1; i < table.size(); ++i )
  {
    const int dr = qRed( color ) - qRed( table[i] );
    const int dg = qGreen( color ) - qGreen( table[i] );
    const int db = qBlue( color ) - qBlue( table[i] );
    const int d = dr * dr + dg * dg + db * db;
    if ( d < bestDistance )
    {
      bestDistance = d;
      best = i;
      if ( d == 0 )
        break;
    }
  }
  return best;
}

QString OrvDxfExport::dxfEncoding( const QString &name )
{
  QTextCodec *codec = QTextCodec::codecForName( name.toLatin1() );
  if ( !codec )
    return QString();
  // Comparing the names the codecs give themselves lets an alias match: latin1 finds the entry
  // ISO8859_1.
  const QByteArray codecName = codec->name();
  for ( const auto &p : codepages() )
  {
    QTextCodec *c = QTextCodec::codecForName( p.second.toLatin1() );
    if ( c && c->name() == codecName )
      return p.first;
  }
  return QString();
}

QStringList OrvDxfExport::encodings()
{
  QStringList names;
  // Lists the encodings for which this system has a codec, by names that writeToFile takes.
  for ( const auto &p : codepages() )
    if ( QTextCodec::codecForName( p.second.toLatin1() ) )
      names << p.second;
  return names;
}

QString OrvDxfExport::dxfLayerName( const QString &name )
{
  QString n = name;
  // Characters DXF layer names cannot hold.
  static const QString forbidden = QStringLiteral( "<>/\\\":;?*|='\n\r\t" );
  // Control characters become underscores before the trimming, so a line break at the end stays as
  // _. "Roads: main" gives "Roads_ main", and a name of blanks alone becomes 0, the DXF default
  // layer.
  for ( QChar &c : n )
    if ( forbidden.contains( c ) || c.unicode() < 32 )
      c = QLatin1Char( '_' );
  n = n.trimmed();
  if ( n.isEmpty() )
    n = QStringLiteral( "0" );
  return n.left( 255 );
}

QString OrvDxfExport::layerName( OrvVectorLayer *vl ) const
{
  if ( !vl )
    return QString();
  return dxfLayerName( mLayerTitleAsName && !vl->title().isEmpty() ? vl->title() : vl->name() );
}

QString OrvDxfExport::layerName( const QString &id, const OrvFeature &f ) const
{
  for ( const DxfLayer &dl : mLayers )
  {
    // The first entry with this id decides. Its attribute gives the name per feature, and a
    // missing, null or empty value falls back to the name of the whole layer.
    if ( !dl.layer() || dl.layer()->id() != id )
      continue;
    const int idx = dl.layerOutputAttributeIndex();
    if ( idx >= 0 && idx < f.attributes().size() )
    {
      const QVariant v = f.attributes().at( idx );
      if ( !v.isNull() && !v.toString().isEmpty() )
        return dxfLayerName( v.toString() );
    }
    return layerName( dl.layer() );
  }
  return QStringLiteral( "0" );
}

void OrvDxfExport::registerDxfLayer( const QString &layerId, qint64 fid, const QString &layerName )
{
  // Without a separator, id a1 with feature 2 and id a with feature 12 would share a key.
  mDxfLayerOfFeature.insert( layerId + QLatin1Char( '\n' ) + QString::number( fid ), layerName );
  mLayerNames.insert( dxfLayerName( layerName ) );
}

// Group codes

void OrvDxfExport::writeGroupCode( int code )
{
  // A group is a line with the code, right-aligned to three characters, followed by a line with
  // the value; a code without its value would shift all that follows.
  mText += QStringLiteral( "%1\n" ).arg( code, 3 );
}

void OrvDxfExport::writeInt( int i )
{
  mText += QStringLiteral( "%1\n" ).arg( i, 6 );
}

void OrvDxfExport::writeDouble( double d )
{
  mText += dxfNumber( d ) + QLatin1Char( '\n' );
}

void OrvDxfExport::writeString( const QString &s )
{
  // A value is one line.
  QString line = s;
  // A line break inside the value would make the reader take the rest of it for the next group
  // code.
  line.replace( QLatin1Char( '\n' ), QLatin1Char( ' ' ) ).replace( QLatin1Char( '\r' ), QLatin1Char( ' ' ) );
  mText += line + QLatin1Char( '\n' );
}

// The type of the argument selects the form: 1 goes out as an integer padded to six characters,
// 1.0 as a decimal number. A literal therefore has to be written in the type its group expects.
void OrvDxfExport::writeGroup( int code, int i )
{
  writeGroupCode( code );
  writeInt( i );
}

void OrvDxfExport::writeGroup( int code, double d )
{
  writeGroupCode( code );
  writeDouble( d );
}

void OrvDxfExport::writeGroup( int code, const QString &s )
{
  writeGroupCode( code );
  writeString( s );
}

void OrvDxfExport::writeGroup( int code, const OrvPoint &p, double z, bool skipz )
{
  // The coordinates of a point sit ten codes apart: code 10 takes x, 20 y and 30 z.
  writeGroup( code, p.x() );
  writeGroup( code + 10, p.y() );
  if ( !skipz )
    writeGroup( code + 20, z );
}

void OrvDxfExport::writeGroup( int code, const OrvPointV2 &p )
{
  writeGroup( code, p.x() );
  writeGroup( code + 10, p.y() );
  if ( !mForce2d && p.is3D() )
    writeGroup( code + 20, p.z() );
}

void OrvDxfExport::writeGroup( const QColor &color, int exactMatch, int rgbCode, int transparencyCode )
{
  // An invalid colour is written as black. Pure red matches index 1 exactly and needs no second
  // group; 250, 0, 0 also gets index 1, and then its own value 16384000 follows.
  const QRgb rgb = color.isValid() ? color.rgb() : qRgb( 0, 0, 0 );
  const int index = closestColorMatch( rgb );
  writeGroup( exactMatch, index );
  // Readers agree only on the seven plain colours of the index; any other
  // colour also goes as itself, so that no reader's table rounds it.
  if ( index > 7 || colorTable().at( index ) != ( rgb | 0xff000000 ) )
    writeGroup( rgbCode, static_cast<int>( rgb & 0xffffff ) );
  // Opaque colours get no transparency group; alpha 128 gives 33554560.
  if ( color.isValid() && color.alpha() < 255 )
    writeGroup( transparencyCode, 0x2000000 | color.alpha() );
}

// 0 asks for a new handle. A given handle moves the counter past itself, so later automatic
// handles cannot repeat it. Handles are written in hexadecimal: the first after a reset, 32, goes
// out as 20.
int OrvDxfExport::writeHandle( int code, int handle )
{
  if ( handle == 0 )
    handle = mNextHandle++;
  else if ( handle >= mNextHandle )
    mNextHandle = handle + 1;
  writeGroup( code, QString::number( handle, 16 ).toUpper() );
  return handle;
}

// Entities

void OrvDxfExport::startEntity( const QString &type, const QString &layer )
{
  // Group 0 opens an entity, so the groups that describe it have to follow this call. The layer
  // name is recorded for the layer table, which writeTables builds later.
  writeGroup( 0, type );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbEntity" ) );
  const QString name = dxfLayerName( layer );
  writeGroup( 8, name );
  mLayerNames.insert( name );
}

void OrvDxfExport::writePolyline( const OrvPolyline &line, const QString &layer, const QString &lineStyleName, const QColor &color, double width )
{
  if ( line.isEmpty() )
    return;
  // The closing point is replaced by the closed flag: a square given as five points goes out as 4
  // points with flag 1. Two equal points stay an open line.
  const bool closed = line.size() > 2 && line.first() == line.last();
  const int n = closed ? line.size() - 1 : line.size();
  startEntity( QStringLiteral( "LWPOLYLINE" ), layer );
  writeGroup( 6, lineStyleName.isEmpty() ? QStringLiteral( "CONTINUOUS" ) : lineStyleName );
  writeGroup( color );
  writeGroup( 100, QStringLiteral( "AcDbPolyline" ) );
  writeGroup( 90, n );
  writeGroup( 70, closed ? 1 : 0 );
  writeGroup( 43, width > 0 ? width : 0.0 );
  for ( int i = 0; i < n; ++i )
    writeGroup( 10, line.at( i ), 0.0, true );
}

void OrvDxfExport::writePolygon( const OrvPolygon &polygon, const QString &layer, const QString &hatchPattern, const QColor &color )
{
  if ( polygon.isEmpty() )
    return;
  const bool solid = hatchPattern.isEmpty() || hatchPattern == QLatin1String( "SOLID" );
  startEntity( QStringLiteral( "HATCH" ), layer );
  writeGroup( color );
  writeGroup( 100, QStringLiteral( "AcDbHatch" ) );
  writeGroup( 10, OrvPoint( 0, 0 ) );
  // The normal of the hatch, written as 0, 0, 1, is the z axis.
  writeGroup( 210, OrvPoint( 0, 0 ), 1.0 );
  writeGroup( 2, solid ? QStringLiteral( "SOLID" ) : hatchPattern );
  writeGroup( 70, solid ? 1 : 0 );
  writeGroup( 71, 0 );
  // The number of rings has to agree with the loop below, and group 93 with the points of each
  // ring, because a reader counts by them. A closing point is left out, since group 73 marks the
  // boundary as closed.
  writeGroup( 91, polygon.size() );
  for ( const QVector<OrvPoint> &ring : polygon )
  {
    int n = ring.size();
    if ( n > 1 && ring.first() == ring.last() )
      --n;
    writeGroup( 92, 2 ); // a polyline boundary
    writeGroup( 72, 0 );
    writeGroup( 73, 1 );
    writeGroup( 93, n );
    for ( int i = 0; i < n; ++i )
      writeGroup( 10, ring.at( i ), 0.0, true );
    writeGroup( 97, 0 );
  }
  writeGroup( 75, 0 );
  writeGroup( 76, 1 );
  writeGroup( 98, 0 );
}

void OrvDxfExport::writeLine( const OrvPoint &pt1, const OrvPoint &pt2, const QString &layer, const QString &lineStyleName, const QColor &color, double width )
{
  writePolyline( OrvPolyline() << pt1 << pt2, layer, lineStyleName, color, width );
}

void OrvDxfExport::writeLine( const OrvPointV2 &pt1, const OrvPointV2 &pt2, const QString &layer, const QString &lineStyleName, const QColor &color, double width )
{
  writeLine( OrvPoint( pt1.x(), pt1.y() ), OrvPoint( pt2.x(), pt2.y() ), layer, lineStyleName, color, width );
}

void OrvDxfExport::writePoint( const QString &layer, const QColor &color, const OrvPoint &pt )
{
  startEntity( QStringLiteral( "POINT" ), layer );
  writeGroup( color );
  writeGroup( 100, QStringLiteral( "AcDbPoint" ) );
  writeGroup( 10, pt, 0.0, true );
}

void OrvDxfExport::writePoint( const QString &layer, const QColor &color, const OrvPointV2 &pt )
{
  startEntity( QStringLiteral( "POINT" ), layer );
  writeGroup( color );
  writeGroup( 100, QStringLiteral( "AcDbPoint" ) );
  // The height is written for a point that has one, unless 2D output is forced.
  writeGroup( 10, OrvPoint( pt.x(), pt.y() ), pt.z(), mForce2d || !pt.is3D() );
}

void OrvDxfExport::writeFilledCircle( const QString &layer, const QColor &color, const OrvPoint &pt, double radius )
{
  // A solid hatch bounded by the circle (72 sides).
  QVector<OrvPoint> ring;
  // Steps of 5 degrees; 72 is included to come back to the starting angle.
  for ( int i = 0; i <= 72; ++i )
  {
    const double a = 2 * M_PI * i / 72;
    ring << OrvPoint( pt.x() + radius * std::cos( a ), pt.y() + radius * std::sin( a ) );
  }
  writePolygon( OrvPolygon() << ring, layer, QStringLiteral( "SOLID" ), color );
}

void OrvDxfExport::writeFilledCircle( const QString &layer, const QColor &color, const OrvPointV2 &pt, double radius )
{
  writeFilledCircle( layer, color, OrvPoint( pt.x(), pt.y() ), radius );
}

void OrvDxfExport::writeCircle( const QString &layer, const QColor &color, const OrvPoint &pt, double radius, const QString &lineStyleName, double width )
{
  startEntity( QStringLiteral( "CIRCLE" ), layer );
  writeGroup( 6, lineStyleName.isEmpty() ? QStringLiteral( "CONTINUOUS" ) : lineStyleName );
  writeGroup( color );
  if ( width > 0 )
    writeGroup( 370, static_cast<int>( std::lround( width * 100 ) ) );
  writeGroup( 100, QStringLiteral( "AcDbCircle" ) );
  writeGroup( 10, pt );
  writeGroup( 40, radius );
}

void OrvDxfExport::writeCircle( const QString &layer, const QColor &color, const OrvPointV2 &pt, double radius, const QString &lineStyleName, double width )
{
  writeCircle( layer, color, OrvPoint( pt.x(), pt.y() ), radius, lineStyleName, width );
}

void OrvDxfExport::writeText( const QString &layer, const QString &text, const OrvPoint &pt, double size, double angle, const QColor &color )
{
  startEntity( QStringLiteral( "TEXT" ), layer );
  writeGroup( color );
  writeGroup( 100, QStringLiteral( "AcDbText" ) );
  writeGroup( 10, pt );
  writeGroup( 40, size );
  // Line breaks in the text turn into spaces here; writeMText keeps them.
  writeGroup( 1, text );
  writeGroup( 50, angle );
  writeGroup( 7, QStringLiteral( "STANDARD" ) );
  writeGroup( 100, QStringLiteral( "AcDbText" ) );
}

void OrvDxfExport::writeText( const QString &layer, const QString &text, const OrvPointV2 &pt, double size, double angle, const QColor &color )
{
  writeText( layer, text, OrvPoint( pt.x(), pt.y() ), size, angle, color );
}

void OrvDxfExport::writeMText( const QString &layer, const QString &text, const OrvPoint &pt, double width, double angle, const QColor &color )
{
  startEntity( QStringLiteral( "MTEXT" ), layer );
  writeGroup( color );
  writeGroup( 100, QStringLiteral( "AcDbMText" ) );
  writeGroup( 10, pt );
  writeGroup( 40, width > 0 ? width : 1.0 );
  writeGroup( 41, width );
  writeGroup( 71, 7 ); // attached at the bottom left
  writeGroup( 72, 5 ); // by style
  // Text longer than 250 characters goes in pieces of 250 under code 3 first.
  QString rest = text;
  // DXF writes a line break in such text as \P. It has to be replaced before the text is written,
  // as writeString would turn it into a space. 600 characters go out as 250 and 250 under code 3
  // and 100 under code 1; exactly 250 need no code 3.
  rest.replace( QLatin1Char( '\n' ), QStringLiteral( "\\P" ) );
  while ( rest.size() > 250 )
  {
    writeGroup( 3, rest.left( 250 ) );
    rest = rest.mid( 250 );
  }
  writeGroup( 1, rest );
  writeGroup( 50, angle );
  writeGroup( 7, QStringLiteral( "STANDARD" ) );
}

void OrvDxfExport::writeMText( const QString &layer, const QString &text, const OrvPointV2 &pt, double width, double angle, const QColor &color )
{
  writeMText( layer, text, OrvPoint( pt.x(), pt.y() ), width, angle, color );
}

void OrvDxfExport::writeSolid( const QString &layer, const QColor &color, const OrvPoint &pt1, const OrvPoint &pt2, const OrvPoint &pt3, const OrvPoint &pt4 )
{
  startEntity( QStringLiteral( "SOLID" ), layer );
  writeGroup( color );
  writeGroup( 100, QStringLiteral( "AcDbTrace" ) );
  writeGroup( 10, pt1 );
  writeGroup( 11, pt2 );
  writeGroup( 12, pt3 );
  writeGroup( 13, pt4 );
}

// The drawing

QString OrvDxfExport::lineStyleName( Qt::PenStyle style )
{
  // The names have to be those of the line type table in writeTables. A solid line, no pen and a
  // custom pattern all give CONTINUOUS; writeFeature drops the outline for no pen.
  switch ( style )
  {
    case Qt::DashLine: return QStringLiteral( "DASH" );
    case Qt::DotLine: return QStringLiteral( "DOT" );
    case Qt::DashDotLine: return QStringLiteral( "DASHDOT" );
    case Qt::DashDotDotLine: return QStringLiteral( "DASHDOTDOT" );
    default: return QStringLiteral( "CONTINUOUS" );
  }
}

void OrvDxfExport::writeHeader( const QString &codepage )
{
  writeGroup( 999, QStringLiteral( "DXF created by Orvo" ) );
  writeGroup( 0, QStringLiteral( "SECTION" ) );
  writeGroup( 2, QStringLiteral( "HEADER" ) );
  writeGroup( 9, QStringLiteral( "$ACADVER" ) );
  writeGroup( 1, QStringLiteral( "AC1015" ) );
  writeGroup( 9, QStringLiteral( "$DWGCODEPAGE" ) );
  writeGroup( 3, codepage );
  OrvRectangle ext = mExtent;
  // With no extent set, both corners are written as zero.
  if ( ext.isEmpty() )
    ext = OrvRectangle( 0, 0, 0, 0 );
  writeGroup( 9, QStringLiteral( "$EXTMIN" ) );
  writeGroup( 10, OrvPoint( ext.xMinimum(), ext.yMinimum() ) );
  writeGroup( 9, QStringLiteral( "$EXTMAX" ) );
  writeGroup( 10, OrvPoint( ext.xMaximum(), ext.yMaximum() ) );
  writeGroup( 9, QStringLiteral( "$INSUNITS" ) );
  // DXF codes the insertion unit as 2 for feet and 6 for metres; other units go out as 0,
  // unitless.
  writeGroup( 70, mMapUnits == Orvo::Feet ? 2 : mMapUnits == Orvo::Meters ? 6 : 0 );
  writeGroup( 9, QStringLiteral( "$HANDSEED" ) );
  writeGroup( 5, QStringLiteral( "FFFFF" ) );
  writeGroup( 0, QStringLiteral( "ENDSEC" ) );
}

// Has to run after writeEntities: the custom line types and the layer names are collected there,
// and a name used by an entity but missing here would have no definition.
void OrvDxfExport::writeTables()
{
  writeGroup( 0, QStringLiteral( "SECTION" ) );
  writeGroup( 2, QStringLiteral( "TABLES" ) );

  // Line types: continuous and the pen styles, in drawing units.
  // Then the custom dash patterns the entities use.
  const QList<QPair<QString, QVector<double>>> ltypes = QList<QPair<QString, QVector<double>>> {
    { QStringLiteral( "CONTINUOUS" ), {} },
    { QStringLiteral( "DASH" ), { 4, -2 } },
    { QStringLiteral( "DOT" ), { 0.5, -2 } },
    { QStringLiteral( "DASHDOT" ), { 4, -2, 0.5, -2 } },
    { QStringLiteral( "DASHDOTDOT" ), { 4, -2, 0.5, -2, 0.5, -2 } },
  } + mCustomLineTypes;
  writeGroup( 0, QStringLiteral( "TABLE" ) );
  writeGroup( 2, QStringLiteral( "LTYPE" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbSymbolTable" ) );
  writeGroup( 70, ltypes.size() );
  for ( const auto &lt : ltypes )
  {
    writeGroup( 0, QStringLiteral( "LTYPE" ) );
    writeHandle();
    writeGroup( 100, QStringLiteral( "AcDbSymbolTableRecord" ) );
    writeGroup( 100, QStringLiteral( "AcDbLinetypeTableRecord" ) );
    writeGroup( 2, lt.first );
    writeGroup( 70, 0 );
    writeGroup( 3, QString() );
    writeGroup( 72, 65 );
    writeGroup( 73, lt.second.size() );
    // Dashes are positive and gaps negative, so the pattern length is the sum without signs: 4,
    // -2, 0.5, -2 makes 8.5.
    double total = 0;
    for ( double d : lt.second )
      total += std::fabs( d );
    writeGroup( 40, total );
    for ( double d : lt.second )
    {
      writeGroup( 49, d );
      writeGroup( 74, 0 );
    }
  }
  writeGroup( 0, QStringLiteral( "ENDTAB" ) );

  QStringList names = mLayerNames.values();
  // Layer 0 comes first and once, whether or not an entity lies on it. Sorting makes the order
  // independent of the one in which the set returns its names.
  names.removeAll( QStringLiteral( "0" ) );
  names.sort();
  names.prepend( QStringLiteral( "0" ) );
  writeGroup( 0, QStringLiteral( "TABLE" ) );
  writeGroup( 2, QStringLiteral( "LAYER" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbSymbolTable" ) );
  writeGroup( 70, names.size() );
  for ( const QString &name : std::as_const( names ) )
  {
    writeGroup( 0, QStringLiteral( "LAYER" ) );
    writeHandle();
    writeGroup( 100, QStringLiteral( "AcDbSymbolTableRecord" ) );
    writeGroup( 100, QStringLiteral( "AcDbLayerTableRecord" ) );
    writeGroup( 2, name );
    writeGroup( 70, 64 );
    writeGroup( 62, 7 );
    writeGroup( 6, QStringLiteral( "CONTINUOUS" ) );
  }
  writeGroup( 0, QStringLiteral( "ENDTAB" ) );

  writeGroup( 0, QStringLiteral( "TABLE" ) );
  writeGroup( 2, QStringLiteral( "STYLE" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbSymbolTable" ) );
  writeGroup( 70, 1 );
  writeGroup( 0, QStringLiteral( "STYLE" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbSymbolTableRecord" ) );
  writeGroup( 100, QStringLiteral( "AcDbTextStyleTableRecord" ) );
  writeGroup( 2, QStringLiteral( "STANDARD" ) );
  writeGroup( 70, 0 );
  // A height of 0 leaves the size to the text entities, which write their own.
  writeGroup( 40, 0.0 );
  writeGroup( 41, 1.0 );
  writeGroup( 50, 0.0 );
  writeGroup( 71, 0 );
  writeGroup( 42, 5.0 );
  writeGroup( 3, QStringLiteral( "txt" ) );
  writeGroup( 4, QString() );
  writeGroup( 0, QStringLiteral( "ENDTAB" ) );

  writeGroup( 0, QStringLiteral( "ENDSEC" ) );
}

// Draws one geometry as entities of the given layer. Points are written in the pen colour whatever
// outline says, lines need outline, and polygons take fill and outline independently, with holes
// outlined like the outer ring. A geometry of another type writes nothing.
void OrvDxfExport::writeGeometry( const OrvGeometry &geom, const QString &layer, const QString &lineStyle, const QColor &penColor,
                                  double width, const QColor &brushColor, bool fill, bool outline, double offset )
{
  // Offsets run on screen axes (y down), where "to the right" is reckoned.
  const bool shift = std::isfinite( offset ) && !qFuzzyIsNull( offset );
  // Mirrors y on the way in and out, because the helper reckons sides on axes that point down;
  // without the mirroring the line would shift to the other side.
  auto shifted = [&]( const OrvPolyline &line ) {
    if ( !shift )
      return line;
    QPolygonF points;
    points.reserve( line.size() );
    for ( const OrvPoint &p : line )
      points << QPointF( p.x(), -p.y() );
    OrvPolyline out;
    for ( const QPointF &p : OrvLineFillHelpers::offsetLine( points, offset ) )
      out << OrvPoint( p.x(), -p.y() );
    return out;
  };
  switch ( geom.type() )
  {
    case Orvo::Point:
      if ( geom.isMultipart() )
      {
        for ( const OrvPoint &p : geom.asMultiPoint() )
          writePoint( layer, penColor, p );
      }
      else
      {
        writePoint( layer, penColor, geom.asPoint() );
      }
      break;
    case Orvo::Line:
      if ( !outline )
        break;
      if ( geom.isMultipart() )
      {
        for ( const OrvPolyline &l : geom.asMultiPolyline() )
          writePolyline( shifted( l ), layer, lineStyle, penColor, width );
      }
      else
      {
        writePolyline( shifted( geom.asPolyline() ), layer, lineStyle, penColor, width );
      }
      break;
    case Orvo::Polygon:
    {
      const OrvMultiPolygon parts = geom.isMultipart() ? geom.asMultiPolygon() : OrvMultiPolygon() << geom.asPolygon();
      for ( const OrvPolygon &poly : parts )
      {
        // The fill goes before the outline, so that the outline lies on top in viewers that draw
        // in file order. The offset moves the outline and leaves the fill in place.
        if ( fill )
          writePolygon( poly, layer, QStringLiteral( "SOLID" ), brushColor );
        if ( outline )
          for ( const QVector<OrvPoint> &ring : poly )
            writePolyline( shifted( ring ), layer, lineStyle, penColor, width );
      }
      break;
    }
    default:
      break;
  }
}

void OrvDxfExport::writeFeature( OrvVectorLayer *vl, OrvFeature &f, const QString &layer, OrvSymbolV2RenderContext *ctx,
                                 const QList<OrvSymbolLayerV2 *> &symbolLayers, double mmToMapUnits )
{
  if ( !f.constGeometry() )
    return;
  const OrvGeometry geom = *f.constGeometry();
  // Without symbology a feature is drawn with a thin black line, polygons also with a grey fill.
  if ( symbolLayers.isEmpty() || !ctx )
  {
    writeGeometry( geom, layer, QStringLiteral( "CONTINUOUS" ), QColor( 0, 0, 0 ), -1, QColor( 128, 128, 128 ), geom.type() == Orvo::Polygon );
    return;
  }
  ctx->setFeature( &f );
  // Feature symbology takes the first symbol layer alone; otherwise each symbol layer can add its
  // own entities for the same geometry.
  const QList<OrvSymbolLayerV2 *> layers = mSymbologyExport == FeatureSymbology ? symbolLayers.mid( 0, 1 ) : symbolLayers;
  for ( OrvSymbolLayerV2 *sl : layers )
  {
    // A layer that writes its own entities does; the others give colours and widths.
    if ( mSymbologyExport == SymbolLayerSymbology && sl->writeDxf( *this, mmToMapUnits, layer, *ctx ) )
      continue;
    const QColor penColor = sl->dxfColor( *ctx );
    // The layer's outline width in drawing units (none: a thin line).
    double width = sl->dxfWidth( *this, *ctx );
    if ( !std::isfinite( width ) || width <= 0 )
      width = -1;
    const Qt::BrushStyle brush = sl->dxfBrushStyle();
    // What is drawn with no pen has no outline in the drawing either.
    writeGeometry( geom, layer, lineStyleFor( sl ), penColor, width, sl->dxfBrushColor( *ctx ),
                   geom.type() == Orvo::Polygon && brush != Qt::NoBrush, sl->dxfPenStyle() != Qt::NoPen, sl->dxfOffset( *this, *ctx ) );
  }
  // The context outlives this call, so it is not left pointing at the feature.
  ctx->setFeature( nullptr );
  Q_UNUSED( vl )
}

QString OrvDxfExport::customLineType( const QVector<double> &pattern )
{
  // Patterns equal within a tiny tolerance share one table entry, so many features with the same
  // dashes do not fill the table.
  for ( const auto &lt : std::as_const( mCustomLineTypes ) )
  {
    if ( lt.second.size() != pattern.size() )
      continue;
    bool same = true;
    for ( int i = 0; same && i < pattern.size(); ++i )
      same = std::fabs( lt.second.at( i ) - pattern.at( i ) ) <= 1e-9 * std::max( 1.0, std::fabs( pattern.at( i ) ) );
    if ( same )
      return lt.first;
  }
  const QString name = QStringLiteral( "CUSTOM_DASH_%1" ).arg( mCustomLineTypes.size() + 1 );
  mCustomLineTypes << qMakePair( name, pattern );
  return name;
}

QString OrvDxfExport::lineStyleFor( const OrvSymbolLayerV2 *symbolLayer )
{
  const Qt::PenStyle style = symbolLayer->dxfPenStyle();
  OrvSymbolV2::OutputUnit unit = OrvSymbolV2::MM;
  const QVector<qreal> dashes = symbolLayer->dxfCustomDashPattern( unit );
  if ( dashes.isEmpty() || style == Qt::NoPen )
    return lineStyleName( style );

  OrvMapUnitScale scale;
  if ( const OrvSimpleLineSymbolLayerV2 *simpleLine = dynamic_cast<const OrvSimpleLineSymbolLayerV2 *>( symbolLayer ) )
    scale = simpleLine->customDashPatternMapUnitScale();
  // As drawn: dashes and gaps in turn, lengths below zero drawn as none, an
  // odd pattern ending on a gap as long as its last dash.
  QVector<double> lengths;
  bool any = false;
  for ( qreal d : dashes )
  {
    const double length = std::max( 0.0, toDrawingUnits( std::isfinite( d ) ? d : 0.0, unit, scale ) );
    any = any || length > 0;
    lengths << length;
  }
  // A pattern with no length at all cannot be repeated along a line, so the named style is used.
  if ( !any )
    return lineStyleName( style );
  // With lengths 3, 1, 2 a gap of 2 is added, giving the pattern 3, -1, 2, -2.
  if ( lengths.size() % 2 )
    lengths << lengths.last();
  QVector<double> pattern;
  for ( int i = 0; i < lengths.size(); ++i )
    pattern << ( i % 2 ? -lengths.at( i ) : lengths.at( i ) );
  return customLineType( pattern );
}

bool OrvDxfExport::writeEntities()
{
  // The empty block section comes ahead of the entities to keep the DXF section order, as
  // writeToFile puts this text right behind the tables.
  writeGroup( 0, QStringLiteral( "SECTION" ) );
  writeGroup( 2, QStringLiteral( "BLOCKS" ) );
  writeGroup( 0, QStringLiteral( "ENDSEC" ) );
  writeGroup( 0, QStringLiteral( "SECTION" ) );
  writeGroup( 2, QStringLiteral( "ENTITIES" ) );

  OrvRenderContext renderContext = OrvRenderContext::fromMapSettings( mMapSettings );
  renderContext.setRendererScale( mSymbologyScaleDenominator );
  const double mmToMapUnits = mapUnitScaleFactor( mSymbologyScaleDenominator, OrvSymbolV2Unit::MM, mMapUnits, mapUnitsPerPixel() );

  OrvCoordinateReferenceSystem destCrs;
  // An id set here wins over the map settings. If neither applies, destCrs stays invalid and the
  // layers are written in their own coordinates.
  if ( mDestinationCrs )
    destCrs.createFromSrsId( mDestinationCrs );
  else if ( mMapSettings.hasCrsTransformEnabled() )
    destCrs = mMapSettings.destinationCrs();

  for ( const DxfLayer &dl : std::as_const( mLayers ) )
  {
    OrvVectorLayer *vl = dl.layer();
    if ( !vl || !vl->isValid() )
      continue;
    std::unique_ptr<OrvCoordinateTransform> ct;
    if ( destCrs.isValid() && vl->crs().isValid() && !( destCrs == vl->crs() ) )
      ct.reset( new OrvCoordinateTransform( vl->crs(), destCrs ) );

    // Without symbology there is no renderer, so no symbol and no context, and writeFeature uses
    // its defaults. A started renderer has to be stopped before the function leaves, also after a
    // read error.
    OrvFeatureRendererV2 *renderer = mSymbologyExport == NoSymbology ? nullptr : vl->rendererV2();
    if ( renderer )
      renderer->startRender( renderContext, vl->fields() );

    OrvFeatureRequest request;
    // The extent is in drawing coordinates, so it can filter the source only when no
    // transformation follows. With one, the test comes after the transformation below.
    if ( !mExtent.isEmpty() && !ct )
      request.setFilterRect( mExtent );
    OrvFeatureIterator it = vl->getFeatures( request );
    OrvFeature f;
    while ( it.nextFeature( f ) )
    {
      if ( !f.constGeometry() || f.constGeometry()->isEmpty() )
        continue;
      OrvGeometry geom = *f.constGeometry();
      // transform returns 0 on success; a feature that cannot be transformed is left out of the
      // drawing.
      if ( ct && geom.transform( *ct ) != 0 )
        continue;
      if ( !mExtent.isEmpty() && ct && !geom.intersects( mExtent ) )
        continue;
      f.setGeometry( geom );
      const QString name = layerName( vl->id(), f );
      registerDxfLayer( vl->id(), f.id(), name );

      QList<OrvSymbolLayerV2 *> symbolLayers;
      OrvSymbolV2 *symbol = renderer ? renderer->symbolForFeature( f, renderContext ) : nullptr;
      if ( symbol )
      {
        for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
          symbolLayers << symbol->symbolLayer( i );
        // The context takes the address of fields, so this copy has to live as long as ctx.
        const OrvFields fields = vl->fields();
        OrvSymbolV2RenderContext ctx( renderContext, symbol->outputUnit(), symbol->alpha(), false, 0, nullptr, &fields );
        writeFeature( vl, f, name, &ctx, symbolLayers, mmToMapUnits );
      }
      else
      {
        writeFeature( vl, f, name, nullptr, symbolLayers, mmToMapUnits );
      }
    }
    if ( renderer )
      renderer->stopRender( renderContext );
    // Features read before the error are already in mText, but writeToFile does not write them
    // when this returns false.
    if ( !it.readError().isEmpty() )
    {
      // A drawing of part of the layer would pass for all of it.
      OrvMessageLog::logMessage( QObject::tr( "DXF export: reading the features of %1 failed: %2" ).arg( vl->name(), it.readError() ),
                                 QStringLiteral( "DXF" ) );
      return false;
    }
  }
  writeGroup( 0, QStringLiteral( "ENDSEC" ) );
  return true;
}

void OrvDxfExport::writeEndFile()
{
  writeGroup( 0, QStringLiteral( "SECTION" ) );
  writeGroup( 2, QStringLiteral( "OBJECTS" ) );
  writeGroup( 0, QStringLiteral( "DICTIONARY" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbDictionary" ) );
  writeGroup( 0, QStringLiteral( "ENDSEC" ) );
  // EOF closes the file, so nothing may be appended after this text.
  writeGroup( 0, QStringLiteral( "EOF" ) );
}

// Returns 0 on success and 1 for any failure; an empty encoding means UTF-8. The whole drawing is
// built in memory first, so a layer that cannot be read or a text that cannot be encoded leaves
// the target untouched.
int OrvDxfExport::writeToFile( QIODevice *d, const QString &encoding )
{
  if ( !d )
    return 1;
  QTextCodec *codec = QTextCodec::codecForName( ( encoding.isEmpty() ? QStringLiteral( "UTF-8" ) : encoding ).toLatin1() );
  if ( !codec )
    return 1;
  QString codepage = dxfEncoding( QString::fromLatin1( codec->name() ) );
  if ( codepage.isEmpty() )
    codepage = QStringLiteral( "ANSI_1252" );

  // Entities first: they name the layers the tables list.
  mText.clear();
  // Resets what an earlier run left, so the same object can write more than once; leftover names
  // and patterns would show up in the next tables.
  mNextHandle = 0x20;
  mLayerNames.clear();
  mDxfLayerOfFeature.clear();
  mCustomLineTypes.clear();
  if ( !writeEntities() )
    return 1;
  const QString entities = mText;
  // The buffer is emptied after each part, and the parts are put in file order below. The handle
  // counter runs on through all of them.
  mText.clear();
  writeHeader( codepage );
  writeTables();
  const QString head = mText;
  mText.clear();
  writeEndFile();
  const QString tail = mText;
  mText.clear();
  const QString text = head + entities + tail;
  // IgnoreHeader: no byte order mark before the drawing.
  QTextCodec::ConverterState state( QTextCodec::IgnoreHeader );
  const QByteArray bytes = codec->fromUnicode( text.constData(), text.size(), &state );
  if ( state.invalidChars > 0 )
  {
    // The codec would write '?' for what it cannot hold: nothing is written.
    const QStringList lines = text.split( QLatin1Char( '\n' ) );
    const auto refused = std::find_if( lines.cbegin(), lines.cend(), [codec]( const QString &line ) { return !codec->canEncode( line ); } );
    OrvMessageLog::logMessage( QObject::tr( "DXF export: the text '%1' cannot be written in %2" )
                               .arg( refused == lines.cend() ? QString() : refused->trimmed(), QString::fromLatin1( codec->name() ) ),
                               QStringLiteral( "DXF" ) );
    return 1;
  }

  QFile *file = qobject_cast<QFile *>( d );
  // Applies to a closed file with a name; an open file and other devices take the direct route
  // below, which writes straight into the target.
  if ( file && !file->isOpen() && !file->fileName().isEmpty() )
  {
    // Written whole under a temporary name, then renamed over the target.
    OrvFileWriter out( file->fileName() );
    if ( !out.open() )
      return 1;
    if ( !out.write( bytes ) || !out.commit() )
      return 1;
    return 0;
  }
  // A device that is already open is written from where it stands; in either case it is still open
  // on return.
  if ( !d->isOpen() && !d->open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    return 1;
  if ( !d->isWritable() )
    return 1;
  if ( d->write( bytes ) != bytes.size() )
    return 1;
  return 0;
}
