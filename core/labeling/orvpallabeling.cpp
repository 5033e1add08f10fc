// The label engine: its settings, the layers it prepares for a map, placing
// the labels and what it keeps of them. Building the features, the
// data-defined values and drawing have files of their own.

#include "labeling/orvpallabeling.h"

#include <QFontMetricsF>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <cmath>

#include "app/orvmessagelog.h"
#include "crs/orvcoordinatetransform.h"
#include "expressions/orvdatadefined.h"
#include "expressions/orvexpression.h"
#include "geometry/orvgeometry.h"
#include "runtime/orvguiapplication.h"
#include "rendering/orvlabelingresults.h"
#include "layers/orvmaplayerregistry.h"
#include "rendering/orvmaprenderer.h"
#include "rendering/orvmapsettings.h"
#include "rendering/orvrendercontext.h"
#include "vector/orvvectorlayer.h"

#include "labeling/orvpallabeling_p.h"

using namespace OrvPalLabelingPrivate;

namespace
{
  OrvLabelingEngineInterface *makeDefaultEngine() { return new OrvPalLabeling(); }
  bool labelsLayer( OrvVectorLayer *layer ) { return OrvPalLabeling::staticWillUseLayer( layer ); }

  // The render jobs label with this engine.
  struct RegisterDefault
  {
    // Runs during static initialization, so the factory and the layer test are registered without
    // an explicit call.
    RegisterDefault() { OrvLabelingEngineInterface::setDefaultEngineFactory( &makeDefaultEngine, &labelsLayer ); }
  } sRegisterDefault;
}

// The interface's defaults for settings live here, with the settings record.
OrvPalLayerSettings &OrvLabelingEngineInterface::defaultLayerSettings()
{
  static thread_local OrvPalLayerSettings sDefault;
  // The record is reset on each call, so a reference kept from an earlier call on the same thread
  // sees the defaults again. Being thread_local, it is not shared between threads.
  sDefault = OrvPalLayerSettings();
  return sDefault;
}

OrvPalLayerSettings &OrvLabelingEngineInterface::layer( const QString &layerName )
{
  Q_UNUSED( layerName );
  return defaultLayerSettings();
}

OrvPalLabeling::OrvPalLabeling()
{
  loadEngineSettings();
}

// Members left out of the list take their initial values: the copy has no prepared layers, placer,
// results or noted problems, and mHaveMap is false until init() is called on it.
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
  // Without this test, assigning an engine to itself would drop its own prepared layers in exit().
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
  // exit() frees the prepared layers and the placer but not the results, which may be read after
  // it; they are deleted separately here unless takeResults() has handed them over.
  exit();
  delete mResults;
}

void OrvPalLabeling::loadEngineSettings()
{
  QSettings s;
  // The clamp keeps the cast within the Search values: a stored 9 becomes 4 (Falp), and text that
  // is no number reads as 0 (Chain).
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
  // The keys must match those in loadEngineSettings(). The shadow rectangle and rectangle-only
  // flags are not stored; they last only as long as the engine and its copies.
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
  // Removing the group removes the keys below it. This has to come first, because the constructor
  // of the fresh engine assigned next reads the settings and finds only defaults once they are
  // gone. The assignment also drops the prepared layers through exit().
  s.remove( QStringLiteral( "orvo/labeling" ) );
  *this = OrvPalLabeling();
}

OrvPalLayerSettings &OrvPalLabeling::layer( const QString &layerName )
{
  // The lookup is by layer id, the key under which prepareLayer() stores its data. An id that was
  // not prepared gets the one shared fallback record, so the returned reference does not show
  // whether the layer is known.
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
  // A placer that already exists keeps the counts it was built with; new ones take effect when
  // ensurePlacer() builds the next.
  mCandPoint = candPoint;
  mCandLine = candLine;
  mCandPolygon = candPolygon;
}

void OrvPalLabeling::init( OrvMapRenderer *mr )
{
  // Without a renderer there is no map to set up, so only the state of the previous one is
  // dropped.
  if ( mr )
    init( mr->mapSettings() );
  else
    exit();
}

void OrvPalLabeling::init( const OrvMapSettings &mapSettings )
{
  // Clears the previous map before the new values are set; called after them, it would reset
  // mHaveMap. That flag makes prepareLayer() and ensurePlacer() use the map's values instead of
  // the render context's.
  exit();
  mMapSize = QSizeF( mapSettings.outputSize() );
  mMapToPixel = mapSettings.mapToPixel();
  mScale = mapSettings.scale();
  mHaveMap = true;
  mCandidates.clear();
  mProblems.clear();
}

void OrvPalLabeling::noteProblem( const QString &layerId, const QString &message )
{
  // Only the first reason per layer is kept and logged, so a layer that fails again does not fill
  // the log until the problems are taken or init() clears them.
  if ( mProblems.contains( layerId ) )
    return;
  mProblems.insert( layerId, message );
  OrvMessageLog::logMessage( message, QObject::tr( "Labeling" ) );
}

QMap<QString, QString> OrvPalLabeling::takeLayerProblems()
{
  QMap<QString, QString> problems;
  // The swap leaves the engine's map empty, so a problem is handed out once and a later failure of
  // the same layer can be noted again.
  problems.swap( mProblems );
  return problems;
}

bool OrvPalLabeling::staticWillUseLayer( OrvVectorLayer *layer )
{
  if ( !layer )
    return false;
  // Diagrams alone are enough, so the label settings are read only for layers without them.
  if ( layer->diagramsEnabled() )
    return true;
  const OrvPalLayerSettings s = OrvPalLayerSettings::fromLayer( layer );
  // A layer that draws no labels may still keep the others' labels off its features.
  return s.enabled && ( !s.fieldName.isEmpty() || ( !s.drawLabels && s.obstacle ) );
}

bool OrvPalLabeling::staticWillUseLayer( const QString &layerID )
{
  // An id that leads to no vector layer gives null from the cast, and so false.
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
  // take() gives null for an unknown id and deleting null does nothing, so a layer may be in
  // either hash, in both or in none.
  delete mActiveLayers.take( layerID );
  delete mActiveDiagramLayers.take( layerID );
}

// Returns 1 when the layer was prepared and 0 when it is not to be labelled. Fields the labels
// need are appended to attrNames without duplicates. The returns of 0 come before the first
// append, so a refused layer requests no fields, and its half-built data is freed by the
// unique_ptr.
int OrvPalLabeling::prepareLayer( OrvVectorLayer *layer, QStringList &attrNames, OrvRenderContext &ctx )
{
  // Text needs the fonts of a GUI application; without one nothing is labelled.
  if ( !layer || !OrvGuiApplication::isRunning() )
    return 0;
  std::unique_ptr<LayerData> d( new LayerData );
  d->settings.readFromLayer( layer );
  OrvPalLayerSettings &s = d->settings;
  if ( !s.enabled )
    return 0;
  d->obstacleOnly = !s.drawLabels;
  // The two kinds of layer need different things: one without labels must be an obstacle, one with
  // labels must name a field or an expression. This agrees with the test in staticWillUseLayer().
  if ( d->obstacleOnly ? !s.obstacle : s.fieldName.isEmpty() )
    return 0;
  if ( s.scaleVisibility )
  {
    const double scale = ctx.rendererScale();
    // A limit of zero or less is no limit, and the limits themselves are inside the range. With
    // scaleMin 1000 and scaleMax 0, a scale of 500 is refused while 1000 and 50000 pass.
    if ( ( s.scaleMin > 0 && scale < s.scaleMin ) || ( s.scaleMax > 0 && scale > s.scaleMax ) )
      return 0;
  }
  d->fields = layer->fields();
  d->layerName = layer->name();
  s.mCurFields = d->fields;
  // A layer that only keeps labels off reads its geometry and what decides the obstacle.
  if ( !d->obstacleOnly && s.isExpression )
  {
    d->expression.reset( new OrvExpression( s.fieldName ) );
    if ( d->expression->hasParserError() )
    {
      noteProblem( layer->id(), QObject::tr( "The label expression of %1 cannot be used: %2" ).arg( layer->name(), d->expression->parserErrorString() ) );
      return 0;
    }
    d->expression->prepare( d->fields );
    const QStringList cols = d->expression->referencedColumns();
    for ( const QString &c : cols )
      if ( !attrNames.contains( c ) )
        attrNames.append( c );
  }
  else if ( !d->obstacleOnly )
  {
    d->fieldIndex = d->fields.indexFromName( s.fieldName );
    if ( d->fieldIndex < 0 )
    {
      noteProblem( layer->id(), QObject::tr( "The label field %1 is not a field of %2" ).arg( s.fieldName, layer->name() ) );
      return 0;
    }
    // The index is kept in the settings too, so both records name the same field.
    s.fieldIndex = d->fieldIndex;
    if ( !attrNames.contains( s.fieldName ) )
      attrNames.append( s.fieldName );
  }
  for ( auto it = s.dataDefinedProperties.begin(); it != s.dataDefinedProperties.end(); ++it )
  {
    OrvDataDefined *dd = it.value();
    if ( !dd || !dd->isActive() )
      continue;
    // Text and style properties have no effect on a layer without labels; skipping them avoids
    // fetching their fields.
    if ( d->obstacleOnly && it.key() != OrvPalLayerSettings::IsObstacle && it.key() != OrvPalLayerSettings::ObstacleFactor )
      continue;
    d->anyDataDefined = true;
    dd->prepareExpression( d->fields );
    for ( const QString &c : dd->referencedColumns( d->fields ) )
      if ( !c.isEmpty() && !attrNames.contains( c ) )
        attrNames.append( c );
  }
  if ( !mHaveMap )
  {
    // Without init() the render context supplies the transform and scale. mHaveMap stays false, so
    // the next layer prepared takes them from its own context again, and ensurePlacer() derives
    // the size from the paint device.
    mMapToPixel = ctx.mapToPixel();
    mScale = ctx.rendererScale();
  }
  // Offsets from the symbol bounds need each point's symbols: a copy of the
  // layer's renderer gives them, without a painter of its own.
  if ( !d->obstacleOnly && s.offsetType == OrvPalLayerSettings::FromSymbolBounds && layer->geometryType() == Orvo::Point && layer->rendererV2() )
  {
    d->symbolRenderer.reset( layer->rendererV2()->clone() );
    if ( d->symbolRenderer )
    {
      // The renderer is started on a copy of the context held with the layer's data, so removing
      // the painter does not affect the caller's context.
      d->symbolContext = ctx;
      d->symbolContext.setPainter( nullptr );
      d->symbolRenderer->startRender( d->symbolContext, d->fields );
      // Names that are not fields of the layer are left out, since the feature request could not
      // supply them.
      for ( const QString &c : d->symbolRenderer->usedAttributes() )
        if ( !c.isEmpty() && !attrNames.contains( c ) && d->fields.indexFromName( c ) >= 0 )
          attrNames.append( c );
    }
  }
  d->style = styleFor( s, ctx );
  // The metrics are measured with the style's font, so the style has to be made first.
  d->metrics.reset( new QFontMetricsF( d->style->font ) );
  d->ct = ctx.coordinateTransform();
  s.ct = d->ct;
  // This points at the engine's own member: the settings must not be used after the engine is
  // gone, and a later init() changes what they see.
  s.xform = &mMapToPixel;
  const QString id = layer->id();
  d->index = layerIndex( id );
  // Preparing a layer again replaces its data. The old entry is deleted here because inserting
  // over it would only overwrite the pointer and leak the record.
  delete mActiveLayers.take( id );
  mActiveLayers.insert( id, d.release() );
  return 1;
}

int OrvPalLabeling::layerIndex( const QString &layerId )
{
  // Ids are only appended until exit() clears the list, so an index stays valid for the whole map,
  // and a layer prepared twice keeps its index. drawLabeling() uses it to turn a placed feature
  // back into its layer id.
  int index = mLayerIds.indexOf( layerId );
  if ( index < 0 )
  {
    index = mLayerIds.size();
    mLayerIds.append( layerId );
  }
  return index;
}

void OrvPalLabeling::ensurePlacer( const OrvRenderContext &context )
{
  // One placer serves the layers of a map, so their labels compete for the same space. Settings
  // passed to it below are read once, when it is built.
  if ( mPlacer )
    return;
  QSizeF size = mMapSize;
  if ( !mHaveMap || size.isEmpty() )
  {
    // Without a map size the paint device gives it; without a device, 1 by 1 keeps the size from
    // being empty.
    const QPainter *p = context.constPainter();
    if ( p && p->device() )
      size = QSizeF( p->device()->width(), p->device()->height() );
    else
      size = QSizeF( 1, 1 );
    mMapSize = size;
  }
  mPlacer.reset( new OrvLabelPlacer( mMapSize, mCandPoint, mCandLine, mCandPolygon ) );
  // A map tile keeps the labels that cross its edges: the next tile draws their other part.
  mPlacer->setShowPartials( mShowingPartialsLabels || context.testFlag( OrvRenderContext::RenderMapTile ) );
  mPlacer->setKeepCandidates( mShowingCandidates );
}

void OrvPalLabeling::deleteTemporaryData()
{
  // The next call of ensurePlacer() builds a new placer, without the features registered so far.
  mPlacer.reset();
}

void OrvPalLabeling::drawLabeling( OrvRenderContext &context )
{
  // Results of an earlier run that were not taken are deleted, so pointers obtained without
  // takeResults() end here.
  delete mResults;
  mResults = new OrvLabelingResults();
  QPainter *painter = context.painter();
  // The order matters: with no feature registered there may be no placer yet, and the merged lines
  // must be added before run() places the labels.
  ensurePlacer( context );
  addMergedLines();
  mPlacer->run();
  mCandidates.clear();
  if ( mShowingCandidates )
  {
    // Copied into the engine's own list, so the candidates stay available after exit() drops the
    // placer.
    for ( const auto &c : mPlacer->candidates() )
      mCandidates.append( OrvLabelCandidate( c.first, c.second ) );
  }

  // Lower z-index first; the order of placement otherwise.
  QVector<int> order( mPlacer->placed().size() );
  // The indices are sorted rather than the placed labels, which stay as they are. For z-indexes 2,
  // 0, 2 the order becomes 1, 0, 2: label 1 is drawn first and lies lowest, and the stable sort
  // keeps 0 before 2.
  std::iota( order.begin(), order.end(), 0 );
  std::stable_sort( order.begin(), order.end(), [this]( int a, int b ) {
    return mPlacer->features().at( mPlacer->placed().at( a ).feature ).zIndex < mPlacer->features().at( mPlacer->placed().at( b ).feature ).zIndex;
  } );

  // Only drawing depends on the painter; placement and results are made without one as well.
  if ( painter && painter->isActive() && !context.renderingStopped() )
  {
    painter->save();
    painter->setRenderHint( QPainter::Antialiasing, true );
    if ( mShowingCandidates )
    {
      painter->setPen( QPen( QColor( 0, 0, 0, 64 ), 0 ) );
      painter->setBrush( Qt::NoBrush );
      // Drawn before the labels so that the candidate boxes lie beneath them.
      for ( const OrvLabelCandidate &c : mCandidates )
        painter->drawRect( c.rect );
    }
    for ( int i : order )
    {
      // Checked per label, so a cancelled job stops soon; break rather than return lets the
      // painter be restored and the results be filled.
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
  // Results are added in drawing order and include labels that a cancelled drawing did not reach.
  for ( int i : order )
  {
    const OrvPlacedLabel &pl = mPlacer->placed().at( i );
    const OrvLabelPlacerFeature &f = mPlacer->features().at( pl.feature );
    QVector<OrvPoint> corners;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    for ( int k = 0; k < pl.outline.size(); ++k )
    {
      // Corners are converted one by one, so a rotated label keeps its true outline beside the
      // upright bounding box.
      const OrvPoint m = mMapToPixel.toMapCoordinatesF( pl.outline.at( k ).x(), pl.outline.at( k ).y() );
      corners << m;
      // The first corner seeds the box. Starting from the zeros would stretch it to the map
      // origin: corners at x 500 to 520 would give 0 to 520.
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
    // The angle goes from radians to degrees with its sign turned, as y grows downwards in pixels
    // and upwards on the map: an angle of pi/2 is reported as -90. Width and height become map
    // units: 80 pixels at 0.5 units per pixel give 40.
    mResults->addLabel( OrvLabelPosition( static_cast<int>( f.fid ), -pl.pos.angle * 180.0 / kPi, corners, OrvRectangle( xmin, ymin, xmax, ymax ),
                                          f.w * mupp, f.h * mupp, layerId, f.text, f.style ? f.style->font : QFont(), pl.pos.upsideDown,
                                          f.isDiagram, false, layerId ) );
  }
}

void OrvPalLabeling::exit()
{
  // The layer indexes held by the prepared layers and the placer's features refer to mLayerIds, so
  // the three are cleared together. Results and candidates are kept and can still be queried
  // afterwards.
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
  // Clearing the member passes ownership on: a second call gives null, and the destructor does not
  // delete what the caller now holds.
  OrvLabelingResults *r = mResults;
  mResults = nullptr;
  return r;
}

QPair<double, double> OrvPalLabeling::inkExtent( const QFontMetricsF &metrics, const QString &text )
{
  // The rectangle is relative to the baseline, with negative y above it. A top of -9 and a bottom
  // of 2 give 9 and 2; a dash from -5 to -4 gives 5 and 0.
  const QRectF ink = metrics.tightBoundingRect( text );
  if ( ink.isEmpty() || !std::isfinite( ink.top() ) || !std::isfinite( ink.bottom() ) )
    return qMakePair( metrics.ascent(), metrics.descent() );
  // The baseline always lies within the box, so labels of one line share it.
  return qMakePair( std::max( 0.0, -ink.top() ), std::max( 0.0, ink.bottom() ) );
}

QStringList OrvPalLabeling::splitToLines( const QString &text, const QString &wrapCharacter )
{
  QStringList lines = text.split( '\n' );
  // The wrap string is applied to lines already split at line breaks, so "a|b", a line break and
  // "c" with "|" give a, b and c. A wrap string that is itself a line break has nothing left to
  // split.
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
  // Cutting at grapheme boundaries keeps a letter with its combining accent, or a surrogate pair,
  // in one piece; cutting per QChar would separate them. The finder returns -1 when no boundary is
  // left.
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
  // The tests mirror the steps of prepareGeometry(): a transform, a part outside the clip geometry
  // or an invalid polygon calls for preparation. A transform counts without checking whether it
  // would change anything.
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
  // Work is done on a copy, so the feature's geometry stays unchanged; the caller owns what is
  // returned.
  std::unique_ptr<OrvGeometry> g( new OrvGeometry( *geometry ) );
  if ( ct )
  {
    try
    {
      // Transforming comes first, so the clip geometry has to be in the destination coordinates. A
      // failure, by return code or by exception, gives null rather than a partly transformed
      // shape.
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
    // A zero-width buffer rebuilds the polygon as a valid one. It runs before clipping because
    // GEOS overlay operations can fail on invalid input.
    std::unique_ptr<OrvGeometry> fixed( g->buffer( 0, 0 ) );
    if ( !fixed || fixed->isEmpty() )
      return nullptr;
    g = std::move( fixed );
  }
  // A geometry wholly inside the clip needs no intersection and keeps its vertices.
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
  // Without a usable scale the size cannot be judged, so the feature is kept; the negated tests
  // catch NaN as well.
  if ( !( mupp > 0 ) || !( factor > 0 ) )
    return true;
  // Map units per pixel times pixels per millimetre: 2 times 4 makes 8 map units per millimetre. A
  // line of 40 units is then 5 mm long and passes a minimum of 5.
  const double mapUnitsPerMM = mupp * factor;
  switch ( geom->type() )
  {
    case Orvo::Line:
      return geom->length() / mapUnitsPerMM >= minSize;
    case Orvo::Polygon:
      // The square root turns the area into the side of an equal square, comparable with a length:
      // at 8 units per millimetre, an area of 1600 gives 40 units, or 5 mm.
      return std::sqrt( geom->area() ) / mapUnitsPerMM >= minSize;
    default:
      return true;
  }
}
