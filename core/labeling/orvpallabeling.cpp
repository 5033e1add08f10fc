#include "orvpallabeling.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <cmath>

#include "orvcoordinatetransform.h"
#include "orvdatadefined.h"
#include "orvexpression.h"
#include "orvgeometry.h"
#include "orvguiapplication.h"
#include "orvlabelcomponent.h"
#include "orvlabelingresults.h"
#include "orvmaplayerregistry.h"
#include "orvmaprenderer.h"
#include "orvmapsettings.h"
#include "orvrendercontext.h"
#include "orvvectorlayer.h"

namespace
{
  const double kPi = 3.14159265358979323846;

  OrvLabelingEngineInterface *makeDefaultEngine() { return new OrvPalLabeling(); }

  // The render jobs label with this engine.
  struct RegisterDefault
  {
    RegisterDefault() { OrvLabelingEngineInterface::setDefaultEngineFactory( &makeDefaultEngine ); }
  } sRegisterDefault;

  QColor withTransparency( QColor c, int transp )
  {
    const int t = std::clamp( transp, 0, 100 );
    c.setAlphaF( c.alphaF() * ( 100 - t ) / 100.0 );
    return c;
  }

  bool toBool( const QVariant &v, bool &out )
  {
    if ( !v.isValid() || v.isNull() )
      return false;
    if ( v.type() == QVariant::String )
    {
      const QString s = v.toString().trimmed().toLower();
      if ( s == QLatin1String( "true" ) || s == QLatin1String( "1" ) )
        out = true;
      else if ( s == QLatin1String( "false" ) || s == QLatin1String( "0" ) )
        out = false;
      else
        return false;
      return true;
    }
    out = v.toBool();
    return true;
  }

  bool toDouble( const QVariant &v, double &out )
  {
    if ( !v.isValid() || v.isNull() )
      return false;
    bool ok = false;
    const double d = v.toDouble( &ok );
    if ( !ok || !std::isfinite( d ) )
      return false;
    out = d;
    return true;
  }

  bool toColor( const QVariant &v, QColor &out )
  {
    if ( !v.isValid() || v.isNull() )
      return false;
    if ( v.canConvert<QColor>() && v.type() == QVariant::Color )
    {
      out = v.value<QColor>();
      return out.isValid();
    }
    const QString s = v.toString().trimmed();
    const QStringList p = s.split( ',' );
    if ( p.size() >= 3 )
    {
      bool ok[4] = { true, true, true, true };
      const int r = p.at( 0 ).trimmed().toInt( &ok[0] ), g = p.at( 1 ).trimmed().toInt( &ok[1] ), b = p.at( 2 ).trimmed().toInt( &ok[2] );
      const int a = p.size() > 3 ? p.at( 3 ).trimmed().toInt( &ok[3] ) : 255;
      if ( ok[0] && ok[1] && ok[2] && ok[3] )
      {
        out = QColor( std::clamp( r, 0, 255 ), std::clamp( g, 0, 255 ), std::clamp( b, 0, 255 ), std::clamp( a, 0, 255 ) );
        return true;
      }
    }
    QColor c( s );
    if ( !c.isValid() )
      return false;
    out = c;
    return true;
  }

  // The parts of a geometry as output pixel outlines.
  void toPixels( const OrvGeometry &g, const OrvMapToPixel &m2p, OrvLabelPlacerFeature::Kind &kind, QVector<QVector<QPolygonF>> &parts )
  {
    auto line = [&m2p]( const OrvPolyline &pl ) {
      QPolygonF out;
      out.reserve( pl.size() );
      for ( const OrvPoint &p : pl )
      {
        double x = p.x(), y = p.y();
        m2p.transformInPlace( x, y );
        if ( std::isfinite( x ) && std::isfinite( y ) )
          out << QPointF( x, y );
      }
      return out;
    };
    switch ( g.type() )
    {
      case Orvo::Point:
        kind = OrvLabelPlacerFeature::PointKind;
        if ( g.isMultipart() )
        {
          for ( const OrvPoint &p : g.asMultiPoint() )
            parts.append( QVector<QPolygonF> { line( OrvPolyline { p } ) } );
        }
        else
          parts.append( QVector<QPolygonF> { line( OrvPolyline { g.asPoint() } ) } );
        break;
      case Orvo::Line:
        kind = OrvLabelPlacerFeature::LineKind;
        if ( g.isMultipart() )
        {
          for ( const OrvPolyline &pl : g.asMultiPolyline() )
            parts.append( QVector<QPolygonF> { line( pl ) } );
        }
        else
          parts.append( QVector<QPolygonF> { line( g.asPolyline() ) } );
        break;
      case Orvo::Polygon:
      {
        kind = OrvLabelPlacerFeature::PolygonKind;
        auto polygon = [&line]( const OrvPolygon &pg ) {
          QVector<QPolygonF> rings;
          for ( const OrvPolyline &r : pg )
            rings << line( r );
          return rings;
        };
        if ( g.isMultipart() )
        {
          for ( const OrvPolygon &pg : g.asMultiPolygon() )
            parts.append( polygon( pg ) );
        }
        else
          parts.append( polygon( g.asPolygon() ) );
        break;
      }
      default:
        break;
    }
  }

  double ringArea( const QPolygonF &r )
  {
    double a = 0;
    for ( int i = 0, j = r.size() - 1; i < r.size(); j = i++ )
      a += ( r.at( j ).x() + r.at( i ).x() ) * ( r.at( j ).y() - r.at( i ).y() );
    return std::fabs( a / 2 );
  }

  double polylineLength( const QPolygonF &l )
  {
    double len = 0;
    for ( int i = 1; i < l.size(); ++i )
      len += std::hypot( l.at( i ).x() - l.at( i - 1 ).x(), l.at( i ).y() - l.at( i - 1 ).y() );
    return len;
  }
}

// The interface's defaults for settings live here, with the settings record.
OrvPalLayerSettings &OrvLabelingEngineInterface::defaultLayerSettings()
{
  static thread_local OrvPalLayerSettings sDefault;
  sDefault = OrvPalLayerSettings();
  return sDefault;
}

OrvPalLayerSettings &OrvLabelingEngineInterface::layer( const QString &layerName )
{
  Q_UNUSED( layerName );
  return defaultLayerSettings();
}

struct OrvPalLabeling::LayerData
{
  OrvPalLayerSettings settings;
  OrvFields fields;
  int fieldIndex = -1;
  std::unique_ptr<OrvExpression> expression;
  OrvLabelStylePtr style;
  std::unique_ptr<QFontMetricsF> metrics;
  const OrvCoordinateTransform *ct = nullptr;
  int index = 0;
  int count = 0;
  bool anyDataDefined = false;

  //! The advance of \a text in the layer's font, measured once per text.
  double advance( const QString &text )
  {
    return measured( advances, text, [this]( const QString &t ) { return metrics->horizontalAdvance( t ); } );
  }
  QHash<QString, double> advances;

  //! How far the ink of \a text rises above and falls below its baseline, measured once per text.
  QPair<double, double> ink( const QString &text )
  {
    return measured( inks, text, [this]( const QString &t ) { return OrvPalLabeling::inkExtent( *metrics, t ); } );
  }
  QHash<QString, QPair<double, double>> inks;

  //! \a cache's measure of \a text, taken by \a measure the first time (the cache starts afresh when full).
  template<class V, class Measure>
  static V measured( QHash<QString, V> &cache, const QString &text, Measure measure )
  {
    auto it = cache.constFind( text );
    if ( it != cache.constEnd() )
      return it.value();
    if ( cache.size() >= 20000 )
      cache.clear();
    const V v = measure( text );
    cache.insert( text, v );
    return v;
  }
};

OrvPalLabeling::OrvPalLabeling()
{
  loadEngineSettings();
}

OrvPalLabeling::OrvPalLabeling( const OrvPalLabeling &other )
  : OrvLabelingEngineInterface()
  , mInvalidLayerSettings( other.mInvalidLayerSettings )
  , mCandidates( other.mCandidates )
  , mSearch( other.mSearch )
  , mCandPoint( other.mCandPoint )
  , mCandLine( other.mCandLine )
  , mCandPolygon( other.mCandPolygon )
  , mShowingCandidates( other.mShowingCandidates )
  , mShowingShadowRects( other.mShowingShadowRects )
  , mShowingAllLabels( other.mShowingAllLabels )
  , mShowingPartialsLabels( other.mShowingPartialsLabels )
  , mDrawOutlineLabels( other.mDrawOutlineLabels )
  , mDrawLabelRectOnly( other.mDrawLabelRectOnly )
{
}

OrvPalLabeling &OrvPalLabeling::operator=( const OrvPalLabeling &other )
{
  if ( this == &other )
    return *this;
  // The prepared layers and results stay with their engine; only settings travel.
  exit();
  mInvalidLayerSettings = other.mInvalidLayerSettings;
  mCandidates = other.mCandidates;
  mSearch = other.mSearch;
  mCandPoint = other.mCandPoint;
  mCandLine = other.mCandLine;
  mCandPolygon = other.mCandPolygon;
  mShowingCandidates = other.mShowingCandidates;
  mShowingShadowRects = other.mShowingShadowRects;
  mShowingAllLabels = other.mShowingAllLabels;
  mShowingPartialsLabels = other.mShowingPartialsLabels;
  mDrawOutlineLabels = other.mDrawOutlineLabels;
  mDrawLabelRectOnly = other.mDrawLabelRectOnly;
  return *this;
}

OrvPalLabeling::~OrvPalLabeling()
{
  exit();
  delete mResults;
}

void OrvPalLabeling::loadEngineSettings()
{
  QSettings s;
  mSearch = static_cast<Search>( std::clamp( s.value( QStringLiteral( "orvo/labeling/searchMethod" ), static_cast<int>( Chain ) ).toInt(), 0, 4 ) );
  mCandPoint = s.value( QStringLiteral( "orvo/labeling/candidatesPoint" ), 16 ).toInt();
  mCandLine = s.value( QStringLiteral( "orvo/labeling/candidatesLine" ), 50 ).toInt();
  mCandPolygon = s.value( QStringLiteral( "orvo/labeling/candidatesPolygon" ), 30 ).toInt();
  mShowingCandidates = s.value( QStringLiteral( "orvo/labeling/showingCandidates" ), false ).toBool();
  mShowingAllLabels = s.value( QStringLiteral( "orvo/labeling/showingAllLabels" ), false ).toBool();
  mShowingPartialsLabels = s.value( QStringLiteral( "orvo/labeling/showingPartialsLabels" ), false ).toBool();
  mDrawOutlineLabels = s.value( QStringLiteral( "orvo/labeling/drawOutlineLabels" ), true ).toBool();
}

void OrvPalLabeling::saveEngineSettings()
{
  QSettings s;
  s.setValue( QStringLiteral( "orvo/labeling/searchMethod" ), static_cast<int>( mSearch ) );
  s.setValue( QStringLiteral( "orvo/labeling/candidatesPoint" ), mCandPoint );
  s.setValue( QStringLiteral( "orvo/labeling/candidatesLine" ), mCandLine );
  s.setValue( QStringLiteral( "orvo/labeling/candidatesPolygon" ), mCandPolygon );
  s.setValue( QStringLiteral( "orvo/labeling/showingCandidates" ), mShowingCandidates );
  s.setValue( QStringLiteral( "orvo/labeling/showingAllLabels" ), mShowingAllLabels );
  s.setValue( QStringLiteral( "orvo/labeling/showingPartialsLabels" ), mShowingPartialsLabels );
  s.setValue( QStringLiteral( "orvo/labeling/drawOutlineLabels" ), mDrawOutlineLabels );
}

void OrvPalLabeling::clearEngineSettings()
{
  QSettings s;
  s.remove( QStringLiteral( "orvo/labeling" ) );
  *this = OrvPalLabeling();
}

OrvPalLayerSettings &OrvPalLabeling::layer( const QString &layerName )
{
  if ( LayerData *d = mActiveLayers.value( layerName, nullptr ) )
    return d->settings;
  return mInvalidLayerSettings;
}

void OrvPalLabeling::numCandidatePositions( int &candPoint, int &candLine, int &candPolygon )
{
  candPoint = mCandPoint;
  candLine = mCandLine;
  candPolygon = mCandPolygon;
}

void OrvPalLabeling::setNumCandidatePositions( int candPoint, int candLine, int candPolygon )
{
  mCandPoint = candPoint;
  mCandLine = candLine;
  mCandPolygon = candPolygon;
}

void OrvPalLabeling::init( OrvMapRenderer *mr )
{
  if ( mr )
    init( mr->mapSettings() );
  else
    exit();
}

void OrvPalLabeling::init( const OrvMapSettings &mapSettings )
{
  exit();
  mMapSize = QSizeF( mapSettings.outputSize() );
  mMapToPixel = mapSettings.mapToPixel();
  mScale = mapSettings.scale();
  mHaveMap = true;
  mCandidates.clear();
}

bool OrvPalLabeling::staticWillUseLayer( OrvVectorLayer *layer )
{
  if ( !layer )
    return false;
  if ( layer->diagramsEnabled() )
    return true;
  const OrvPalLayerSettings s = OrvPalLayerSettings::fromLayer( layer );
  return s.enabled && !s.fieldName.isEmpty();
}

bool OrvPalLabeling::staticWillUseLayer( const QString &layerID )
{
  return staticWillUseLayer( qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( layerID ) ) );
}

bool OrvPalLabeling::willUseLayer( OrvVectorLayer *layer )
{
  return staticWillUseLayer( layer );
}

void OrvPalLabeling::clearActiveLayers()
{
  qDeleteAll( mActiveLayers );
  mActiveLayers.clear();
  qDeleteAll( mActiveDiagramLayers );
  mActiveDiagramLayers.clear();
}

void OrvPalLabeling::clearActiveLayer( const QString &layerID )
{
  delete mActiveLayers.take( layerID );
  delete mActiveDiagramLayers.take( layerID );
}

OrvLabelStylePtr OrvPalLabeling::styleFor( const OrvPalLayerSettings &s, const OrvRenderContext &ctx ) const
{
  OrvLabelStylePtr st( new OrvLabelStyle );
  QFont font = s.textFont;
  double pt = font.pointSizeF();
  if ( pt <= 0 )
    pt = font.pixelSize() > 0 ? font.pixelSize() * 72.0 / 96.0 : 10.0;
  double px = s.fontSizeInMapUnits ? s.scaleToPixelContext( pt, ctx, OrvPalLayerSettings::MapUnits, false, s.fontSizeMapUnitScale )
                                   : s.scaleToPixelContext( pt, ctx, OrvPalLayerSettings::Points );
  if ( !( px > 0 ) || !std::isfinite( px ) )
    px = 0;
  font.setPixelSize( std::max( 1, static_cast<int>( std::lround( std::min( px, 10000.0 ) ) ) ) );
  st->font = font;
  st->textColor = withTransparency( s.textColor, s.textTransp );
  st->blendMode = s.blendMode;
  st->lineHeight = std::isfinite( s.multilineHeight ) && s.multilineHeight > 0 ? s.multilineHeight : 1.0;
  st->align = std::clamp( static_cast<int>( s.multilineAlign ), 0, 3 );
  st->bufferDraw = s.bufferDraw && s.bufferSize > 0;
  st->bufferPx = s.bufferSizeInMapUnits ? s.scaleToPixelContext( s.bufferSize, ctx, OrvPalLayerSettings::MapUnits, false, s.bufferSizeMapUnitScale )
                                        : s.scaleToPixelContext( s.bufferSize, ctx, OrvPalLayerSettings::MM );
  st->bufferColor = withTransparency( s.bufferColor, s.bufferTransp );
  st->bufferNoFill = s.bufferNoFill;
  st->bufferJoin = s.bufferJoinStyle;
  st->shadowDraw = s.shadowDraw;
  st->shadowUnder = s.shadowUnder;
  const double sd = s.scaleToPixelContext( s.shadowOffsetDist, ctx, s.shadowOffsetUnits, false, s.shadowOffsetMapUnitScale );
  // The angle counts clockwise from north; the output's y axis points down.
  const double sa = ( s.shadowOffsetAngle - 90 ) * kPi / 180.0;
  st->shadowDx = std::cos( sa ) * sd;
  st->shadowDy = std::sin( sa ) * sd;
  st->shadowRadiusPx = s.scaleToPixelContext( s.shadowRadius, ctx, s.shadowRadiusUnits, false, s.shadowRadiusMapUnitScale );
  st->shadowColor = withTransparency( s.shadowColor, s.shadowTransparency );
  st->shapeDraw = s.shapeDraw;
  st->shapeType = s.shapeType;
  st->shapeSizeType = s.shapeSizeType;
  st->shapeSizePx = QPointF( s.scaleToPixelContext( s.shapeSize.x(), ctx, s.shapeSizeUnits, false, s.shapeSizeMapUnitScale ),
                             s.scaleToPixelContext( s.shapeSize.y(), ctx, s.shapeSizeUnits, false, s.shapeSizeMapUnitScale ) );
  st->shapeOffsetPx = QPointF( s.scaleToPixelContext( s.shapeOffset.x(), ctx, s.shapeOffsetUnits, false, s.shapeOffsetMapUnitScale ),
                               s.scaleToPixelContext( s.shapeOffset.y(), ctx, s.shapeOffsetUnits, false, s.shapeOffsetMapUnitScale ) );
  st->shapeRadiiPx = QPointF( s.scaleToPixelContext( s.shapeRadii.x(), ctx, s.shapeRadiiUnits, false, s.shapeRadiiMapUnitScale ),
                              s.scaleToPixelContext( s.shapeRadii.y(), ctx, s.shapeRadiiUnits, false, s.shapeRadiiMapUnitScale ) );
  st->shapeFillColor = withTransparency( s.shapeFillColor, s.shapeTransparency );
  st->shapeBorderColor = withTransparency( s.shapeBorderColor, s.shapeTransparency );
  st->shapeBorderPx = s.scaleToPixelContext( s.shapeBorderWidth, ctx, s.shapeBorderWidthUnits, false, s.shapeBorderWidthMapUnitScale );
  st->shapeJoin = s.shapeJoinStyle;
  // An unusable pixel size means the label is not drawn (see registerFeature()).
  if ( px <= 0 )
    st->font.setPixelSize( 1 ), st->textColor.setAlpha( 0 );
  return st;
}

int OrvPalLabeling::prepareLayer( OrvVectorLayer *layer, QStringList &attrNames, OrvRenderContext &ctx )
{
  // Text needs the fonts of a GUI application; without one nothing is labelled.
  if ( !layer || !OrvGuiApplication::isRunning() )
    return 0;
  std::unique_ptr<LayerData> d( new LayerData );
  d->settings.readFromLayer( layer );
  OrvPalLayerSettings &s = d->settings;
  if ( !s.enabled || !s.drawLabels || s.fieldName.isEmpty() )
    return 0;
  if ( s.scaleVisibility )
  {
    const double scale = ctx.rendererScale();
    if ( ( s.scaleMin > 0 && scale < s.scaleMin ) || ( s.scaleMax > 0 && scale > s.scaleMax ) )
      return 0;
  }
  d->fields = layer->fields();
  s.mCurFields = d->fields;
  if ( s.isExpression )
  {
    d->expression.reset( new OrvExpression( s.fieldName ) );
    if ( d->expression->hasParserError() )
      return 0;
    d->expression->prepare( d->fields );
    const QStringList cols = d->expression->referencedColumns();
    for ( const QString &c : cols )
      if ( !attrNames.contains( c ) )
        attrNames.append( c );
  }
  else
  {
    d->fieldIndex = d->fields.indexFromName( s.fieldName );
    if ( d->fieldIndex < 0 )
      return 0;
    s.fieldIndex = d->fieldIndex;
    if ( !attrNames.contains( s.fieldName ) )
      attrNames.append( s.fieldName );
  }
  for ( auto it = s.dataDefinedProperties.begin(); it != s.dataDefinedProperties.end(); ++it )
  {
    OrvDataDefined *dd = it.value();
    if ( !dd || !dd->isActive() )
      continue;
    d->anyDataDefined = true;
    dd->prepareExpression( d->fields );
    for ( const QString &c : dd->referencedColumns( d->fields ) )
      if ( !c.isEmpty() && !attrNames.contains( c ) )
        attrNames.append( c );
  }
  if ( !mHaveMap )
  {
    mMapToPixel = ctx.mapToPixel();
    mScale = ctx.rendererScale();
  }
  d->style = styleFor( s, ctx );
  d->metrics.reset( new QFontMetricsF( d->style->font ) );
  d->ct = ctx.coordinateTransform();
  s.ct = d->ct;
  s.xform = &mMapToPixel;
  const QString id = layer->id();
  d->index = layerIndex( id );
  delete mActiveLayers.take( id );
  mActiveLayers.insert( id, d.release() );
  return 1;
}

int OrvPalLabeling::layerIndex( const QString &layerId )
{
  int index = mLayerIds.indexOf( layerId );
  if ( index < 0 )
  {
    index = mLayerIds.size();
    mLayerIds.append( layerId );
  }
  return index;
}

/**
 * The feature's geometry in output pixels, through ct into map coordinates
 * first; false when it has none or it cannot be transformed.
 */
bool OrvPalLabeling::featureToPixels( const OrvFeature &feat, const OrvCoordinateTransform *ct, const OrvMapToPixel &m2p,
                                      OrvLabelPlacerFeature::Kind &kind, QVector<QVector<QPolygonF>> &parts )
{
  const OrvGeometry *featGeom = feat.constGeometry();
  if ( !featGeom || featGeom->isEmpty() )
    return false;
  OrvGeometry geom( *featGeom );
  if ( ct )
  {
    try
    {
      if ( geom.transform( *ct ) != 0 )
        return false;
    }
    catch ( const std::exception & )
    {
      return false;
    }
  }
  toPixels( geom, m2p, kind, parts );
  return true;
}

void OrvPalLabeling::ensurePlacer( const OrvRenderContext &context )
{
  if ( mPlacer )
    return;
  QSizeF size = mMapSize;
  if ( !mHaveMap || size.isEmpty() )
  {
    const QPainter *p = context.constPainter();
    if ( p && p->device() )
      size = QSizeF( p->device()->width(), p->device()->height() );
    else
      size = QSizeF( 1, 1 );
    mMapSize = size;
  }
  mPlacer.reset( new OrvLabelPlacer( mMapSize, mCandPoint, mCandLine, mCandPolygon ) );
  mPlacer->setShowPartials( mShowingPartialsLabels );
  mPlacer->setKeepCandidates( mShowingCandidates );
}

void OrvPalLabeling::registerFeature( const QString &layerID, OrvFeature &feat, OrvRenderContext &context )
{
  LayerData *d = mActiveLayers.value( layerID, nullptr );
  if ( !d )
    return;
  OrvPalLayerSettings &s = d->settings;
  if ( s.limitNumLabels && d->count >= s.maxNumLabels )
    return;
  ensurePlacer( context );

  const bool dd = d->anyDataDefined;
  auto ddValue = [&]( OrvPalLayerSettings::DataDefinedProperties p ) {
    return dd ? s.dataDefinedValue( p, feat, d->fields ) : QVariant();
  };
  if ( dd )
  {
    bool show = true;
    if ( toBool( ddValue( OrvPalLayerSettings::Show ), show ) && !show )
      return;
    bool scaleVis = s.scaleVisibility;
    toBool( ddValue( OrvPalLayerSettings::ScaleVisibility ), scaleVis );
    if ( scaleVis )
    {
      double mn = s.scaleMin, mx = s.scaleMax;
      toDouble( ddValue( OrvPalLayerSettings::MinScale ), mn );
      toDouble( ddValue( OrvPalLayerSettings::MaxScale ), mx );
      if ( ( mn > 0 && mScale < mn ) || ( mx > 0 && mScale > mx ) )
        return;
    }
  }

  // The text.
  QVariant value;
  if ( d->expression )
  {
    value = d->expression->evaluate( &feat, d->fields );
    if ( d->expression->hasEvalError() )
      return;
  }
  else
  {
    if ( d->fieldIndex >= feat.attributes().size() )
      return;
    value = feat.attribute( d->fieldIndex );
  }
  if ( !value.isValid() || value.isNull() )
    return;
  QString text;
  bool numeric = false;
  const double number = value.toDouble( &numeric );
  bool formatNumbers = s.formatNumbers;
  if ( dd )
    toBool( ddValue( OrvPalLayerSettings::NumFormat ), formatNumbers );
  if ( formatNumbers && numeric && value.type() != QVariant::String )
  {
    double decimals = s.decimals;
    if ( dd )
      toDouble( ddValue( OrvPalLayerSettings::NumDecimals ), decimals );
    text = QString::number( number, 'f', std::clamp( static_cast<int>( decimals ), 0, 20 ) );
    if ( s.plusSign && number > 0 )
      text.prepend( '+' );
  }
  else
    text = value.toString();
  if ( s.useSubstitutions )
    text = s.substitutions.process( text );
  if ( text.isEmpty() )
    return;

  // The style, of the layer or the feature's own.
  OrvLabelStylePtr style = d->style;
  QFontMetricsF *metrics = d->metrics.get();
  std::unique_ptr<QFontMetricsF> ownMetrics;
  QString wrapChar = s.wrapChar;
  OrvLabelPlacerFeature f;
  f.layer = d->index;
  f.fid = feat.id();
  f.placement = s.placement;
  f.flags = s.placementFlags;
  f.distPx = s.distInMapUnits ? s.scaleToPixelContext( s.dist, context, OrvPalLayerSettings::MapUnits, false, s.distMapUnitScale )
                              : s.scaleToPixelContext( s.dist, context, OrvPalLayerSettings::MM );
  f.quadrant = s.quadOffset;
  f.xOffPx = s.labelOffsetInMapUnits ? s.scaleToPixelContext( s.xOffset, context, OrvPalLayerSettings::MapUnits, false, s.labelOffsetMapUnitScale )
                                     : s.scaleToPixelContext( s.xOffset, context, OrvPalLayerSettings::MM );
  f.yOffPx = s.labelOffsetInMapUnits ? s.scaleToPixelContext( s.yOffset, context, OrvPalLayerSettings::MapUnits, false, s.labelOffsetMapUnitScale )
                                     : s.scaleToPixelContext( s.yOffset, context, OrvPalLayerSettings::MM );
  if ( s.labelOffsetInMapUnits )
    f.yOffPx = -f.yOffPx; // map y grows upwards
  double angleDeg = s.angleOffset;
  f.maxAngleIn = s.maxCurvedCharAngleIn;
  f.maxAngleOut = s.maxCurvedCharAngleOut;
  f.repeatPx = s.scaleToPixelContext( s.repeatDistance, context, s.repeatDistanceUnit, false, s.repeatDistanceMapUnitScale );
  f.upsideDown = s.upsidedownLabels;
  double priority = s.priority;
  f.zIndex = s.zIndex;
  f.showAll = s.displayAll || mShowingAllLabels;
  f.obstacle = s.obstacle;
  f.obstacleFactor = s.obstacleFactor;
  f.fitInPolygon = s.fitInPolygonOnly;
  bool centroidWhole = s.centroidWhole;

  if ( dd )
  {
    OrvPalLayerSettings tmp;
    bool changed = false;
    QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> values;
    for ( auto it = s.dataDefinedProperties.constBegin(); it != s.dataDefinedProperties.constEnd(); ++it )
    {
      if ( !it.value() || !it.value()->isActive() )
        continue;
      const QVariant v = s.dataDefinedValue( it.key(), feat, d->fields );
      if ( v.isValid() && !v.isNull() )
        values.insert( it.key(), v );
    }
    static const OrvPalLayerSettings::DataDefinedProperties styleKeys[] = {
      OrvPalLayerSettings::Size, OrvPalLayerSettings::Bold, OrvPalLayerSettings::Italic, OrvPalLayerSettings::Underline,
      OrvPalLayerSettings::Strikeout, OrvPalLayerSettings::Color, OrvPalLayerSettings::Family, OrvPalLayerSettings::FontTransp,
      OrvPalLayerSettings::FontSizeUnit, OrvPalLayerSettings::BufferDraw, OrvPalLayerSettings::BufferSize, OrvPalLayerSettings::BufferColor,
      OrvPalLayerSettings::BufferTransp, OrvPalLayerSettings::BufferUnit, OrvPalLayerSettings::ShadowDraw, OrvPalLayerSettings::ShadowColor,
      OrvPalLayerSettings::ShadowOffsetDist, OrvPalLayerSettings::ShadowOffsetAngle, OrvPalLayerSettings::ShadowTransparency,
      OrvPalLayerSettings::ShapeDraw, OrvPalLayerSettings::ShapeFillColor, OrvPalLayerSettings::ShapeBorderColor, OrvPalLayerSettings::ShapeKind,
      OrvPalLayerSettings::ShapeBorderWidth, OrvPalLayerSettings::MultiLineHeight, OrvPalLayerSettings::MultiLineAlignment,
    };
    for ( auto k : styleKeys )
      if ( values.contains( k ) )
        changed = true;
    if ( changed )
    {
      tmp = s;
      dataDefinedTextStyle( tmp, values );
      dataDefinedTextFormatting( tmp, values );
      dataDefinedTextBuffer( tmp, values );
      dataDefinedShapeBackground( tmp, values );
      dataDefinedDropShadow( tmp, values );
      double size = 0;
      if ( values.contains( OrvPalLayerSettings::Size ) && ( !toDouble( values.value( OrvPalLayerSettings::Size ), size ) || !( size > 0 ) ) )
        return; // a zero, negative or unreadable size: no label
      style = styleFor( tmp, context );
      ownMetrics.reset( new QFontMetricsF( style->font ) );
      metrics = ownMetrics.get();
      wrapChar = tmp.wrapChar;
    }
    if ( values.contains( OrvPalLayerSettings::MultiLineWrapChar ) )
      wrapChar = values.value( OrvPalLayerSettings::MultiLineWrapChar ).toString();
    double v = 0;
    if ( toDouble( values.value( OrvPalLayerSettings::LabelDistance ), v ) )
      f.distPx = s.distInMapUnits ? s.scaleToPixelContext( v, context, OrvPalLayerSettings::MapUnits ) : s.scaleToPixelContext( v, context, OrvPalLayerSettings::MM );
    if ( toDouble( values.value( OrvPalLayerSettings::Rotation ), v ) )
      angleDeg = v;
    if ( toDouble( values.value( OrvPalLayerSettings::OffsetQuad ), v ) )
      f.quadrant = std::clamp( static_cast<int>( v ), 0, 8 );
    if ( values.contains( OrvPalLayerSettings::OffsetXY ) )
    {
      const QStringList xy = values.value( OrvPalLayerSettings::OffsetXY ).toString().split( ',' );
      bool okx = false, oky = false;
      if ( xy.size() == 2 )
      {
        const double x = xy.at( 0 ).toDouble( &okx ), y = xy.at( 1 ).toDouble( &oky );
        if ( okx && oky && std::isfinite( x ) && std::isfinite( y ) )
        {
          const OrvPalLayerSettings::SizeUnit unit = s.labelOffsetInMapUnits ? OrvPalLayerSettings::MapUnits : OrvPalLayerSettings::MM;
          f.xOffPx = s.scaleToPixelContext( x, context, unit );
          f.yOffPx = s.scaleToPixelContext( y, context, unit ) * ( s.labelOffsetInMapUnits ? -1 : 1 );
        }
      }
    }
    if ( toDouble( values.value( OrvPalLayerSettings::Priority ), v ) )
      priority = std::clamp( v, 0.0, 10.0 );
    if ( toDouble( values.value( OrvPalLayerSettings::ZIndex ), v ) )
      f.zIndex = v;
    bool b = false;
    if ( toBool( values.value( OrvPalLayerSettings::AlwaysShow ), b ) )
      f.alwaysShow = b;
    if ( toBool( values.value( OrvPalLayerSettings::IsObstacle ), b ) )
      f.obstacle = b;
    if ( toDouble( values.value( OrvPalLayerSettings::ObstacleFactor ), v ) )
      f.obstacleFactor = std::max( 0.0, v );
    if ( toBool( values.value( OrvPalLayerSettings::CentroidWhole ), b ) )
      centroidWhole = b;
    if ( values.contains( OrvPalLayerSettings::CurvedCharAngleInOut ) )
    {
      const QStringList io = values.value( OrvPalLayerSettings::CurvedCharAngleInOut ).toString().split( ',' );
      if ( io.size() == 2 )
      {
        bool ok1 = false, ok2 = false;
        const double in = io.at( 0 ).toDouble( &ok1 ), out = io.at( 1 ).toDouble( &ok2 );
        if ( ok1 && ok2 && std::isfinite( in ) && std::isfinite( out ) )
        {
          f.maxAngleIn = in;
          f.maxAngleOut = out;
        }
      }
    }
    // A fixed position in map units, aligned by the horizontal and vertical alignment.
    double px = 0, py = 0;
    if ( toDouble( values.value( OrvPalLayerSettings::PositionX ), px ) && toDouble( values.value( OrvPalLayerSettings::PositionY ), py ) )
    {
      double x = px, y = py;
      mMapToPixel.transformInPlace( x, y );
      if ( std::isfinite( x ) && std::isfinite( y ) )
      {
        f.fixedPosition = true;
        f.anchor = QPointF( x, y );
        const QString h = values.value( OrvPalLayerSettings::Hali ).toString().toLower();
        const QString vv = values.value( OrvPalLayerSettings::Vali ).toString().toLower();
        f.hali = h == QLatin1String( "center" ) ? 1 : ( h == QLatin1String( "right" ) ? 2 : 0 );
        f.vali = vv == QLatin1String( "top" ) ? 2 : ( ( vv == QLatin1String( "half" ) || vv == QLatin1String( "cap" ) ) ? 1 : 0 );
      }
    }
  }
  f.priority = priority;
  if ( !std::isfinite( angleDeg ) )
    angleDeg = 0;
  if ( angleDeg != 0 )
  {
    f.hasAngle = true;
    f.angle = -angleDeg * kPi / 180.0; // counter-clockwise on the map
  }
  if ( style->textColor.alpha() == 0 && style->font.pixelSize() <= 1 )
    return; // an unusable size
  if ( s.fontLimitPixelSize )
  {
    const int px = style->font.pixelSize();
    if ( px < s.fontMinPixelSize || px > s.fontMaxPixelSize )
      return;
  }

  // Lines and their sizes.
  f.text = text;
  f.lines = splitToLines( text, wrapChar );
  // A label claims the box of its ink: from the highest glyph of its first
  // line to the lowest of its last. Lines keep the font's spacing.
  const auto inkOf = [&]( const QString &t ) { return ownMetrics ? inkExtent( *metrics, t ) : d->ink( t ); };
  f.ascent = inkOf( f.lines.first() ).first;
  f.descent = inkOf( f.lines.last() ).second;
  f.lineSpacing = ( metrics->ascent() + metrics->descent() ) * style->lineHeight;
  double w = 0;
  for ( const QString &line : f.lines )
  {
    const double lw = ownMetrics ? metrics->horizontalAdvance( line ) : d->advance( line );
    f.lineWidths << lw;
    w = std::max( w, lw );
  }
  f.w = w;
  f.h = f.ascent + f.descent + ( f.lines.size() - 1 ) * f.lineSpacing;
  f.style = style;

  // The geometry, in output pixels.
  OrvLabelPlacerFeature::Kind kind = OrvLabelPlacerFeature::PointKind;
  QVector<QVector<QPolygonF>> parts;
  if ( !featureToPixels( feat, d->ct, mMapToPixel, kind, parts ) || parts.isEmpty() )
    return;
  f.kind = kind;

  // Placements that fit the geometry; anything else falls back to the usual one.
  switch ( kind )
  {
    case OrvLabelPlacerFeature::PointKind:
      if ( f.placement != OrvPalLayerSettings::AroundPoint && f.placement != OrvPalLayerSettings::OverPoint
           && f.placement != OrvPalLayerSettings::OrderedPositionsAroundPoint )
        f.placement = OrvPalLayerSettings::AroundPoint;
      break;
    case OrvLabelPlacerFeature::LineKind:
      if ( f.placement != OrvPalLayerSettings::Line && f.placement != OrvPalLayerSettings::Curved && f.placement != OrvPalLayerSettings::Horizontal )
        f.placement = f.placement == OrvPalLayerSettings::PerimeterCurved ? OrvPalLayerSettings::Curved : OrvPalLayerSettings::Line;
      break;
    case OrvLabelPlacerFeature::PolygonKind:
      if ( f.placement < OrvPalLayerSettings::AroundPoint || f.placement > OrvPalLayerSettings::PerimeterCurved
           || f.placement == OrvPalLayerSettings::OrderedPositionsAroundPoint )
        f.placement = OrvPalLayerSettings::Horizontal;
      break;
  }
  if ( f.placement == OrvPalLayerSettings::Curved || f.placement == OrvPalLayerSettings::PerimeterCurved )
  {
    f.graphemes = splitToGraphemes( f.lines.join( ' ' ) );
    for ( const QString &g : f.graphemes )
      f.graphemeWidths << ( ownMetrics ? metrics->horizontalAdvance( g ) : d->advance( g ) );
    double gw = 0;
    for ( double x : f.graphemeWidths )
      gw += x;
    f.w = gw;
    const QPair<double, double> e = inkOf( f.lines.join( ' ' ) );
    f.ascent = e.first;
    f.descent = e.second;
    f.h = f.ascent + f.descent;
  }

  const double minSizePx = s.minFeatureSize > 0 ? s.minFeatureSize * context.scaleFactor() : 0;
  const bool fixed = f.fixedPosition;
  const QPointF fixedAnchor = f.anchor;
  auto addPart = [&]( const QVector<QPolygonF> &rings ) {
    if ( rings.isEmpty() || rings.first().isEmpty() )
      return;
    OrvLabelPlacerFeature pf = f;
    if ( kind == OrvLabelPlacerFeature::PointKind )
    {
      pf.anchor = fixed ? fixedAnchor : rings.first().first();
    }
    else if ( kind == OrvLabelPlacerFeature::LineKind )
    {
      if ( rings.first().size() < 2 || polylineLength( rings.first() ) < minSizePx )
        return;
      pf.parts = rings;
      if ( !fixed )
        pf.anchor = rings.first().at( rings.first().size() / 2 );
    }
    else
    {
      if ( rings.first().size() < 4 )
        return;
      if ( minSizePx > 0 && std::sqrt( ringArea( rings.first() ) ) < minSizePx )
        return;
      pf.parts = rings;
      if ( !fixed )
      {
        // The label point: the centroid, or a point inside when the centroid is not.
        QPolygonF ring = rings.first();
        double a = 0, cx = 0, cy = 0;
        for ( int i = 0, j = ring.size() - 1; i < ring.size(); j = i++ )
        {
          const double cross = ring.at( j ).x() * ring.at( i ).y() - ring.at( i ).x() * ring.at( j ).y();
          a += cross;
          cx += ( ring.at( j ).x() + ring.at( i ).x() ) * cross;
          cy += ( ring.at( j ).y() + ring.at( i ).y() ) * cross;
        }
        QPointF c = std::fabs( a ) > 1e-12 ? QPointF( cx / ( 3 * a ), cy / ( 3 * a ) ) : ring.boundingRect().center();
        bool inside = false;
        {
          OrvLabelPlacerFeature probe;
          probe.parts = rings;
          inside = QPolygonF( ring ).containsPoint( c, Qt::OddEvenFill );
          for ( int r = 1; r < rings.size() && inside; ++r )
            if ( rings.at( r ).containsPoint( c, Qt::OddEvenFill ) )
              inside = false;
        }
        if ( !inside && ( s.centroidInside || f.placement == OrvPalLayerSettings::Horizontal || f.placement == OrvPalLayerSettings::Free ) )
        {
          // Along the horizontal line through the middle, the widest inside stretch.
          const double y = ring.boundingRect().center().y();
          QVector<double> xs;
          for ( const QPolygonF &r : rings )
            for ( int i = 0, j = r.size() - 1; i < r.size(); j = i++ )
            {
              const QPointF &p1 = r.at( j ), &p2 = r.at( i );
              if ( ( p1.y() > y ) != ( p2.y() > y ) )
                xs << p1.x() + ( y - p1.y() ) * ( p2.x() - p1.x() ) / ( p2.y() - p1.y() );
            }
          std::sort( xs.begin(), xs.end() );
          double best = -1;
          for ( int i = 0; i + 1 < xs.size(); i += 2 )
            if ( xs.at( i + 1 ) - xs.at( i ) > best )
            {
              best = xs.at( i + 1 ) - xs.at( i );
              c = QPointF( ( xs.at( i ) + xs.at( i + 1 ) ) / 2, y );
            }
        }
        pf.anchor = c;
      }
    }
    mPlacer->addFeature( std::move( pf ) );
  };

  if ( parts.size() > 1 && !s.labelPerPart )
  {
    // One label for the whole feature: the first point, the longest line, the largest polygon.
    int best = 0;
    double bestSize = -1;
    for ( int i = 0; i < parts.size(); ++i )
    {
      double size = 0;
      if ( kind == OrvLabelPlacerFeature::LineKind )
        size = polylineLength( parts.at( i ).value( 0 ) );
      else if ( kind == OrvLabelPlacerFeature::PolygonKind )
        size = ringArea( parts.at( i ).value( 0 ) );
      if ( size > bestSize )
      {
        bestSize = size;
        best = i;
      }
    }
    Q_UNUSED( centroidWhole );
    addPart( parts.at( best ) );
  }
  else
  {
    for ( const QVector<QPolygonF> &part : parts )
      addPart( part );
  }

  // The feature keeps labels off itself when the layer is an obstacle.
  if ( f.obstacle )
  {
    for ( const QVector<QPolygonF> &part : parts )
    {
      if ( kind == OrvLabelPlacerFeature::PointKind )
      {
        if ( !part.isEmpty() && !part.first().isEmpty() )
          mPlacer->addObstaclePoint( d->index, f.fid, part.first().first(), std::max( 1.0, context.scaleFactor() ), f.obstacleFactor );
      }
      else
        mPlacer->addObstacle( d->index, f.fid, part, kind == OrvLabelPlacerFeature::PolygonKind && s.obstacleType == OrvPalLayerSettings::PolygonWhole,
                              f.obstacleFactor );
    }
  }
  ++d->count;
  ++s.mFeatsRegPal;
}

void OrvPalLabeling::dataDefinedTextStyle( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  double v = 0;
  bool b = false;
  QColor c;
  if ( toDouble( ddValues.value( OrvPalLayerSettings::Size ), v ) )
  {
    if ( v > 0 )
      tmpLyr.textFont.setPointSizeF( std::min( v, 10000.0 ) );
  }
  if ( ddValues.contains( OrvPalLayerSettings::FontSizeUnit ) )
  {
    const QString u = ddValues.value( OrvPalLayerSettings::FontSizeUnit ).toString().toLower();
    tmpLyr.fontSizeInMapUnits = u == QLatin1String( "mapunit" ) || u == QLatin1String( "mapunits" );
  }
  if ( ddValues.contains( OrvPalLayerSettings::Family ) )
  {
    const QString fam = ddValues.value( OrvPalLayerSettings::Family ).toString();
    if ( !fam.isEmpty() )
      tmpLyr.textFont.setFamily( fam );
  }
  if ( toBool( ddValues.value( OrvPalLayerSettings::Bold ), b ) )
    tmpLyr.textFont.setBold( b );
  if ( toBool( ddValues.value( OrvPalLayerSettings::Italic ), b ) )
    tmpLyr.textFont.setItalic( b );
  if ( toBool( ddValues.value( OrvPalLayerSettings::Underline ), b ) )
    tmpLyr.textFont.setUnderline( b );
  if ( toBool( ddValues.value( OrvPalLayerSettings::Strikeout ), b ) )
    tmpLyr.textFont.setStrikeOut( b );
  if ( toColor( ddValues.value( OrvPalLayerSettings::Color ), c ) )
    tmpLyr.textColor = c;
  if ( toDouble( ddValues.value( OrvPalLayerSettings::FontTransp ), v ) )
    tmpLyr.textTransp = std::clamp( static_cast<int>( v ), 0, 100 );
  if ( toDouble( ddValues.value( OrvPalLayerSettings::FontLetterSpacing ), v ) )
    tmpLyr.textFont.setLetterSpacing( QFont::AbsoluteSpacing, v );
  if ( toDouble( ddValues.value( OrvPalLayerSettings::FontWordSpacing ), v ) )
    tmpLyr.textFont.setWordSpacing( v );
}

void OrvPalLabeling::dataDefinedTextFormatting( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  double v = 0;
  if ( ddValues.contains( OrvPalLayerSettings::MultiLineWrapChar ) )
    tmpLyr.wrapChar = ddValues.value( OrvPalLayerSettings::MultiLineWrapChar ).toString();
  if ( toDouble( ddValues.value( OrvPalLayerSettings::MultiLineHeight ), v ) && v > 0 )
    tmpLyr.multilineHeight = v;
  if ( ddValues.contains( OrvPalLayerSettings::MultiLineAlignment ) )
  {
    const QString a = ddValues.value( OrvPalLayerSettings::MultiLineAlignment ).toString().toLower();
    if ( a == QLatin1String( "center" ) )
      tmpLyr.multilineAlign = OrvPalLayerSettings::MultiCenter;
    else if ( a == QLatin1String( "right" ) )
      tmpLyr.multilineAlign = OrvPalLayerSettings::MultiRight;
    else if ( a == QLatin1String( "follow" ) )
      tmpLyr.multilineAlign = OrvPalLayerSettings::MultiFollowPlacement;
    else if ( a == QLatin1String( "left" ) )
      tmpLyr.multilineAlign = OrvPalLayerSettings::MultiLeft;
  }
}

void OrvPalLabeling::dataDefinedTextBuffer( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  double v = 0;
  bool b = false;
  QColor c;
  if ( toBool( ddValues.value( OrvPalLayerSettings::BufferDraw ), b ) )
    tmpLyr.bufferDraw = b;
  if ( toDouble( ddValues.value( OrvPalLayerSettings::BufferSize ), v ) )
    tmpLyr.bufferSize = std::max( 0.0, v );
  if ( toColor( ddValues.value( OrvPalLayerSettings::BufferColor ), c ) )
    tmpLyr.bufferColor = c;
  if ( toDouble( ddValues.value( OrvPalLayerSettings::BufferTransp ), v ) )
    tmpLyr.bufferTransp = std::clamp( static_cast<int>( v ), 0, 100 );
  if ( ddValues.contains( OrvPalLayerSettings::BufferUnit ) )
  {
    const QString u = ddValues.value( OrvPalLayerSettings::BufferUnit ).toString().toLower();
    tmpLyr.bufferSizeInMapUnits = u == QLatin1String( "mapunit" ) || u == QLatin1String( "mapunits" );
  }
}

void OrvPalLabeling::dataDefinedShapeBackground( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  double v = 0;
  bool b = false;
  QColor c;
  if ( toBool( ddValues.value( OrvPalLayerSettings::ShapeDraw ), b ) )
    tmpLyr.shapeDraw = b;
  if ( ddValues.contains( OrvPalLayerSettings::ShapeKind ) )
  {
    const QString k = ddValues.value( OrvPalLayerSettings::ShapeKind ).toString().toLower();
    static const char *const names[] = { "rectangle", "square", "ellipse", "circle", "svg" };
    for ( int i = 0; i < 5; ++i )
      if ( k == QLatin1String( names[i] ) )
        tmpLyr.shapeType = static_cast<OrvPalLayerSettings::ShapeType>( i );
  }
  if ( toColor( ddValues.value( OrvPalLayerSettings::ShapeFillColor ), c ) )
    tmpLyr.shapeFillColor = c;
  if ( toColor( ddValues.value( OrvPalLayerSettings::ShapeBorderColor ), c ) )
    tmpLyr.shapeBorderColor = c;
  if ( toDouble( ddValues.value( OrvPalLayerSettings::ShapeBorderWidth ), v ) )
    tmpLyr.shapeBorderWidth = std::max( 0.0, v );
  if ( toDouble( ddValues.value( OrvPalLayerSettings::ShapeTransparency ), v ) )
    tmpLyr.shapeTransparency = std::clamp( static_cast<int>( v ), 0, 100 );
  if ( toDouble( ddValues.value( OrvPalLayerSettings::ShapeSizeX ), v ) )
    tmpLyr.shapeSize.setX( v );
  if ( toDouble( ddValues.value( OrvPalLayerSettings::ShapeSizeY ), v ) )
    tmpLyr.shapeSize.setY( v );
}

void OrvPalLabeling::dataDefinedDropShadow( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  double v = 0;
  bool b = false;
  QColor c;
  if ( toBool( ddValues.value( OrvPalLayerSettings::ShadowDraw ), b ) )
    tmpLyr.shadowDraw = b;
  if ( toColor( ddValues.value( OrvPalLayerSettings::ShadowColor ), c ) )
    tmpLyr.shadowColor = c;
  if ( toDouble( ddValues.value( OrvPalLayerSettings::ShadowOffsetDist ), v ) )
    tmpLyr.shadowOffsetDist = v;
  if ( toDouble( ddValues.value( OrvPalLayerSettings::ShadowOffsetAngle ), v ) )
    tmpLyr.shadowOffsetAngle = static_cast<int>( v );
  if ( toDouble( ddValues.value( OrvPalLayerSettings::ShadowTransparency ), v ) )
    tmpLyr.shadowTransparency = std::clamp( static_cast<int>( v ), 0, 100 );
  if ( toDouble( ddValues.value( OrvPalLayerSettings::ShadowRadius ), v ) )
    tmpLyr.shadowRadius = std::max( 0.0, v );
}

void OrvPalLabeling::deleteTemporaryData()
{
  mPlacer.reset();
}

namespace
{
  // Where line i of a placed label starts on its baseline, in its box from (0, 0) to (w, h), y down.
  QPointF lineOrigin( const OrvLabelPlacerFeature &f, int quadrant, int i )
  {
    int align = f.style->align;
    if ( align == 3 )
      align = ( quadrant % 3 == 0 ) ? 2 : ( quadrant % 3 == 1 ? 1 : 0 );
    const double lw = f.lineWidths.value( i );
    double x = 0;
    if ( align == 1 )
      x = ( f.w - lw ) / 2;
    else if ( align == 2 )
      x = f.w - lw;
    return QPointF( x, f.ascent + i * f.lineSpacing );
  }

  // The text of a placed label as a path, in its box.
  QPainterPath textPath( const OrvLabelPlacerFeature &f, int quadrant )
  {
    QPainterPath path;
    for ( int i = 0; i < f.lines.size(); ++i )
      path.addText( lineOrigin( f, quadrant, i ), f.style->font, f.lines.at( i ) );
    return path;
  }

  // The label's background shape, shadow, buffer and text (as path) in that
  // order; the text's decorations hang from the baseline of its first line.
  // Without withText, the shape alone: the caller writes the text itself.
  void drawComponents( QPainter *p, const OrvLabelStyle &st, const QPainterPath &path, const QRectF &box, double baseline, bool withText = true )
  {
    QPainterPath bufferPath;
    if ( st.bufferDraw && st.bufferPx > 0 )
    {
      QPainterPathStroker stroker;
      stroker.setWidth( 2 * st.bufferPx );
      stroker.setJoinStyle( st.bufferJoin );
      stroker.setCapStyle( Qt::RoundCap );
      bufferPath = stroker.createStroke( path );
      if ( !st.bufferNoFill )
        bufferPath = bufferPath.united( path );
    }
    QPainterPath shapePath;
    if ( st.shapeDraw )
    {
      QRectF r = box;
      if ( st.shapeSizeType == OrvPalLayerSettings::SizeFixed && st.shapeSizePx.x() > 0 && st.shapeSizePx.y() > 0 )
        r = QRectF( box.center().x() - st.shapeSizePx.x() / 2, box.center().y() - st.shapeSizePx.y() / 2, st.shapeSizePx.x(), st.shapeSizePx.y() );
      else
        r = box.adjusted( -st.shapeSizePx.x(), -st.shapeSizePx.y(), st.shapeSizePx.x(), st.shapeSizePx.y() );
      if ( st.shapeType == OrvPalLayerSettings::ShapeSquare || st.shapeType == OrvPalLayerSettings::ShapeCircle )
      {
        const double side = std::max( r.width(), r.height() );
        r = QRectF( r.center().x() - side / 2, r.center().y() - side / 2, side, side );
      }
      r.translate( st.shapeOffsetPx );
      if ( st.shapeType == OrvPalLayerSettings::ShapeEllipse || st.shapeType == OrvPalLayerSettings::ShapeCircle )
      {
        // The ellipse holds the box: its axes are the box's times the square root of two.
        const QPointF c = r.center();
        const double k = std::sqrt( 2.0 );
        r = QRectF( c.x() - r.width() * k / 2, c.y() - r.height() * k / 2, r.width() * k, r.height() * k );
        shapePath.addEllipse( r );
      }
      else
        shapePath.addRoundedRect( r, st.shapeRadiiPx.x(), st.shapeRadiiPx.y() );
    }

    if ( st.shadowDraw )
    {
      QPainterPath shadow;
      switch ( st.shadowUnder )
      {
        case OrvPalLayerSettings::ShadowText:
          shadow = path;
          break;
        case OrvPalLayerSettings::ShadowBuffer:
          shadow = bufferPath.isEmpty() ? path : bufferPath;
          break;
        case OrvPalLayerSettings::ShadowShape:
          shadow = shapePath.isEmpty() ? path : shapePath;
          break;
        default:
          shadow = !shapePath.isEmpty() ? shapePath : ( !bufferPath.isEmpty() ? bufferPath : path );
          break;
      }
      p->save();
      p->translate( st.shadowDx, st.shadowDy );
      // A soft edge: the shape widened in fading steps.
      const int steps = std::clamp( static_cast<int>( st.shadowRadiusPx ), 0, 8 );
      for ( int i = steps; i > 0; --i )
      {
        QColor c = st.shadowColor;
        c.setAlphaF( c.alphaF() / ( steps + 1 ) );
        p->strokePath( shadow, QPen( c, 2.0 * i * st.shadowRadiusPx / steps, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin ) );
      }
      p->fillPath( shadow, st.shadowColor );
      p->restore();
    }
    if ( !shapePath.isEmpty() )
    {
      p->fillPath( shapePath, st.shapeFillColor );
      if ( st.shapeBorderPx > 0 )
        p->strokePath( shapePath, QPen( st.shapeBorderColor, st.shapeBorderPx, Qt::SolidLine, Qt::FlatCap, st.shapeJoin ) );
    }
    if ( !bufferPath.isEmpty() )
      p->fillPath( bufferPath, st.bufferColor );
    if ( !withText )
      return;
    p->setCompositionMode( st.blendMode );
    p->fillPath( path, st.textColor );
    if ( st.font.underline() || st.font.strikeOut() )
    {
      // addText() leaves out the decorations.
      const QFontMetricsF fm( st.font );
      const QRectF br = path.boundingRect();
      if ( st.font.underline() )
        p->fillRect( QRectF( br.left(), baseline + fm.underlinePos(), br.width(), std::max( 1.0, fm.lineWidth() ) ), st.textColor );
      if ( st.font.strikeOut() )
        p->fillRect( QRectF( br.left(), baseline - fm.strikeOutPos(), br.width(), std::max( 1.0, fm.lineWidth() ) ), st.textColor );
    }
    p->setCompositionMode( QPainter::CompositionMode_SourceOver );
  }
}

void OrvPalLabeling::drawPlaced( QPainter *painter, const OrvPlacedLabel &placed )
{
  const OrvLabelPlacerFeature &f = mPlacer->features().at( placed.feature );
  if ( !f.style )
    return;
  const OrvLabelStyle &st = *f.style;
  if ( mDrawLabelRectOnly )
  {
    painter->save();
    painter->setPen( QPen( st.textColor, 1 ) );
    painter->setBrush( Qt::NoBrush );
    painter->drawPolygon( placed.outline );
    painter->restore();
    return;
  }
  painter->save();
  if ( placed.pos.glyphs.isEmpty() )
  {
    painter->translate( placed.pos.center );
    painter->rotate( placed.pos.angle * 180.0 / kPi );
    painter->translate( -f.w / 2, -f.h / 2 );
    const QRectF box( 0, 0, f.w, f.h );
    if ( !st.bufferDraw && !st.shadowDraw && qFuzzyIsNull( placed.pos.angle ) )
    {
      // Upright text with nothing drawn around its outline: written with
      // the painter's cached glyphs rather than filled as outlines.
      drawComponents( painter, st, QPainterPath(), box, f.ascent, false );
      painter->setCompositionMode( st.blendMode );
      painter->setFont( st.font );
      painter->setPen( st.textColor );
      for ( int i = 0; i < f.lines.size(); ++i )
        painter->drawText( lineOrigin( f, placed.pos.quadrant, i ), f.lines.at( i ) );
    }
    else
      drawComponents( painter, st, textPath( f, placed.pos.quadrant ), box, f.ascent );
  }
  else
  {
    // Along the line: all glyphs as one path in output coordinates.
    QPainterPath path;
    for ( const OrvLabelGlyph &g : placed.pos.glyphs )
    {
      QPainterPath gp;
      gp.addText( QPointF( 0, 0 ), st.font, g.text );
      QTransform t;
      t.translate( g.pos.x(), g.pos.y() );
      t.rotate( g.angle * 180.0 / kPi );
      path.addPath( t.map( gp ) );
    }
    drawComponents( painter, st, path, placed.outline.boundingRect(), QFontMetricsF( st.font ).ascent() );
  }
  painter->restore();
}

void OrvPalLabeling::drawLabeling( OrvRenderContext &context )
{
  delete mResults;
  mResults = new OrvLabelingResults();
  QPainter *painter = context.painter();
  ensurePlacer( context );
  mPlacer->run();
  mCandidates.clear();
  if ( mShowingCandidates )
  {
    for ( const auto &c : mPlacer->candidates() )
      mCandidates.append( OrvLabelCandidate( c.first, c.second ) );
  }

  // Lower z-index first; the order of placement otherwise.
  QVector<int> order( mPlacer->placed().size() );
  std::iota( order.begin(), order.end(), 0 );
  std::stable_sort( order.begin(), order.end(), [this]( int a, int b ) {
    return mPlacer->features().at( mPlacer->placed().at( a ).feature ).zIndex < mPlacer->features().at( mPlacer->placed().at( b ).feature ).zIndex;
  } );

  if ( painter && painter->isActive() && !context.renderingStopped() )
  {
    painter->save();
    painter->setRenderHint( QPainter::Antialiasing, true );
    if ( mShowingCandidates )
    {
      painter->setPen( QPen( QColor( 0, 0, 0, 64 ), 0 ) );
      painter->setBrush( Qt::NoBrush );
      for ( const OrvLabelCandidate &c : mCandidates )
        painter->drawRect( c.rect );
    }
    for ( int i : order )
    {
      if ( context.renderingStopped() )
        break;
      const OrvPlacedLabel &placed = mPlacer->placed().at( i );
      if ( mPlacer->features().at( placed.feature ).isDiagram )
        drawDiagram( context, placed );
      else
        drawPlaced( painter, placed );
      if ( mShowingShadowRects )
      {
        painter->save();
        painter->setPen( QPen( QColor( 255, 0, 0, 128 ), 0 ) );
        painter->setBrush( Qt::NoBrush );
        painter->drawPolygon( mPlacer->placed().at( i ).outline );
        painter->restore();
      }
    }
    painter->restore();
  }

  // What was placed, in map coordinates.
  const double mupp = mMapToPixel.mapUnitsPerPixel();
  for ( int i : order )
  {
    const OrvPlacedLabel &pl = mPlacer->placed().at( i );
    const OrvLabelPlacerFeature &f = mPlacer->features().at( pl.feature );
    QVector<OrvPoint> corners;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    for ( int k = 0; k < pl.outline.size(); ++k )
    {
      const OrvPoint m = mMapToPixel.toMapCoordinatesF( pl.outline.at( k ).x(), pl.outline.at( k ).y() );
      corners << m;
      if ( k == 0 )
      {
        xmin = xmax = m.x();
        ymin = ymax = m.y();
      }
      xmin = std::min( xmin, m.x() );
      xmax = std::max( xmax, m.x() );
      ymin = std::min( ymin, m.y() );
      ymax = std::max( ymax, m.y() );
    }
    const QString layerId = mLayerIds.value( f.layer );
    mResults->addLabel( OrvLabelPosition( static_cast<int>( f.fid ), -pl.pos.angle * 180.0 / kPi, corners, OrvRectangle( xmin, ymin, xmax, ymax ),
                                          f.w * mupp, f.h * mupp, layerId, f.text, f.style ? f.style->font : QFont(), pl.pos.upsideDown,
                                          f.isDiagram, false, layerId ) );
  }
}

void OrvPalLabeling::exit()
{
  clearActiveLayers();
  mPlacer.reset();
  mLayerIds.clear();
  mHaveMap = false;
}

QList<OrvLabelPosition> OrvPalLabeling::labelsAtPosition( const OrvPoint &p )
{
  return mResults ? mResults->labelsAtPosition( p ) : QList<OrvLabelPosition>();
}

QList<OrvLabelPosition> OrvPalLabeling::labelsWithinRect( const OrvRectangle &r )
{
  return mResults ? mResults->labelsWithinRect( r ) : QList<OrvLabelPosition>();
}

OrvPalLabeling *OrvPalLabeling::clone()
{
  return new OrvPalLabeling( *this );
}

OrvLabelingResults *OrvPalLabeling::takeResults()
{
  OrvLabelingResults *r = mResults;
  mResults = nullptr;
  return r;
}

QPair<double, double> OrvPalLabeling::inkExtent( const QFontMetricsF &metrics, const QString &text )
{
  const QRectF ink = metrics.tightBoundingRect( text );
  if ( ink.isEmpty() || !std::isfinite( ink.top() ) || !std::isfinite( ink.bottom() ) )
    return qMakePair( metrics.ascent(), metrics.descent() );
  // The baseline always lies within the box, so labels of one line share it.
  return qMakePair( std::max( 0.0, -ink.top() ), std::max( 0.0, ink.bottom() ) );
}

QStringList OrvPalLabeling::splitToLines( const QString &text, const QString &wrapCharacter )
{
  QStringList lines = text.split( '\n' );
  if ( !wrapCharacter.isEmpty() && wrapCharacter != QLatin1String( "\n" ) )
  {
    QStringList split;
    for ( const QString &line : lines )
      split << line.split( wrapCharacter );
    lines = split;
  }
  return lines;
}

QStringList OrvPalLabeling::splitToGraphemes( const QString &text )
{
  QStringList out;
  QTextBoundaryFinder finder( QTextBoundaryFinder::Grapheme, text );
  int prev = 0;
  while ( finder.toNextBoundary() != -1 )
  {
    const int pos = finder.position();
    if ( pos > prev )
      out << text.mid( prev, pos - prev );
    prev = pos;
  }
  return out;
}

bool OrvPalLabeling::geometryRequiresPreparation( const OrvGeometry *geometry, const OrvRenderContext &context, const OrvCoordinateTransform *ct,
                                                  OrvGeometry *clipGeometry )
{
  Q_UNUSED( context );
  if ( !geometry )
    return false;
  if ( ct )
    return true;
  if ( clipGeometry && !clipGeometry->contains( geometry ) )
    return true;
  if ( geometry->type() == Orvo::Polygon && !geometry->isGeosValid() )
    return true;
  return false;
}

OrvGeometry *OrvPalLabeling::prepareGeometry( const OrvGeometry *geometry, OrvRenderContext &context, const OrvCoordinateTransform *ct,
                                              OrvGeometry *clipGeometry )
{
  Q_UNUSED( context );
  if ( !geometry || geometry->isEmpty() )
    return nullptr;
  std::unique_ptr<OrvGeometry> g( new OrvGeometry( *geometry ) );
  if ( ct )
  {
    try
    {
      if ( g->transform( *ct ) != 0 )
        return nullptr;
    }
    catch ( const std::exception & )
    {
      return nullptr;
    }
  }
  if ( g->type() == Orvo::Polygon && !g->isGeosValid() )
  {
    std::unique_ptr<OrvGeometry> fixed( g->buffer( 0, 0 ) );
    if ( !fixed || fixed->isEmpty() )
      return nullptr;
    g = std::move( fixed );
  }
  if ( clipGeometry && !clipGeometry->contains( g.get() ) )
  {
    std::unique_ptr<OrvGeometry> clipped( g->intersection( clipGeometry ) );
    if ( !clipped || clipped->isEmpty() )
      return nullptr;
    g = std::move( clipped );
  }
  return g.release();
}

bool OrvPalLabeling::checkMinimumSizeMM( const OrvRenderContext &context, const OrvGeometry *geom, double minSize )
{
  if ( !geom )
    return false;
  if ( minSize <= 0 )
    return true;
  const double mupp = context.mapToPixel().mapUnitsPerPixel();
  const double factor = context.scaleFactor();
  if ( !( mupp > 0 ) || !( factor > 0 ) )
    return true;
  const double mapUnitsPerMM = mupp * factor;
  switch ( geom->type() )
  {
    case Orvo::Line:
      return geom->length() / mapUnitsPerMM >= minSize;
    case Orvo::Polygon:
      return std::sqrt( geom->area() ) / mapUnitsPerMM >= minSize;
    default:
      return true;
  }
}

void OrvPalLabeling::drawLabelBackground( OrvRenderContext &context, OrvLabelComponent component, const OrvPalLayerSettings &tmpLyr )
{
  QPainter *p = context.painter();
  if ( !p || !p->isActive() || !tmpLyr.shapeDraw )
    return;
  OrvPalLabeling engine;
  const OrvLabelStylePtr st = engine.styleFor( tmpLyr, context );
  const double w = component.size().x(), h = component.size().y();
  QRectF box( -w / 2, -h / 2, w, h );
  OrvLabelStyle only = *st;
  only.shadowDraw = false;
  only.bufferDraw = false;
  only.textColor = Qt::transparent;
  p->save();
  p->translate( component.center().x() + component.offset().x(), component.center().y() + component.offset().y() );
  if ( component.useRotation() )
    p->rotate( -( component.rotation() + component.rotationOffset() ) );
  drawComponents( p, only, QPainterPath(), box, 0.0, false );
  p->restore();
}

void OrvPalLabeling::drawLabelBuffer( OrvRenderContext &context, const OrvLabelComponent &component, const OrvPalLayerSettings &tmpLyr )
{
  QPainter *p = context.painter();
  if ( !p || !p->isActive() || component.text().isEmpty() )
    return;
  OrvPalLabeling engine;
  OrvLabelStyle st = *engine.styleFor( tmpLyr, context );
  st.bufferDraw = tmpLyr.bufferSize > 0;
  st.shadowDraw = false;
  st.shapeDraw = false;
  st.textColor = Qt::transparent;
  QPainterPath path;
  path.addText( QPointF( 0, 0 ), st.font, component.text() );
  p->save();
  p->translate( component.origin().x(), component.origin().y() );
  if ( component.useRotation() )
    p->rotate( -component.rotation() );
  drawComponents( p, st, path, path.boundingRect(), 0.0 );
  p->restore();
}

void OrvPalLabeling::drawLabelShadow( OrvRenderContext &context, const OrvLabelComponent &component, const OrvPalLayerSettings &tmpLyr )
{
  QPainter *p = context.painter();
  if ( !p || !p->isActive() )
    return;
  OrvPalLabeling engine;
  OrvLabelStyle st = *engine.styleFor( tmpLyr, context );
  st.shadowDraw = true;
  st.shadowUnder = OrvPalLayerSettings::ShadowShape;
  st.bufferDraw = false;
  st.shapeDraw = false;
  st.textColor = Qt::transparent;
  const double w = component.size().x(), h = component.size().y();
  QPainterPath shape;
  if ( !component.text().isEmpty() )
    shape.addText( QPointF( -w / 2, h / 2 ), st.font, component.text() );
  else
    shape.addRect( QRectF( -w / 2, -h / 2, w, h ) );
  p->save();
  p->translate( component.center().x(), component.center().y() );
  if ( component.useRotation() )
    p->rotate( -component.rotation() );
  st.shapeDraw = false;
  drawComponents( p, st, shape, shape.boundingRect(), h / 2 );
  p->restore();
}
