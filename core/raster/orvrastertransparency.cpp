/*
 * Keeps two independent rule lists, one for single values and one for colour triples, and turns
 * them into alpha values. A lookup walks its list from the end and stops at the first match, so a
 * later rule overrides an earlier one and the order of the entries matters. Writing and reading
 * XML both keep that order.
 */
#include "raster/orvrastertransparency.h"
#include "raster/orvrastervalues_p.h"

#include <algorithm>
#include <cmath>

#include <QDomDocument>
#include <QDomElement>
#include <QtGlobal>

namespace
{
  // The percentage scales the given alpha and does not replace it: 25 percent on an alpha of 200
  // gives 200 * 0.75 = 150. Both inputs are clamped first, which keeps the result within 0 to 255.
  int reduced( int globalTransparency, double percentTransparent )
  {
    const double opacity = 1.0 - qBound( 0.0, percentTransparent, 100.0 ) / 100.0;
    return static_cast<int>( std::lround( qBound( 0, globalTransparency, 255 ) * opacity ) );
  }

  // Clears ok when the attribute is missing or not a number, and never sets it back to true.
  // Several reads can therefore share one flag that is tested once at the end.
  double attr( const QDomElement &e, const char *name, bool &ok )
  {
    bool one = false;
    const double v = e.attribute( QLatin1String( name ) ).toDouble( &one );
    ok = ok && one;
    return v;
  }
}

void OrvRasterTransparency::initializeTransparentPixelList( double value )
{
  // Only this list is reset; the triple rules stay in force.
  mTransparentSingleValuePixelList.clear();
  TransparentSingleValuePixel p;
  // A rule for one value is a range whose two ends are equal.
  p.min = value;
  p.max = value;
  p.percentTransparent = 100;
  mTransparentSingleValuePixelList << p;
}

void OrvRasterTransparency::initializeTransparentPixelList( double red, double green, double blue )
{
  mTransparentThreeValuePixelList.clear();
  TransparentThreeValuePixel p;
  p.red = red;
  p.green = green;
  p.blue = blue;
  p.percentTransparent = 100;
  mTransparentThreeValuePixelList << p;
}

int OrvRasterTransparency::alphaValue( double value, int globalTransparency ) const
{
  // A NaN fails every comparison and could match no rule, so the list need not be walked.
  if ( std::isnan( value ) )
    return globalTransparency;
  for ( int i = mTransparentSingleValuePixelList.size() - 1; i >= 0; --i )
  {
    const TransparentSingleValuePixel &p = mTransparentSingleValuePixelList.at( i );
    // The bounds of a rule may come in either order: 20 to 10 covers the same values as 10 to 20.
    const double lo = std::min( p.min, p.max );
    const double hi = std::max( p.min, p.max );
    // The tolerance catches values that rounding has moved just past a bound. At an upper bound of
    // 1000 the slack is about 1e-6, so 1000.0000005 still matches and 1000.00001 does not.
    if ( ( value >= lo || OrvRasterValues::nearlyEqual( value, lo ) ) && ( value <= hi || OrvRasterValues::nearlyEqual( value, hi ) ) )
      return reduced( globalTransparency, p.percentTransparent );
  }
  // Without a match the argument is returned as given; the clamp in reduced() applies to matched
  // values only.
  return globalTransparency;
}

int OrvRasterTransparency::alphaValue( double red, double green, double blue, int globalTransparency ) const
{
  for ( int i = mTransparentThreeValuePixelList.size() - 1; i >= 0; --i )
  {
    const TransparentThreeValuePixel &p = mTransparentThreeValuePixelList.at( i );
    // All three channels must match the same rule. A NaN channel is nearly equal to nothing, so
    // such a triple falls through to the unreduced alpha.
    if ( OrvRasterValues::nearlyEqual( p.red, red ) && OrvRasterValues::nearlyEqual( p.green, green ) && OrvRasterValues::nearlyEqual( p.blue, blue ) )
      return reduced( globalTransparency, p.percentTransparent );
  }
  return globalTransparency;
}

bool OrvRasterTransparency::isEmpty() const
{
  return mTransparentSingleValuePixelList.isEmpty() && mTransparentThreeValuePixelList.isEmpty();
}

void OrvRasterTransparency::writeXML( QDomDocument &doc, QDomElement &parent ) const
{
  QDomElement transparencyElem = doc.createElement( QStringLiteral( "rasterTransparency" ) );
  QDomElement singleElem = doc.createElement( QStringLiteral( "singleValuePixelList" ) );
  for ( const TransparentSingleValuePixel &p : mTransparentSingleValuePixelList )
  {
    QDomElement e = doc.createElement( QStringLiteral( "pixelListEntry" ) );
    // Written with 17 digits, the bounds are read back exactly and go on matching the same cells.
    e.setAttribute( QStringLiteral( "min" ), QString::number( p.min, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "max" ), QString::number( p.max, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "percentTransparent" ), QString::number( p.percentTransparent, 'g', 17 ) );
    singleElem.appendChild( e );
  }
  transparencyElem.appendChild( singleElem );
  QDomElement threeElem = doc.createElement( QStringLiteral( "threeValuePixelList" ) );
  for ( const TransparentThreeValuePixel &p : mTransparentThreeValuePixelList )
  {
    QDomElement e = doc.createElement( QStringLiteral( "pixelListEntry" ) );
    e.setAttribute( QStringLiteral( "red" ), QString::number( p.red, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "green" ), QString::number( p.green, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "blue" ), QString::number( p.blue, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "percentTransparent" ), QString::number( p.percentTransparent, 'g', 17 ) );
    threeElem.appendChild( e );
  }
  transparencyElem.appendChild( threeElem );
  parent.appendChild( transparencyElem );
}

void OrvRasterTransparency::readXML( const QDomElement &elem )
{
  QDomElement transparencyElem = elem;
  if ( transparencyElem.tagName() != QLatin1String( "rasterTransparency" ) )
    transparencyElem = elem.firstChildElement( QStringLiteral( "rasterTransparency" ) );
  if ( transparencyElem.isNull() )
    return;

  // Clearing waits until the element is known to exist: a failed lookup keeps the present rules,
  // while an element without entries removes them.
  mTransparentSingleValuePixelList.clear();
  mTransparentThreeValuePixelList.clear();
  // If this list is absent the element is null, its first child is null too, and the loop does not
  // run.
  const QDomElement singleElem = transparencyElem.firstChildElement( QStringLiteral( "singleValuePixelList" ) );
  for ( QDomElement e = singleElem.firstChildElement( QStringLiteral( "pixelListEntry" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "pixelListEntry" ) ) )
  {
    // The flag has to start as true for each entry, since attr() can only lower it; one bad entry
    // then does not affect the next.
    bool ok = true;
    TransparentSingleValuePixel p;
    p.min = attr( e, "min", ok );
    p.max = attr( e, "max", ok );
    p.percentTransparent = attr( e, "percentTransparent", ok );
    if ( ok )
      mTransparentSingleValuePixelList << p;
  }
  const QDomElement threeElem = transparencyElem.firstChildElement( QStringLiteral( "threeValuePixelList" ) );
  for ( QDomElement e = threeElem.firstChildElement( QStringLiteral( "pixelListEntry" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "pixelListEntry" ) ) )
  {
    bool ok = true;
    TransparentThreeValuePixel p;
    p.red = attr( e, "red", ok );
    p.green = attr( e, "green", ok );
    p.blue = attr( e, "blue", ok );
    p.percentTransparent = attr( e, "percentTransparent", ok );
    // A failed read yields 0, so without this test an entry lacking its red value would become a
    // rule for another colour.
    if ( ok )
      mTransparentThreeValuePixelList << p;
  }
}
