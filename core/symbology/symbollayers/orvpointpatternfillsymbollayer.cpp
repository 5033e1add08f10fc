/*
 * Fills a polygon by rendering one marker symbol at the points of a regular grid, clipped to the
 * polygon's shape. create() and createFromSld() build a layer from stored settings, and
 * properties() and toSld() write the settings out again. For drawing, startRender() readies the
 * marker, applyDataDefinedSettings() converts the grid's measures to painter units, and
 * paintPattern() lays out the grid from those converted values, so it depends on them being set
 * first. stopRender() ends what startRender() began. The layer owns its marker, and the methods
 * that work through it check for null.
 */
#include "symbology/symbollayers/orvpointpatternfillsymbollayer.h"

#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QPainter>
#include <cmath>

using namespace OrvLineFillHelpers;

namespace
{
  // No more markers than this are drawn in one polygon.
  const double MAX_MARKERS = 200000;
}

// The cast is unchecked: it relies on the default symbol for point geometry being a marker symbol.
OrvPointPatternFillSymbolLayer::OrvPointPatternFillSymbolLayer()
  : mMarkerSymbol( static_cast<OrvMarkerSymbolV2 *>( OrvSymbolV2::defaultSymbol( Orvo::Point ) ) )
{
}

// The marker is cloned because each layer deletes its own in the destructor; a shared pointer
// would be deleted twice. The per-feature painter values are left at 0, so a fresh copy paints no
// pattern until applyDataDefinedSettings() has run on it.
OrvPointPatternFillSymbolLayer::OrvPointPatternFillSymbolLayer( const OrvPointPatternFillSymbolLayer &other )
  : OrvImageFillSymbolLayer( other )
  , mMarkerSymbol( other.mMarkerSymbol ? other.mMarkerSymbol->clone() : nullptr )
  , mDistanceX( other.mDistanceX )
  , mDistanceXUnit( other.mDistanceXUnit )
  , mDistanceXMapUnitScale( other.mDistanceXMapUnitScale )
  , mDistanceY( other.mDistanceY )
  , mDistanceYUnit( other.mDistanceYUnit )
  , mDistanceYMapUnitScale( other.mDistanceYMapUnitScale )
  , mDisplacementX( other.mDisplacementX )
  , mDisplacementXUnit( other.mDisplacementXUnit )
  , mDisplacementXMapUnitScale( other.mDisplacementXMapUnitScale )
  , mDisplacementY( other.mDisplacementY )
  , mDisplacementYUnit( other.mDisplacementYUnit )
  , mDisplacementYMapUnitScale( other.mDisplacementYMapUnitScale )
{
}

OrvPointPatternFillSymbolLayer &OrvPointPatternFillSymbolLayer::operator=( const OrvPointPatternFillSymbolLayer &other )
{
  // Assigning a layer to itself stops here, before its own marker would be cloned and replaced for
  // nothing.
  if ( this == &other )
    return *this;
  OrvImageFillSymbolLayer::operator=( other );
  // The clone is made before the old marker is deleted, so mMarkerSymbol is not left pointing at a
  // freed symbol should cloning throw.
  OrvMarkerSymbolV2 *marker = other.mMarkerSymbol ? other.mMarkerSymbol->clone() : nullptr;
  delete mMarkerSymbol;
  mMarkerSymbol = marker;
  mDistanceX = other.mDistanceX;
  mDistanceXUnit = other.mDistanceXUnit;
  mDistanceXMapUnitScale = other.mDistanceXMapUnitScale;
  mDistanceY = other.mDistanceY;
  mDistanceYUnit = other.mDistanceYUnit;
  mDistanceYMapUnitScale = other.mDistanceYMapUnitScale;
  mDisplacementX = other.mDisplacementX;
  mDisplacementXUnit = other.mDisplacementXUnit;
  mDisplacementXMapUnitScale = other.mDisplacementXMapUnitScale;
  mDisplacementY = other.mDisplacementY;
  mDisplacementYUnit = other.mDisplacementYUnit;
  mDisplacementYMapUnitScale = other.mDisplacementYMapUnitScale;
  return *this;
}

OrvPointPatternFillSymbolLayer::~OrvPointPatternFillSymbolLayer()
{
  delete mMarkerSymbol;
}

// Builds a layer from a property map with the keys that properties() writes. The marker is not
// among them: the new layer keeps the default marker of its constructor until setSubSymbol() hands
// it another.
OrvSymbolLayerV2 *OrvPointPatternFillSymbolLayer::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  OrvPointPatternFillSymbolLayer *l = new OrvPointPatternFillSymbolLayer();
  l->setDistanceX( toDouble( props, QStringLiteral( "distance_x" ), 15 ) );
  l->setDistanceY( toDouble( props, QStringLiteral( "distance_y" ), 15 ) );
  l->setDisplacementX( toDouble( props, QStringLiteral( "displacement_x" ), 0 ) );
  l->setDisplacementY( toDouble( props, QStringLiteral( "displacement_y" ), 0 ) );
  // Calls the given setter only when the key is present, so a map without the key leaves the
  // member's initial unit, millimetres for the distances and displacements.
  const auto unit = [&]( const QString &key, void ( OrvPointPatternFillSymbolLayer::*set )( OrvSymbolV2::OutputUnit ) ) {
    if ( props.contains( key ) )
      ( l->*set )( U::decodeOutputUnit( props.value( key ) ) );
  };
  // Does the same for map unit scales: an absent key keeps the default-constructed scale.
  const auto scale = [&]( const QString &key, void ( OrvPointPatternFillSymbolLayer::*set )( const OrvMapUnitScale & ) ) {
    if ( props.contains( key ) )
      ( l->*set )( U::decodeMapUnitScale( props.value( key ) ) );
  };
  unit( QStringLiteral( "distance_x_unit" ), &OrvPointPatternFillSymbolLayer::setDistanceXUnit );
  unit( QStringLiteral( "distance_y_unit" ), &OrvPointPatternFillSymbolLayer::setDistanceYUnit );
  unit( QStringLiteral( "displacement_x_unit" ), &OrvPointPatternFillSymbolLayer::setDisplacementXUnit );
  unit( QStringLiteral( "displacement_y_unit" ), &OrvPointPatternFillSymbolLayer::setDisplacementYUnit );
  unit( QStringLiteral( "outline_width_unit" ), &OrvPointPatternFillSymbolLayer::setOutlineWidthUnit );
  scale( QStringLiteral( "distance_x_map_unit_scale" ), &OrvPointPatternFillSymbolLayer::setDistanceXMapUnitScale );
  scale( QStringLiteral( "distance_y_map_unit_scale" ), &OrvPointPatternFillSymbolLayer::setDistanceYMapUnitScale );
  scale( QStringLiteral( "displacement_x_map_unit_scale" ), &OrvPointPatternFillSymbolLayer::setDisplacementXMapUnitScale );
  scale( QStringLiteral( "displacement_y_map_unit_scale" ), &OrvPointPatternFillSymbolLayer::setDisplacementYMapUnitScale );
  scale( QStringLiteral( "outline_width_map_unit_scale" ), &OrvPointPatternFillSymbolLayer::setOutlineWidthMapUnitScale );
  l->setAngle( toDouble( props, QStringLiteral( "angle" ), 0.0 ) );
  l->restoreDataDefinedProperties( props );
  return l;
}

OrvSymbolLayerV2 *OrvPointPatternFillSymbolLayer::createFromSld( QDomElement &element )
{
  // A null graphic means the element has no fill that this layer can show, and the caller gets
  // null instead of a layer.
  const QDomElement graphic = graphicFillGraphic( element );
  if ( graphic.isNull() )
    return nullptr;
  // The marker reader is given a PointSymbolizer element, so the graphic is wrapped in one. It is
  // imported as a deep copy into a temporary document, which leaves the caller's element
  // unchanged.
  QDomDocument doc;
  QDomElement holder = doc.createElement( QStringLiteral( "PointSymbolizer" ) );
  holder.appendChild( doc.importNode( graphic, true ) );
  OrvSymbolLayerV2 *marker = OrvSymbolLayerV2Utils::createMarkerLayerFromSld( holder );
  if ( !marker )
    return nullptr;
  OrvPointPatternFillSymbolLayer *l = new OrvPointPatternFillSymbolLayer();
  // The marker layer passes to the new symbol and the symbol to the fill layer, whose
  // setSubSymbol() deletes the default marker made by the constructor.
  l->setSubSymbol( new OrvMarkerSymbolV2( OrvSymbolLayerV2List() << marker ) );
  return l;
}

void OrvPointPatternFillSymbolLayer::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  if ( mMarkerSymbol )
  {
    // The opacity of this pass has to reach the marker before its startRender(), since the marker
    // is rendered as a symbol of its own.
    mMarkerSymbol->setAlpha( context.alpha() );
    mMarkerSymbol->startRender( context.renderContext(), context.fields() );
  }
  startOutline( context );
}

void OrvPointPatternFillSymbolLayer::stopRender( OrvSymbolV2RenderContext &context )
{
  if ( mMarkerSymbol )
    mMarkerSymbol->stopRender( context.renderContext() );
  stopOutline( context );
}

// Works out the values that paintPattern() uses for one feature, with the stored settings passed
// along as the values to use where nothing is data defined. Each measure is converted with its own
// unit and scale, so a distance in millimetres can go with a displacement in map units.
void OrvPointPatternFillSymbolLayer::applyDataDefinedSettings( OrvSymbolV2RenderContext &context )
{
  using U = OrvSymbolLayerV2Utils;
  const OrvRenderContext &rc = context.renderContext();
  mCurrentDx = U::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "distance_x" ), context, mDistanceX ), mDistanceXUnit, mDistanceXMapUnitScale );
  mCurrentDy = U::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "distance_y" ), context, mDistanceY ), mDistanceYUnit, mDistanceYMapUnitScale );
  mCurrentDispX = U::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "displacement_x" ), context, mDisplacementX ), mDisplacementXUnit, mDisplacementXMapUnitScale );
  mCurrentDispY = U::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "displacement_y" ), context, mDisplacementY ), mDisplacementYUnit, mDisplacementYMapUnitScale );
  mNextAngle = ddDouble( this, QStringLiteral( "angle" ), context, mAngle );
  // An angle that is NaN or infinite would spoil both rotation matrices in paintPattern(), so the
  // grid is then left unturned.
  if ( !std::isfinite( mNextAngle ) )
    mNextAngle = 0;
}

// Draws the markers whose centres fall within reach of the polygon. The grid is counted from the
// origin of the coordinates and not from the polygon's corner, so neighbouring polygons with the
// same distances, displacements and angle have markers that line up across their shared edge.
void OrvPointPatternFillSymbolLayer::paintPattern( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  // Both distances are divisors below, so zero, negative and non-finite ones end the drawing here.
  if ( !mMarkerSymbol || !std::isfinite( mCurrentDx ) || !std::isfinite( mCurrentDy ) || mCurrentDx <= 0 || mCurrentDy <= 0 )
    return;
  // Markers whose centre lies outside the polygon may still reach into it.
  const double bleed = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), OrvSymbolLayerV2Utils::estimateMaxSymbolBleed( mMarkerSymbol ),
                                                                      mMarkerSymbol->outputUnit(), mMarkerSymbol->mapUnitScale() )
                       + std::fabs( mCurrentDispX ) + std::fabs( mCurrentDispY ) + 1.0;
  // The grid turns with the fill's angle (clockwise, as the other fills' patterns):
  // it is laid out in its own frame, over the polygon turned back.
  const QTransform toGrid = QTransform().rotate( -mNextAngle );
  const QTransform fromGrid = QTransform().rotate( mNextAngle );
  // The box is the polygon's extent in the grid's frame, widened so that a marker centred outside
  // the polygon is still drawn when it reaches in.
  const QRectF box = toGrid.map( points ).boundingRect().adjusted( -bleed, -bleed, bleed, bleed );
  // Column i has its centre at (i + 0.5) dx, so the first column that matters is near left / dx -
  // 0.5. With dx = 15, left = 20 and right = 100, i runs from floor(0.83) = 0 to ceil(6.67) = 7.
  // The range is a little generous, and the box test in the loop drops the surplus.
  const double i0 = std::floor( box.left() / mCurrentDx - 0.5 ), i1 = std::ceil( box.right() / mCurrentDx );
  const double j0 = std::floor( box.top() / mCurrentDy - 0.5 ), j1 = std::ceil( box.bottom() / mCurrentDy );
  // The count includes both end columns and rows and is done in doubles, so a tiny distance cannot
  // overflow an integer. A grid of 1000 by 200 positions is still drawn; one of 1001 by 200 leaves
  // the polygon without any markers, not with fewer.
  if ( ( i1 - i0 + 1 ) * ( j1 - j0 + 1 ) > MAX_MARKERS )
    return;
  p->save();
  // A clip already set on the painter is narrowed, not replaced, so the pattern stays inside it
  // too. The save() and restore() around the loop keep this clip from reaching later drawing.
  p->setClipPath( clipPath( points, rings ), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip );
  for ( double j = j0; j <= j1; j += 1.0 )
    for ( double i = i0; i <= i1; i += 1.0 )
    {
      // fmod() keeps the sign of its first argument, so fmod(-3, 2) is -1. Taking the absolute
      // value first makes rows and columns left of or above the origin alternate like the others.
      const bool oddRow = std::fmod( std::fabs( j ), 2.0 ) == 1.0;
      const bool oddColumn = std::fmod( std::fabs( i ), 2.0 ) == 1.0;
      // With dx = dy = 15 and a horizontal displacement of 5, column 0 has its marker at (7.5,
      // 7.5) in row 0 and at (12.5, 22.5) in row 1.
      const QPointF pt( ( i + 0.5 ) * mCurrentDx + ( oddRow ? mCurrentDispX : 0.0 ), ( j + 0.5 ) * mCurrentDy + ( oddColumn ? mCurrentDispY : 0.0 ) );
      if ( !box.contains( pt ) )
        continue;
      // Only the position is turned back into the painter's frame; the marker itself is not given
      // the grid's angle here.
      mMarkerSymbol->renderPoint( fromGrid.map( pt ), context.feature(), context.renderContext(), -1, context.selected() );
    }
  p->restore();
}

// Writes the layer's own settings under the keys that create() reads. The marker is left out and
// has to be saved through subSymbol().
OrvStringMap OrvPointPatternFillSymbolLayer::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[QStringLiteral( "distance_x" )] = QString::number( mDistanceX );
  map[QStringLiteral( "distance_y" )] = QString::number( mDistanceY );
  map[QStringLiteral( "displacement_x" )] = QString::number( mDisplacementX );
  map[QStringLiteral( "displacement_y" )] = QString::number( mDisplacementY );
  map[QStringLiteral( "distance_x_unit" )] = U::encodeOutputUnit( mDistanceXUnit );
  map[QStringLiteral( "distance_y_unit" )] = U::encodeOutputUnit( mDistanceYUnit );
  map[QStringLiteral( "displacement_x_unit" )] = U::encodeOutputUnit( mDisplacementXUnit );
  map[QStringLiteral( "displacement_y_unit" )] = U::encodeOutputUnit( mDisplacementYUnit );
  map[QStringLiteral( "outline_width_unit" )] = U::encodeOutputUnit( mOutlineWidthUnit );
  map[QStringLiteral( "distance_x_map_unit_scale" )] = U::encodeMapUnitScale( mDistanceXMapUnitScale );
  map[QStringLiteral( "distance_y_map_unit_scale" )] = U::encodeMapUnitScale( mDistanceYMapUnitScale );
  map[QStringLiteral( "displacement_x_map_unit_scale" )] = U::encodeMapUnitScale( mDisplacementXMapUnitScale );
  map[QStringLiteral( "displacement_y_map_unit_scale" )] = U::encodeMapUnitScale( mDisplacementYMapUnitScale );
  map[QStringLiteral( "outline_width_map_unit_scale" )] = U::encodeMapUnitScale( mOutlineWidthMapUnitScale );
  saveDataDefinedProperties( map );
  // Seventeen significant digits are enough for a double to be read back as exactly the same
  // value.
  map[QStringLiteral( "angle" )] = QString::number( mAngle, 'g', 17 );
  return map;
}

OrvPointPatternFillSymbolLayer *OrvPointPatternFillSymbolLayer::clone() const
{
  OrvPointPatternFillSymbolLayer *l = new OrvPointPatternFillSymbolLayer( *this );
  // The paint effect is handed to the copy by a separate call after construction.
  copyPaintEffect( l );
  return l;
}

void OrvPointPatternFillSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  QDomElement graphicFill = graphicFillToSld( doc, element, props, false );
  if ( mMarkerSymbol )
    for ( OrvSymbolLayerV2 *l : mMarkerSymbol->symbolLayers() )
      if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( l ) )
      {
        // Only the first layer of the marker that is a marker symbol layer is written, hence the
        // break; further layers do not appear in the SLD.
        QDomElement graphic = doc.createElement( QStringLiteral( "se:Graphic" ) );
        graphicFill.appendChild( graphic );
        m->writeSldMarker( doc, graphic, props );
        break;
      }
  // The outline's layers go into the symbolizer element itself, beside the fill and not inside it.
  if ( mOutline )
    for ( OrvSymbolLayerV2 *l : mOutline->symbolLayers() )
      l->toSld( doc, element, props );
}

double OrvPointPatternFillSymbolLayer::estimateMaxBleed() const
{
  // paintPattern() clips the markers to the polygon, so they add nothing to the bleed of the base
  // class.
  return OrvImageFillSymbolLayer::estimateMaxBleed();
}

QColor OrvPointPatternFillSymbolLayer::color() const
{
  return mMarkerSymbol ? mMarkerSymbol->color() : mColor;
}

void OrvPointPatternFillSymbolLayer::setColor( const QColor &c )
{
  // mColor is kept in step with the marker, so color() still has an answer when there is no
  // marker.
  mColor = c;
  if ( mMarkerSymbol )
    mMarkerSymbol->setColor( c );
}

OrvSymbolV2 *OrvPointPatternFillSymbolLayer::subSymbol()
{
  return mMarkerSymbol;
}

bool OrvPointPatternFillSymbolLayer::setSubSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol || symbol->type() != OrvSymbolV2::Marker )
  {
    // The layer takes ownership even of a symbol it refuses, so the caller must not use or delete
    // the symbol after a false result. Deleting null does nothing.
    delete symbol;
    return false;
  }
  // When the current marker is passed in again, deleting it would leave the layer with a dangling
  // pointer, so only the colour is refreshed.
  if ( symbol != mMarkerSymbol )
  {
    delete mMarkerSymbol;
    mMarkerSymbol = static_cast<OrvMarkerSymbolV2 *>( symbol );
  }
  mColor = mMarkerSymbol->color();
  return true;
}

void OrvPointPatternFillSymbolLayer::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  // One call overwrites any units that were set one by one for the distances and displacements,
  // and passes the unit on to the marker.
  OrvImageFillSymbolLayer::setOutputUnit( unit );
  mDistanceXUnit = mDistanceYUnit = mDisplacementXUnit = mDisplacementYUnit = unit;
  if ( mMarkerSymbol )
    mMarkerSymbol->setOutputUnit( unit );
}

OrvSymbolV2::OutputUnit OrvPointPatternFillSymbolLayer::outputUnit() const
{
  const OrvSymbolV2::OutputUnit unit = OrvImageFillSymbolLayer::outputUnit();
  // A single unit is reported only if the base class and all four grid measures agree; one measure
  // in another unit is enough for Mixed.
  if ( unit != mDistanceXUnit || unit != mDistanceYUnit || unit != mDisplacementXUnit || unit != mDisplacementYUnit )
    return OrvSymbolV2::Mixed;
  return unit;
}

void OrvPointPatternFillSymbolLayer::setMapUnitScale( const OrvMapUnitScale &scale )
{
  OrvImageFillSymbolLayer::setMapUnitScale( scale );
  mDistanceXMapUnitScale = mDistanceYMapUnitScale = mDisplacementXMapUnitScale = mDisplacementYMapUnitScale = scale;
}

OrvMapUnitScale OrvPointPatternFillSymbolLayer::mapUnitScale() const
{
  const OrvMapUnitScale s = OrvImageFillSymbolLayer::mapUnitScale();
  if ( s == mDistanceXMapUnitScale && s == mDistanceYMapUnitScale && s == mDisplacementXMapUnitScale && s == mDisplacementYMapUnitScale )
    return s;
  // Scales that differ cannot be given as one, so a default-constructed scale stands for the
  // disagreement.
  return OrvMapUnitScale();
}

QSet<QString> OrvPointPatternFillSymbolLayer::usedAttributes() const
{
  // The marker is rendered with the feature, so the attributes it needs count as used by this
  // layer as well.
  QSet<QString> attributes = OrvImageFillSymbolLayer::usedAttributes();
  if ( mMarkerSymbol )
    attributes.unite( mMarkerSymbol->usedAttributes() );
  return attributes;
}
