/*
 * Implements the default behaviour of symbol layers and the placement logic that marker layers
 * share. Data-defined properties sit in one map of owned pointers: they are prepared when
 * rendering starts, evaluated per feature, and saved to or restored from string maps under
 * prefixed keys. The marker part combines offset, units, map unit scales and anchor into one
 * painter-unit shift, and gives SLD export and preview icons a frame in which subclasses supply
 * the actual shape. Many remaining methods are neutral defaults for layers that lack the feature
 * in question.
 */
#include "symbology/symbollayers/orvsymbollayerv2.h"

#include "symbology/symbols/orvcolorrampcommon.h"
#include "expressions/orvdatadefined.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfeature.h"
#include "rendering/orvpainteffect.h"
#include "rendering/orvpainteffectregistry.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "runtime/orvobjectwatch.h"

#include <QDomDocument>
#include <QPainter>
#include <QtMath>
#include <cmath>

// ---- OrvSymbolLayerV2

OrvSymbolLayerV2::OrvSymbolLayerV2( OrvSymbolV2::SymbolType type, bool locked )
  : mType( type )
  , mLocked( locked )
  , mColor( 0, 0, 0 )
{
}

// Owned pointers are cloned rather than shared, because both destructors delete what they hold.
// Copying the pointers would free the same effect or property twice.
OrvSymbolLayerV2::OrvSymbolLayerV2( const OrvSymbolLayerV2 &other )
  : mType( other.mType )
  , mLocked( other.mLocked )
  , mColor( other.mColor )
  , mRenderingPass( other.mRenderingPass )
  , mPaintEffect( other.mPaintEffect ? other.mPaintEffect->clone() : nullptr )
  , mFields( other.mFields )
{
  // Inserts straight into the map instead of calling the virtual setter, since a virtual call made
  // here would not reach a subclass that is still unconstructed.
  for ( auto it = other.mDataDefinedProperties.constBegin(); it != other.mDataDefinedProperties.constEnd(); ++it )
    mDataDefinedProperties.insert( it.key(), it.value() ? new OrvDataDefined( *it.value() ) : nullptr );
}

OrvSymbolLayerV2 &OrvSymbolLayerV2::operator=( const OrvSymbolLayerV2 &other )
{
  // Self-assignment has to leave early, before the steps below that replace the owned objects.
  if ( this == &other )
    return *this;
  mType = other.mType;
  mLocked = other.mLocked;
  mColor = other.mColor;
  mRenderingPass = other.mRenderingPass;
  mFields = other.mFields;
  // Both helpers run on the source and write into this layer. They drop what it owned before, so
  // nothing from the old state survives or leaks.
  other.copyDataDefinedProperties( this );
  other.copyPaintEffect( this );
  return *this;
}

OrvSymbolLayerV2::~OrvSymbolLayerV2()
{
  OrvObjectWatch::destroyed( this );
  qDeleteAll( mDataDefinedProperties );
  delete mPaintEffect;
}

// The old effect is deleted here, so pointers obtained earlier from paintEffect() dangle after a
// call with a different effect. Passing the effect already held is a no-op; without that check it
// would be deleted and then stored again.
void OrvSymbolLayerV2::setPaintEffect( OrvPaintEffect *effect )
{
  if ( effect == mPaintEffect )
    return;
  delete mPaintEffect;
  mPaintEffect = effect;
}

OrvPaintEffect *OrvSymbolLayerV2::takePaintEffect()
{
  OrvPaintEffect *effect = mPaintEffect;
  // Clearing the member is what transfers ownership: neither the destructor nor a later
  // setPaintEffect() can then delete the effect that the caller now holds.
  mPaintEffect = nullptr;
  return effect;
}

void OrvSymbolLayerV2::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap ) const
{
  element.appendChild( doc.createComment( QStringLiteral( "SymbolLayerV2 %1 not implemented yet" ).arg( layerType() ) ) );
}

QString OrvSymbolLayerV2::ogrFeatureStyle( double, double ) const
{
  return QString();
}

bool OrvSymbolLayerV2::setSubSymbol( OrvSymbolV2 *symbol )
{
  // The caller has handed the symbol over whatever the result, so it must not use or delete it
  // after a false return.
  delete symbol;
  return false;
}

bool OrvSymbolLayerV2::isCompatibleWithSymbol( OrvSymbolV2 *symbol ) const
{
  return symbol && symbol->type() == mType;
}

// Collects the columns that active properties read, resolved against mFields. That member is
// filled by prepareExpressions(), so before the first preparation the lookup works on whatever
// fields the layer was copied with, or on none.
QSet<QString> OrvSymbolLayerV2::usedAttributes() const
{
  QSet<QString> columns;
  for ( auto it = mDataDefinedProperties.constBegin(); it != mDataDefinedProperties.constEnd(); ++it )
  {
    OrvDataDefined *dd = it.value();
    if ( !dd || !dd->isActive() )
      continue;
    for ( const QString &c : dd->referencedColumns( mFields ) )
      columns << c;
  }
  return columns;
}

const OrvExpression *OrvSymbolLayerV2::dataDefinedProperty( const QString &property ) const
{
  return expression( property );
}

// Gives null for a property that is missing, inactive or bound to a plain field, so null does not
// mean that the property is unset. hasDataDefinedProperty() answers that question.
const OrvExpression *OrvSymbolLayerV2::expression( const QString &property ) const
{
  OrvDataDefined *dd = mDataDefinedProperties.value( property );
  return dd && dd->isActive() && dd->useExpression() ? dd->expression() : nullptr;
}

QString OrvSymbolLayerV2::dataDefinedPropertyString( const QString &property ) const
{
  OrvDataDefined *dd = mDataDefinedProperties.value( property );
  return dd && dd->isActive() ? dd->expressionOrField() : QString();
}

void OrvSymbolLayerV2::setDataDefinedProperty( const QString &property, const QString &expressionString )
{
  // An empty string becomes a null pointer, which makes the pointer overload remove the property
  // instead of storing an empty expression.
  setDataDefinedProperty( property, expressionString.isEmpty() ? nullptr : new OrvDataDefined( true, true, expressionString ) );
}

// Unlike the has and evaluate methods, this returns inactive properties too. The layer keeps
// ownership, and the pointer is valid only until the property is replaced or removed.
OrvDataDefined *OrvSymbolLayerV2::getDataDefinedProperty( const QString &property ) const
{
  return mDataDefinedProperties.value( property );
}

void OrvSymbolLayerV2::setDataDefinedProperty( const QString &property, OrvDataDefined *dataDefined )
{
  // The entry is taken out first and deleted only if it differs from the new one. Setting the same
  // pointer again therefore puts it back unharmed, while a null leaves the name out of the map.
  OrvDataDefined *old = mDataDefinedProperties.take( property );
  if ( old != dataDefined )
    delete old;
  if ( dataDefined )
    mDataDefinedProperties.insert( property, dataDefined );
}

void OrvSymbolLayerV2::removeDataDefinedProperty( const QString &property )
{
  delete mDataDefinedProperties.take( property );
}

void OrvSymbolLayerV2::removeDataDefinedProperties()
{
  qDeleteAll( mDataDefinedProperties );
  mDataDefinedProperties.clear();
}

// Inactive properties do not count, so this can be false while the map still has entries that
// would be saved and copied.
bool OrvSymbolLayerV2::hasDataDefinedProperties() const
{
  for ( OrvDataDefined *dd : mDataDefinedProperties )
    if ( dd && dd->isActive() )
      return true;
  return false;
}

bool OrvSymbolLayerV2::hasDataDefinedProperty( const QString &property ) const
{
  OrvDataDefined *dd = mDataDefinedProperties.value( property );
  return dd && dd->isActive();
}

// There are two sources: an expression, or a field read directly from the feature. Failures on
// either path, including a null result, end in defaultVal with ok still false, so a caller can
// tell a real value that happens to equal the default from a fallback.
QVariant OrvSymbolLayerV2::evaluateDataDefinedProperty( const QString &property, const OrvSymbolV2RenderContext &context,
                                                        const QVariant &defaultVal, bool *ok ) const
{
  if ( ok )
    *ok = false;
  OrvDataDefined *dd = mDataDefinedProperties.value( property );
  if ( !dd || !dd->isActive() )
    return defaultVal;

  // Works on a copy of the expression context, so setting the feature on it does not alter the
  // render context that other layers use.
  OrvExpressionContext exprContext = context.renderContext().expressionContext();
  if ( context.feature() )
    exprContext.setFeature( *context.feature() );
  if ( dd->useExpression() )
  {
    // Covers evaluation without a preceding startRender(). An expression that is already prepared
    // is used as it is, which spares the work for each feature.
    if ( !dd->expressionIsPrepared() )
      dd->prepareExpression( exprContext );
    OrvExpression *e = dd->expression();
    if ( !e || e->hasParserError() )
      return defaultVal;
    const QVariant v = e->evaluate( &exprContext );
    if ( e->hasEvalError() || !v.isValid() || v.isNull() )
      return defaultVal;
    if ( ok )
      *ok = true;
    return v;
  }
  // A field binding needs a feature to read from, whereas an expression may still give a value
  // without one.
  if ( !context.feature() || dd->field().isEmpty() )
    return defaultVal;
  const QVariant v = context.feature()->attribute( dd->field() );
  if ( !v.isValid() || v.isNull() )
    return defaultVal;
  if ( ok )
    *ok = true;
  return v;
}

// Builds a throwaway render context around the feature for callers outside a rendering.
// Expressions see only what a default-constructed context offers, plus the feature itself.
QVariant OrvSymbolLayerV2::evaluateDataDefinedProperty( const QString &property, const OrvFeature *feature, const QVariant &defaultVal, bool *ok ) const
{
  OrvRenderContext rc;
  OrvSymbolV2RenderContext context( rc, OrvSymbolV2::MM, 1.0, false, 0, feature );
  return evaluateDataDefinedProperty( property, context, defaultVal, ok );
}

bool OrvSymbolLayerV2::writeDxf( OrvDxfExport &, double, const QString &, OrvSymbolV2RenderContext &, QPointF ) const
{
  return false;
}

double OrvSymbolLayerV2::dxfWidth( const OrvDxfExport &, OrvSymbolV2RenderContext & ) const { return 0.0; }
double OrvSymbolLayerV2::dxfOffset( const OrvDxfExport &, OrvSymbolV2RenderContext & ) const { return 0.0; }
QColor OrvSymbolLayerV2::dxfColor( OrvSymbolV2RenderContext & ) const { return color(); }
double OrvSymbolLayerV2::dxfAngle( OrvSymbolV2RenderContext & ) const { return 0.0; }
// The unit is an output parameter and is set even though the pattern is empty, so the caller never
// reads an unset value.
QVector<qreal> OrvSymbolLayerV2::dxfCustomDashPattern( OrvSymbolV2::OutputUnit &unit ) const
{
  unit = OrvSymbolV2::MM;
  return QVector<qreal>();
}
Qt::PenStyle OrvSymbolLayerV2::dxfPenStyle() const { return Qt::SolidLine; }
QColor OrvSymbolLayerV2::dxfBrushColor( OrvSymbolV2RenderContext & ) const { return color(); }
Qt::BrushStyle OrvSymbolLayerV2::dxfBrushStyle() const { return Qt::NoBrush; }

// Prepares against a field list alone. With null fields, the ones remembered from an earlier call
// are used.
void OrvSymbolLayerV2::prepareExpressions( const OrvFields *fields, double scale )
{
  Q_UNUSED( scale );
  if ( fields )
    mFields = *fields;
  for ( OrvDataDefined *dd : qAsConst( mDataDefinedProperties ) )
    if ( dd && dd->isActive() )
      dd->prepareExpression( mFields );
}

// Prepares against the full expression context of the rendering and remembers its fields, which
// usedAttributes() relies on. Inactive properties are skipped, so one activated later is prepared
// on its first evaluation.
void OrvSymbolLayerV2::prepareExpressions( const OrvSymbolV2RenderContext &context )
{
  if ( context.fields() )
    mFields = *context.fields();
  for ( OrvDataDefined *dd : qAsConst( mDataDefinedProperties ) )
    if ( dd && dd->isActive() )
      dd->prepareExpression( context.renderContext().expressionContext() );
}

void OrvSymbolLayerV2::saveDataDefinedProperties( OrvStringMap &stringMap ) const
{
  for ( auto it = mDataDefinedProperties.constBegin(); it != mDataDefinedProperties.constEnd(); ++it )
    if ( it.value() )
      stringMap.unite( it.value()->toMap( it.key() + QStringLiteral( "_dd_" ) ) );
}

// Works in two passes because one property spreads over several keys: the set reduces them to one
// name, and each name is then decoded once. Properties already on the layer whose names do not
// occur in the map stay.
void OrvSymbolLayerV2::restoreDataDefinedProperties( const OrvStringMap &stringMap )
{
  // Every key of the form "<name>_dd_..." names a property.
  QSet<QString> names;
  for ( auto it = stringMap.constBegin(); it != stringMap.constEnd(); ++it )
  {
    // The name is the text before the first separator, so "size_dd_x" gives "size". Requiring a
    // position above zero rejects keys with an empty name.
    const int pos = it.key().indexOf( QLatin1String( "_dd_" ) );
    if ( pos > 0 )
      names << it.key().left( pos );
  }
  for ( const QString &name : qAsConst( names ) )
    if ( OrvDataDefined *dd = OrvDataDefined::fromMap( stringMap, name + QStringLiteral( "_dd_" ) ) )
      setDataDefinedProperty( name, dd );
}

void OrvSymbolLayerV2::copyDataDefinedProperties( OrvSymbolLayerV2 *destLayer ) const
{
  if ( !destLayer || destLayer == this )
    return;
  // The target is emptied first, so properties that only it had do not remain. Copies then go
  // through its virtual setter, which lets a subclass react to each one.
  destLayer->removeDataDefinedProperties();
  for ( auto it = mDataDefinedProperties.constBegin(); it != mDataDefinedProperties.constEnd(); ++it )
    if ( it.value() )
      destLayer->setDataDefinedProperty( it.key(), new OrvDataDefined( *it.value() ) );
}

void OrvSymbolLayerV2::copyPaintEffect( OrvSymbolLayerV2 *destLayer ) const
{
  if ( !destLayer || destLayer == this )
    return;
  destLayer->setPaintEffect( mPaintEffect ? mPaintEffect->clone() : nullptr );
}

// ---- OrvMarkerSymbolLayerV2

OrvMarkerSymbolLayerV2::OrvMarkerSymbolLayerV2( bool locked )
  : OrvSymbolLayerV2( OrvSymbolV2::Marker, locked )
{
}

// A subclass that overrides this must still get its expressions prepared, by calling this version
// or prepareExpressions() itself.
void OrvMarkerSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
}

// Runs a complete start, render, stop cycle, so it must not be called between another
// startRender() and stopRender() of the same layer. The marker is placed at the middle: a 16 by 15
// icon puts it at (8, 7.5).
void OrvMarkerSymbolLayerV2::drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size )
{
  startRender( context );
  renderPoint( QPointF( size.width() / 2.0, size.height() / 2.0 ), context );
  stopRender( context );
}

// Writes the symbolizer shell and leaves its content to writeSldMarker(), which is what marker
// subclasses override. The uom attribute appears only if props carries a non-empty value.
void OrvMarkerSymbolLayerV2::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  QDomElement symbolizer = doc.createElement( QStringLiteral( "se:PointSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizer.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizer );
  writeSldMarker( doc, symbolizer, props );
}

void OrvMarkerSymbolLayerV2::writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap ) const
{
  element.appendChild( doc.createComment( QStringLiteral( "OrvMarkerSymbolLayerV2 %1 not implemented yet" ).arg( layerType() ) ) );
}

// Size and angle are not read here although saveMarkerPlacement() writes them, so the caller has
// to restore those two itself.
void OrvMarkerSymbolLayerV2::restoreMarkerPlacement( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  if ( props.contains( QStringLiteral( "offset" ) ) )
    setOffset( U::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    setOffsetUnit( U::decodeOutputUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    setOffsetMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "size_unit" ) ) )
    setSizeUnit( U::decodeOutputUnit( props.value( QStringLiteral( "size_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "size_map_unit_scale" ) ) )
    setSizeMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "size_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "scale_method" ) ) )
    setScaleMethod( U::decodeScaleMethod( props.value( QStringLiteral( "scale_method" ) ) ) );
  // Unlike the other keys, a missing line angle resets the value to 0. This matches the saving
  // side, which leaves the key out when the angle is zero.
  const double lineAngle = OrvColorRampText::toDouble( props.value( QStringLiteral( "line_angle" ) ), 0.0 );
  setLineAngle( std::isfinite( lineAngle ) ? lineAngle : 0.0 );
  // Anchors are whole numbers; older files may write them as reals.
  const int h = static_cast<int>( OrvColorRampText::toDouble( props.value( QStringLiteral( "horizontal_anchor_point" ) ), mHorizontalAnchorPoint ) );
  const int v = static_cast<int>( OrvColorRampText::toDouble( props.value( QStringLiteral( "vertical_anchor_point" ) ), mVerticalAnchorPoint ) );
  // The enum values run from 0 to 2, so a stored 7 is ignored and the current anchor stays.
  if ( h >= Left && h <= Right )
    setHorizontalAnchorPoint( HorizontalAnchorPoint( h ) );
  if ( v >= Top && v <= Bottom )
    setVerticalAnchorPoint( VerticalAnchorPoint( v ) );
}

void OrvMarkerSymbolLayerV2::saveMarkerPlacement( OrvStringMap &map ) const
{
  using U = OrvSymbolLayerV2Utils;
  // Seventeen significant digits are enough for a double to be read back as exactly the same
  // value.
  map[ QStringLiteral( "size" ) ] = QString::number( mSize, 'g', 17 );
  map[ QStringLiteral( "size_unit" ) ] = U::encodeOutputUnit( mSizeUnit );
  map[ QStringLiteral( "size_map_unit_scale" ) ] = U::encodeMapUnitScale( mSizeMapUnitScale );
  map[ QStringLiteral( "angle" ) ] = QString::number( mAngle, 'g', 17 );
  map[ QStringLiteral( "offset" ) ] = U::encodePoint( mOffset );
  map[ QStringLiteral( "offset_unit" ) ] = U::encodeOutputUnit( mOffsetUnit );
  map[ QStringLiteral( "offset_map_unit_scale" ) ] = U::encodeMapUnitScale( mOffsetMapUnitScale );
  map[ QStringLiteral( "scale_method" ) ] = U::encodeScaleMethod( mScaleMethod );
  map[ QStringLiteral( "horizontal_anchor_point" ) ] = QString::number( mHorizontalAnchorPoint );
  map[ QStringLiteral( "vertical_anchor_point" ) ] = QString::number( mVerticalAnchorPoint );
  // The angle of the line a marker line places the marker on is set while it draws and reset after.
  if ( mLineAngle != 0 )
    map[ QStringLiteral( "line_angle" ) ] = QString::number( mLineAngle, 'g', 17 );
}

// The angle is replaced only after the text has parsed to a finite number, so the caller can pass
// in its defaults and keep them if the element holds nothing usable.
void OrvMarkerSymbolLayerV2::placementFromSld( QDomElement &graphic, double &angle, QPointF &offset )
{
  QString rotation;
  if ( OrvSymbolLayerV2Utils::rotationFromSldElement( graphic, rotation ) )
  {
    bool ok = false;
    const double a = rotation.toDouble( &ok );
    if ( ok && std::isfinite( a ) )
      angle = a;
  }
  OrvSymbolLayerV2Utils::displacementFromSldElement( graphic, offset );
}

// Changes the units only; the size and offset numbers stay, so a size of 2 in the old unit becomes
// 2 in the new one.
void OrvMarkerSymbolLayerV2::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  mSizeUnit = unit;
  mOffsetUnit = unit;
}

OrvSymbolV2::OutputUnit OrvMarkerSymbolLayerV2::outputUnit() const
{
  return mSizeUnit == mOffsetUnit ? mSizeUnit : OrvSymbolV2::Mixed;
}

void OrvMarkerSymbolLayerV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  mSizeMapUnitScale = scale;
  mOffsetMapUnitScale = scale;
}

// With differing scales the result is a default scale, which callers cannot tell apart from both
// being default.
OrvMapUnitScale OrvMarkerSymbolLayerV2::mapUnitScale() const
{
  return mSizeMapUnitScale == mOffsetMapUnitScale ? mSizeMapUnitScale : OrvMapUnitScale();
}

QRectF OrvMarkerSymbolLayerV2::bounds( QPointF, OrvSymbolV2RenderContext & )
{
  return QRectF();
}

// Treats the marker as a square of the fixed mSize. A layer with a data-defined size or unequal
// sides has to pass its evaluated width and height to another overload, or the anchor shift will
// not fit the drawn shape.
void OrvMarkerSymbolLayerV2::markerOffset( OrvSymbolV2RenderContext &context, double &offsetX, double &offsetY ) const
{
  markerOffset( context, mSize, mSize, mSizeUnit, mSizeUnit, offsetX, offsetY, mSizeMapUnitScale, mSizeMapUnitScale );
}

// Width and height are expected in the size unit, not in painter units, because they are converted
// further on.
void OrvMarkerSymbolLayerV2::markerOffset( OrvSymbolV2RenderContext &context, double width, double height, double &offsetX, double &offsetY ) const
{
  markerOffset( context, width, height, mSizeUnit, mSizeUnit, offsetX, offsetY, mSizeMapUnitScale, mSizeMapUnitScale );
}

void OrvMarkerSymbolLayerV2::markerOffset( OrvSymbolV2RenderContext &context, double width, double height,
                                           OrvSymbolV2::OutputUnit widthUnit, OrvSymbolV2::OutputUnit heightUnit,
                                           double &offsetX, double &offsetY, const OrvMapUnitScale &widthMapUnitScale, const OrvMapUnitScale &heightMapUnitScale ) const
{
  QPointF offset = mOffset;
  bool ok = false;
  const QVariant dd = evaluateDataDefinedProperty( QStringLiteral( "offset" ), context, QVariant(), &ok );
  // A data-defined offset replaces the fixed one rather than adding to it, but is still read in
  // the layer's offset unit and scale.
  if ( ok )
    offset = OrvSymbolLayerV2Utils::decodePoint( dd.toString() );
  const OrvRenderContext &rc = context.renderContext();
  offsetX = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, offset.x(), mOffsetUnit, mOffsetMapUnitScale );
  offsetY = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, offset.y(), mOffsetUnit, mOffsetMapUnitScale );

  // The anchor moves the shape so that the chosen side sits on the point.
  const double w = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, width, widthUnit, widthMapUnitScale );
  const double h = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, height, heightUnit, heightMapUnitScale );
  // Resolves one anchor: a data-defined value counts only if it is a number from 0 to 2, and
  // otherwise the layer's own setting applies. Without a data-defined value isNumber stays false,
  // which leads to the same fallback.
  const auto anchor = [&]( const QString &name, int own ) {
    bool set = false;
    const QVariant value = evaluateDataDefinedProperty( name, context, QVariant(), &set );
    bool isNumber = false;
    const int v = set ? value.toInt( &isNumber ) : own;
    return isNumber && v >= 0 && v <= 2 ? v : own;
  };
  const int horizontal = anchor( QStringLiteral( "horizontal_anchor_point" ), mHorizontalAnchorPoint );
  const int vertical = anchor( QStringLiteral( "vertical_anchor_point" ), mVerticalAnchorPoint );
  // Anchoring by the left side pushes the centre to the right by half the width. At 4 painter
  // units per millimetre, a 1 mm offset and a 5 mm width give 4 + 10 = 14 for Left, 4 for HCenter
  // and 4 - 10 = -6 for Right.
  if ( horizontal == Left )
    offsetX += w / 2.0;
  else if ( horizontal == Right )
    offsetX -= w / 2.0;
  // Painter y grows downwards, so anchoring by the top adds half the height and moves the shape
  // below the point.
  if ( vertical == Top )
    offsetY += h / 2.0;
  else if ( vertical == Bottom )
    offsetY -= h / 2.0;
}

// A standard rotation matrix, which turns clockwise on screen because y points down: (10, 0)
// turned by 90 degrees becomes (0, 10), from right of the point to below it.
QPointF OrvMarkerSymbolLayerV2::_rotatedOffset( QPointF offset, double angle )
{
  const double a = qDegreesToRadians( angle );
  const double c = std::cos( a ), s = std::sin( a );
  return QPointF( offset.x() * c - offset.y() * s, offset.x() * s + offset.y() * c );
}
