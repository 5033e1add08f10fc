/*
 * Turns feature attributes into diagram values and sizes, and converts pens, fonts and sizes to
 * painter units. Expressions are parsed once and kept in mExpressions by their text; the two
 * getExpression() overloads fill that cache, and categoryValues() and classificationValue()
 * evaluate from it. A number becomes a size in sizeForValue(), which interpolates between the
 * lower and upper size and then applies the minimum. Those sizes are still in the unit of the
 * settings until sizePainterUnits() converts them.
 */
#include "labeling/orvdiagram.h"

#include <algorithm>
#include <cmath>

#include "labeling/orvdiagramsettings.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfields.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "runtime/orvobjectwatch.h"

// The copy starts with an empty cache: both destructors delete what their cache holds, so copied
// pointers would be deleted twice.
OrvDiagram::OrvDiagram( const OrvDiagram &other )
{
  Q_UNUSED( other );
}

OrvDiagram &OrvDiagram::operator=( const OrvDiagram &other )
{
  // Each diagram keeps its own expressions: the cache is never shared.
  Q_UNUSED( other );
  clearCache();
  return *this;
}

OrvDiagram::~OrvDiagram()
{
  OrvObjectWatch::destroyed( this );
  clearCache();
}

// Pointers that getExpression() returned earlier are dangling after this, and so after an
// assignment too.
void OrvDiagram::clearCache()
{
  qDeleteAll( mExpressions );
  mExpressions.clear();
}

// Gives up ownership without deleting: after true the caller owns the expression, after false this
// diagram did not hold it. The search goes by pointer because the cache is keyed by text.
bool OrvDiagram::takeExpression( OrvExpression *expression )
{
  for ( auto it = mExpressions.begin(); it != mExpressions.end(); ++it )
  {
    if ( it.value() == expression )
    {
      mExpressions.erase( it );
      return true;
    }
  }
  return false;
}

// The result stays owned by the cache. Both overloads share one key, the text alone, so the first
// request decides what an expression is prepared with until clearCache().
OrvExpression *OrvDiagram::getExpression( const QString &expression, const OrvFields *fields )
{
  if ( OrvExpression *e = mExpressions.value( expression, nullptr ) )
    return e;
  OrvExpression *e = new OrvExpression( expression );
  if ( fields )
    e->prepare( *fields );
  mExpressions.insert( expression, e );
  return e;
}

OrvExpression *OrvDiagram::getExpression( const QString &expression, const OrvExpressionContext &context )
{
  if ( OrvExpression *e = mExpressions.value( expression, nullptr ) )
    return e;
  OrvExpression *e = new OrvExpression( expression );
  e->prepare( &context );
  mExpressions.insert( expression, e );
  return e;
}

// Gives one value per category, in the order of the categories. A failing one adds 0 instead of
// being skipped, so that positions still match the settings.
QList<double> OrvDiagram::categoryValues( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramSettings &s )
{
  OrvExpressionContext context = c.expressionContext();
  context.setFeature( feature );
  if ( const OrvFields *fields = feature.fields() )
    context.setFields( *fields );
  QList<double> values;
  for ( const QString &attr : s.categoryAttributes )
  {
    OrvExpression *e = getExpression( attr, context );
    double v = 0;
    if ( !e->hasParserError() )
    {
      bool ok = false;
      const QVariant value = e->evaluate( &context );
      // An evaluation error or a null leaves ok false and ends as 0, like text that is no number:
      // "12.5" gives 12.5, "abc" gives 0.
      v = e->hasEvalError() || value.isNull() ? 0 : value.toDouble( &ok );
      if ( !ok || !std::isfinite( v ) )
        v = 0;
    }
    values << v;
  }
  return values;
}

// NaN means that there is no usable value, which keeps it apart from a real 0; interpolatedSize()
// answers NaN with the lower size.
double OrvDiagram::classificationValue( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramInterpolationSettings &is )
{
  QVariant value;
  if ( is.classificationAttributeIsExpression )
  {
    OrvExpressionContext context = c.expressionContext();
    context.setFeature( feature );
    if ( const OrvFields *fields = feature.fields() )
      context.setFields( *fields );
    OrvExpression *e = getExpression( is.classificationAttributeExpression, context );
    if ( e->hasParserError() )
      return std::nan( "" );
    value = e->evaluate( &context );
    if ( e->hasEvalError() )
      return std::nan( "" );
  }
  else
  {
    const OrvAttributes attrs = feature.attributes();
    if ( is.classificationAttribute < 0 || is.classificationAttribute >= attrs.size() )
      return std::nan( "" );
    value = attrs.at( is.classificationAttribute );
  }
  bool ok = false;
  // For a null, ok stays false, so the 0 here is never returned and the result is NaN.
  const double v = value.isNull() ? 0 : value.toDouble( &ok );
  return ok && std::isfinite( v ) ? v : std::nan( "" );
}

void OrvDiagram::renderDiagram( const OrvAttributes &att, OrvRenderContext &c, const OrvDiagramSettings &s, QPointF position )
{
  // The values stand for the categories: a feature carrying them as its
  // attributes, with the category expressions read as attribute1, attribute2...
  OrvFields fields;
  for ( int i = 0; i < att.size(); ++i )
    fields.append( OrvField( QStringLiteral( "attribute%1" ).arg( i + 1 ), QVariant::Double ) );
  OrvFeature f( fields );
  f.setAttributes( att );
  OrvDiagramSettings byIndex = s;
  byIndex.categoryAttributes.clear();
  // The shorter list decides: three values with two categories give attribute1 and attribute2, and
  // the third value is not drawn as a category.
  for ( int i = 0; i < std::min( att.size(), s.categoryAttributes.size() ); ++i )
    byIndex.categoryAttributes << QStringLiteral( "attribute%1" ).arg( i + 1 );
  renderDiagram( f, c, byIndex, position );
}

QSizeF OrvDiagram::diagramSize( const OrvAttributes &attributes, const OrvRenderContext &c, const OrvDiagramSettings &s,
                                const OrvDiagramInterpolationSettings &is )
{
  Q_UNUSED( c );
  // Only the first attribute sets the size; without one, or when it is no number, the invalid
  // QSizeF tells the caller that there is no size.
  if ( attributes.isEmpty() )
    return QSizeF();
  bool ok = false;
  const double v = attributes.at( 0 ).toDouble( &ok );
  if ( !ok )
    return QSizeF();
  return sizeForValue( v, s, is );
}

void OrvDiagram::setPenWidth( QPen &pen, const OrvDiagramSettings &s, const OrvRenderContext &c )
{
  const double w = OrvSymbolLayerV2Utils::convertToPainterUnits( c, s.penWidth, s.lineSizeUnit, s.lineSizeScale );
  // Qt draws a pen of width 0 as a cosmetic line one pixel wide, so an unusable width still gives
  // a visible outline.
  pen.setWidthF( std::isfinite( w ) && w > 0 ? w : 0.0 );
}

QSizeF OrvDiagram::sizePainterUnits( QSizeF size, const OrvDiagramSettings &s, const OrvRenderContext &c )
{
  return QSizeF( OrvSymbolLayerV2Utils::convertToPainterUnits( c, size.width(), s.sizeType, s.sizeScale ),
                 OrvSymbolLayerV2Utils::convertToPainterUnits( c, size.height(), s.sizeType, s.sizeScale ) );
}

float OrvDiagram::sizePainterUnits( float l, const OrvDiagramSettings &s, const OrvRenderContext &c )
{
  return static_cast<float>( OrvSymbolLayerV2Utils::convertToPainterUnits( c, l, s.sizeType, s.sizeScale ) );
}

QFont OrvDiagram::scaledFont( const OrvDiagramSettings &s, const OrvRenderContext &c )
{
  // The font's point size is read in the unit of the diagram size: points
  // (a point is 0.3528 mm) for a size in millimetres, map units otherwise.
  QFont f = s.font;
  double pt = f.pointSizeF();
  // A font set in pixels reports a point size of -1. Its pixels are then taken at 96 per inch: 16
  // pixels become 12 points.
  if ( pt <= 0 )
    pt = f.pixelSize() > 0 ? f.pixelSize() * 0.75 : 10.0;
  double px = 0;
  if ( s.sizeType == OrvSymbolV2Unit::MapUnit )
    px = OrvSymbolLayerV2Utils::convertToPainterUnits( c, pt, OrvSymbolV2Unit::MapUnit, s.sizeScale );
  else if ( s.sizeType == OrvSymbolV2Unit::Pixel )
    px = pt;
  else
    px = OrvSymbolLayerV2Utils::convertToPainterUnits( c, pt * 0.352778, OrvSymbolV2Unit::MM );
  if ( !std::isfinite( px ) )
    px = 1;
  // QFont needs a pixel size above 0, so 0.3 rounds to 0 and is raised to 1. The non-finite case
  // must be settled before this, since lround() has no defined result for it.
  f.setPixelSize( std::clamp( static_cast<int>( std::lround( px ) ), 1, 10000 ) );
  return f;
}

// Scales by the longer side and keeps the proportions: 4 x 2 with a minimum of 10 grows by 2.5 to
// 10 x 5. A size of 0 x 0 has no proportions, so it borrows those of shape: 20 x 10 with a minimum
// of 5 gives 5 x 2.5.
QSizeF OrvDiagram::withMinimumSize( const QSizeF &size, const OrvDiagramSettings &s, const QSizeF &shape )
{
  const double minimum = s.minimumSize;
  // The negated comparison also catches a NaN minimum. An invalid size is passed through, so it
  // stays recognisable as invalid.
  if ( !( minimum > 0 ) || !std::isfinite( minimum ) || !size.isValid() )
    return size;
  const double side = std::max( size.width(), size.height() );
  if ( side >= minimum )
    return size;
  if ( side > 0 )
    return size * ( minimum / side );
  const double shapeSide = std::max( shape.width(), shape.height() );
  if ( shape.isValid() && shapeSide > 0 && std::isfinite( shapeSide ) )
    return shape * ( minimum / shapeSide );
  return QSizeF( minimum, minimum );
}

QSizeF OrvDiagram::sizeForValue( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is ) const
{
  return withMinimumSize( interpolatedSize( value, s, is ), s, is.upperSize );
}

QSizeF OrvDiagram::interpolatedSize( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is )
{
  if ( !std::isfinite( value ) )
    return is.lowerSize;
  const double range = is.upperValue - is.lowerValue;
  // Equal bounds would divide by zero, so the scale becomes a step: with both at 5, a value of 5
  // gets the upper size and 4.9 the lower.
  if ( !( std::fabs( range ) > 0 ) || !std::isfinite( range ) )
    return value >= is.upperValue ? is.upperSize : is.lowerSize;
  // Bounds in descending order work too: from 10 down to 0, a value of 2.5 gives -7.5 / -10 =
  // 0.75. Values outside the bounds stop at the nearer size.
  double ratio = std::clamp( ( value - is.lowerValue ) / range, 0.0, 1.0 );
  if ( s.scaleByArea )
  {
    // The area grows linearly: the sides with the square root.
    const double lowerArea = is.lowerSize.width() * is.lowerSize.height();
    const double upperArea = is.upperSize.width() * is.upperSize.height();
    if ( lowerArea >= 0 && upperArea > 0 )
    {
      const double area = lowerArea + ( upperArea - lowerArea ) * ratio;
      // The result has the proportions of the upper size. From 2 x 2 to 10 x 10 at ratio 0.5 the
      // area is 4 + 96 * 0.5 = 52, k is about 0.72 and each side about 7.2.
      const double k = std::sqrt( area / upperArea );
      return QSizeF( is.upperSize.width() * k, is.upperSize.height() * k );
    }
    // Reached when the areas cannot be used, such as an upper size with no width: the sides are
    // then interpolated with the root, 0.25 becoming 0.5.
    ratio = std::sqrt( ratio );
  }
  return QSizeF( is.lowerSize.width() + ( is.upperSize.width() - is.lowerSize.width() ) * ratio,
                 is.lowerSize.height() + ( is.upperSize.height() - is.lowerSize.height() ) * ratio );
}
