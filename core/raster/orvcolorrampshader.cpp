/*
 * Turns a raster value into a colour by looking it up among items that pair a value with a colour.
 * setColorRampItemList() keeps the items in the given order and has sortItems() build
 * mSortedIndex, their positions in ascending value order, with the lowest and highest values.
 * shade() and itemFor() work through that index, so it must be rebuilt whenever the items change.
 * The legend and the XML follow the list's own order instead.
 */
#include "raster/orvcolorrampshader.h"
#include "raster/orvrastervalues_p.h"

#include <algorithm>
#include <cmath>

#include <QDomDocument>
#include <QDomElement>

namespace
{
  int mix( int a, int b, double t )
  {
    // Rounds to the nearest integer: mix( 10, 20, 0.25 ) is 12.5 and gives 13.
    return static_cast<int>( std::lround( a + t * ( b - a ) ) );
  }
}

OrvColorRampShader::OrvColorRampShader( double minimumValue, double maximumValue )
  : OrvRasterShaderFunction( minimumValue, maximumValue )
  , mLowestValue( std::nan( "" ) )
  , mHighestValue( std::nan( "" ) )
{
}

void OrvColorRampShader::setColorRampItemList( const QList<ColorRampItem> &items )
{
  mColorRampItemList = items.toVector();
  sortItems();
}

void OrvColorRampShader::sortItems()
{
  mSortedIndex.clear();
  for ( int i = 0; i < mColorRampItemList.size(); ++i )
  {
    // NaN would break the ordering that the sort and the binary search need, so such items stay in
    // the list but out of the index.
    if ( !std::isnan( mColorRampItemList.at( i ).value ) )
      mSortedIndex << i;
  }
  const QVector<ColorRampItem> &items = mColorRampItemList;
  // A stable sort keeps items of equal value in list order, so the search finds the first of them.
  std::stable_sort( mSortedIndex.begin(), mSortedIndex.end(), [&items]( int a, int b ) { return items.at( a ).value < items.at( b ).value; } );
  // Tells whether the list was already in value order: values 1, 3, 2 give the index 0, 2, 1,
  // hence false.
  mItemsSorted = std::is_sorted( mSortedIndex.constBegin(), mSortedIndex.constEnd() );
  if ( mSortedIndex.isEmpty() )
  {
    mLowestValue = mHighestValue = std::nan( "" );
  }
  else
  {
    mLowestValue = items.at( mSortedIndex.first() ).value;
    mHighestValue = items.at( mSortedIndex.last() ).value;
  }
}

QString OrvColorRampShader::colorRampTypeAsQString() const
{
  switch ( mColorRampType )
  {
    case DISCRETE:
      return QStringLiteral( "DISCRETE" );
    case EXACT:
      return QStringLiteral( "EXACT" );
    case INTERPOLATED:
      break;
  }
  return QStringLiteral( "INTERPOLATED" );
}

void OrvColorRampShader::setColorRampType( ColorRamp_TYPE type )
{
  if ( type == DISCRETE || type == EXACT )
    mColorRampType = type;
  else
    mColorRampType = INTERPOLATED;
}

void OrvColorRampShader::setColorRampType( const QString &type )
{
  const QString t = type.trimmed().toUpper();
  if ( t == QLatin1String( "DISCRETE" ) )
    mColorRampType = DISCRETE;
  else if ( t == QLatin1String( "EXACT" ) )
    mColorRampType = EXACT;
  else
    mColorRampType = INTERPOLATED;
}

int OrvColorRampShader::itemFor( double value ) const
{
  // First item (in value order) whose value is at least the given value.
  const QVector<ColorRampItem> &items = mColorRampItemList;
  // The tolerance keeps rounding noise from pushing a value past its item. With items 10, 20 and
  // 30, both 15 and 20 find item 20, while 31 finds none and gives -1.
  auto it = std::lower_bound( mSortedIndex.constBegin(), mSortedIndex.constEnd(), value,
                              [&items]( int i, double v ) { return items.at( i ).value < v && !OrvRasterValues::nearlyEqual( items.at( i ).value, v ); } );
  if ( it == mSortedIndex.constEnd() )
    return -1;
  return *it;
}

bool OrvColorRampShader::shade( double value, int *red, int *green, int *blue, int *alpha )
{
  *red = *green = *blue = *alpha = 0;
  if ( std::isnan( value ) || mSortedIndex.isEmpty() )
    return false;

  auto give = [&]( const QColor &c ) {
    *red = c.red();
    *green = c.green();
    *blue = c.blue();
    *alpha = c.alpha();
    return true;
  };

  const bool below = value < mLowestValue && !OrvRasterValues::nearlyEqual( value, mLowestValue );
  const bool above = value > mHighestValue && !OrvRasterValues::nearlyEqual( value, mHighestValue );

  switch ( mColorRampType )
  {
    case EXACT:
    {
      const int i = itemFor( value );
      // itemFor() also returns the next item upwards, so 15 between items 10 and 20 finds 20 and
      // has to be refused here.
      if ( i < 0 || !OrvRasterValues::nearlyEqual( mColorRampItemList.at( i ).value, value ) )
        return false;
      return give( mColorRampItemList.at( i ).color );
    }

    case DISCRETE:
    {
      // Each item colours the values up to and including its own: with items 10 and 20, 5 takes
      // the colour of 10 and 15 that of 20. Clipping therefore acts only above the highest item.
      // Handling that case first also ensures that itemFor() below finds an item.
      if ( above )
      {
        if ( mClip )
          return false;
        return give( mColorRampItemList.at( mSortedIndex.last() ).color );
      }
      return give( mColorRampItemList.at( itemFor( value ) ).color );
    }

    case INTERPOLATED:
      break;
  }

  // Without clipping, the end colours extend outwards. Past this block the value lies within the
  // items, so itemFor() cannot return -1.
  if ( below || above )
  {
    if ( mClip )
      return false;
    return give( mColorRampItemList.at( below ? mSortedIndex.first() : mSortedIndex.last() ).color );
  }
  const int i = itemFor( value );
  const ColorRampItem &upper = mColorRampItemList.at( i );
  // itemFor() gives a position in the item list; the neighbour below must be found by position in
  // value order.
  const int pos = mSortedIndex.indexOf( i );
  if ( pos == 0 || OrvRasterValues::nearlyEqual( upper.value, value ) )
    return give( upper.color );
  const ColorRampItem &lower = mColorRampItemList.at( mSortedIndex.at( pos - 1 ) );
  const double span = upper.value - lower.value;
  // For items 10 and 20, value 12.5 gives t = 0.25, so red going from 0 to 200 becomes 50.
  const double t = span > 0 ? ( value - lower.value ) / span : 1.0;
  *red = mix( lower.color.red(), upper.color.red(), t );
  *green = mix( lower.color.green(), upper.color.green(), t );
  *blue = mix( lower.color.blue(), upper.color.blue(), t );
  *alpha = mix( lower.color.alpha(), upper.color.alpha(), t );
  return true;
}

bool OrvColorRampShader::shade( double red, double green, double blue, double alpha,
                                int *returnRed, int *returnGreen, int *returnBlue, int *returnAlpha )
{
  return OrvRasterShaderFunction::shade( red, green, blue, alpha, returnRed, returnGreen, returnBlue, returnAlpha );
}

void OrvColorRampShader::legendSymbologyItems( OrvRasterLegendItemList &items ) const
{
  for ( const ColorRampItem &item : mColorRampItemList )
  {
    const QString label = item.label.isEmpty() ? QString::number( item.value, 'g', 12 ) : item.label;
    items << OrvRasterLegendItem( label, item.color );
  }
}

void OrvColorRampShader::writeXML( QDomDocument &doc, QDomElement &parent ) const
{
  QDomElement shaderElem = doc.createElement( QStringLiteral( "colorrampshader" ) );
  shaderElem.setAttribute( QStringLiteral( "colorRampType" ), colorRampTypeAsQString() );
  shaderElem.setAttribute( QStringLiteral( "clip" ), mClip ? 1 : 0 );
  for ( const ColorRampItem &item : mColorRampItemList )
  {
    QDomElement itemElem = doc.createElement( QStringLiteral( "item" ) );
    // Seventeen significant digits let a double be read back unchanged.
    itemElem.setAttribute( QStringLiteral( "value" ), QString::number( item.value, 'g', 17 ) );
    itemElem.setAttribute( QStringLiteral( "color" ), item.color.name() );
    // name() gives the colour without its alpha, so alpha needs an attribute of its own.
    itemElem.setAttribute( QStringLiteral( "alpha" ), item.color.alpha() );
    itemElem.setAttribute( QStringLiteral( "label" ), item.label );
    shaderElem.appendChild( itemElem );
  }
  parent.appendChild( shaderElem );
}

void OrvColorRampShader::readXML( const QDomElement &elem )
{
  setColorRampType( elem.attribute( QStringLiteral( "colorRampType" ), QStringLiteral( "INTERPOLATED" ) ) );
  mClip = elem.attribute( QStringLiteral( "clip" ), QStringLiteral( "0" ) ).toInt() != 0;
  QList<ColorRampItem> items;
  for ( QDomElement itemElem = elem.firstChildElement( QStringLiteral( "item" ) ); !itemElem.isNull();
        itemElem = itemElem.nextSiblingElement( QStringLiteral( "item" ) ) )
  {
    bool ok = false;
    const double value = itemElem.attribute( QStringLiteral( "value" ) ).toDouble( &ok );
    // An item without a readable value is dropped, and the rest are still loaded.
    if ( !ok )
      continue;
    QColor color( itemElem.attribute( QStringLiteral( "color" ), QStringLiteral( "#000000" ) ) );
    bool alphaOk = false;
    const int a = itemElem.attribute( QStringLiteral( "alpha" ), QStringLiteral( "255" ) ).toInt( &alphaOk );
    if ( color.isValid() && alphaOk )
      color.setAlpha( qBound( 0, a, 255 ) );
    items << ColorRampItem( value, color, itemElem.attribute( QStringLiteral( "label" ) ) );
  }
  // Replaces the earlier items, even when none were read, and rebuilds the sorted index.
  setColorRampItemList( items );
}
