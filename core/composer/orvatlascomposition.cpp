/*
 * Drives an atlas: it turns the coverage layer's features into an ordered list of ids, then makes
 * one feature at a time current, fits the atlas-driven maps to it and refreshes the composition's
 * items. updateFeatures() builds the list and beginRender() calls it; the navigation methods work
 * on positions in that list and do nothing while it is empty. mCurrentFeatureNo holds the
 * position, -1 meaning none, and mCurrentFeature and mCurrentFilename go with it. endRender()
 * resets these three but keeps the list.
 */
#include "composer/orvatlascomposition.h"

#include <algorithm>

#include "composer/orvcomposermap.h"
#include "composer/orvcomposition.h"
#include "crs/orvcoordinatetransform.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "layers/orvmaplayerregistry.h"
#include "vector/orvvectorlayer.h"

OrvAtlasComposition::OrvAtlasComposition( OrvComposition *composition )
  : QObject( nullptr )
  , mComposition( composition )
  , mFilenamePattern( QStringLiteral( "'output_'||@atlas_featurenumber" ) )
{
}

OrvAtlasComposition::~OrvAtlasComposition() = default;

OrvVectorLayer *OrvAtlasComposition::coverageLayer() const
{
  // setCoverageLayer() stores nothing but an OrvVectorLayer, so the unchecked cast holds; null
  // passes through it.
  return static_cast<OrvVectorLayer *>( mCoverageLayer.data() );
}

void OrvAtlasComposition::setEnabled( bool enabled )
{
  if ( enabled == mEnabled )
    return;
  mEnabled = enabled;
  emit toggled( enabled );
  emit parameterChanged();
}

void OrvAtlasComposition::setHideCoverage( bool hide )
{
  mHideCoverage = hide;
  if ( mComposition && mComposition->atlasMode() == OrvComposition::PreviewAtlas )
    mComposition->update();
}

bool OrvAtlasComposition::setFilenamePattern( const QString &pattern )
{
  // A pattern that does not parse is refused and the previous one stays in force. An empty pattern
  // is accepted and gives an empty file name.
  OrvExpression expression( pattern );
  if ( !pattern.isEmpty() && expression.hasParserError() )
  {
    mFilenamePatternErrorString = expression.parserErrorString();
    return false;
  }
  mFilenamePattern = pattern;
  mFilenamePatternErrorString.clear();
  return true;
}

void OrvAtlasComposition::setCoverageLayer( OrvVectorLayer *layer )
{
  if ( layer == coverageLayer() )
    return;
  mCoverageLayer = layer;
  emit coverageLayerChanged( layer );
}

int OrvAtlasComposition::sortKeyAttributeIndex() const
{
  // The key is stored as a name and looked up in the layer's present fields. The result is -1
  // without a layer, and also when the key is an expression and not a field name.
  OrvVectorLayer *layer = coverageLayer();
  return layer ? layer->fields().fieldNameIndex( mSortKeyAttributeName ) : -1;
}

void OrvAtlasComposition::setSortKeyAttributeIndex( int idx )
{
  // An index outside the fields clears the key, and updateFeatures() then leaves the features in
  // the layer's order.
  OrvVectorLayer *layer = coverageLayer();
  if ( layer && idx >= 0 && idx < layer->fields().count() )
    mSortKeyAttributeName = layer->fields().at( idx ).name();
  else
    mSortKeyAttributeName.clear();
}

void OrvAtlasComposition::setPredefinedScales( const QVector<qreal> &scales )
{
  mPredefinedScales = scales;
  std::sort( mPredefinedScales.begin(), mPredefinedScales.end() );
}

// Rebuilds the list in page order and returns its length. A filter or sort key that does not
// parse, a sort key that fails on a feature, or a read error gives an empty list, 0, and a message
// in mFilterParserError. Each way out emits numberFeaturesChanged.
int OrvAtlasComposition::updateFeatures()
{
  mFeatureIds.clear();
  mFeatureNames.clear();
  mFilterParserError.clear();
  OrvVectorLayer *layer = coverageLayer();
  if ( !layer || !layer->isValid() )
  {
    emit numberFeaturesChanged( 0 );
    return 0;
  }

  // One context serves the filter, the page name and the sort key; the loop below changes just its
  // feature.
  std::unique_ptr<OrvExpressionContext> context( mComposition ? mComposition->createExpressionContext() : new OrvExpressionContext() );
  context->appendScope( OrvExpressionContextUtils::layerScope( layer ) );

  std::unique_ptr<OrvExpression> filterExpression;
  if ( mFilterFeatures && !mFeatureFilter.isEmpty() )
  {
    filterExpression.reset( new OrvExpression( mFeatureFilter ) );
    if ( filterExpression->hasParserError() )
    {
      mFilterParserError = filterExpression->parserErrorString();
      emit numberFeaturesChanged( 0 );
      return 0;
    }
    filterExpression->prepare( context.get() );
  }
  std::unique_ptr<OrvExpression> nameExpression;
  if ( !mPageNameExpression.isEmpty() )
  {
    nameExpression.reset( new OrvExpression( mPageNameExpression ) );
    // A page name expression that does not parse is dropped without failing the atlas;
    // nameForPage() then falls back to page numbers.
    if ( nameExpression->hasParserError() )
      nameExpression.reset();
    else
      nameExpression->prepare( context.get() );
  }
  std::unique_ptr<OrvExpression> sortExpression;
  if ( mSortFeatures && !mSortKeyAttributeName.isEmpty() )
  {
    const int index = layer->fields().fieldNameIndex( mSortKeyAttributeName );
    // A key that matches a field is quoted, so that a name with spaces or operators in it is not
    // parsed as an expression. Other keys are taken as expressions.
    sortExpression.reset( new OrvExpression( index >= 0 ? OrvExpression::quotedColumnRef( mSortKeyAttributeName ) : mSortKeyAttributeName ) );
    // A sort key that cannot be used fails the atlas, as a filter does:
    // its pages would come out in no order.
    if ( sortExpression->hasParserError() )
    {
      mFilterParserError = QObject::tr( "The sort key %1 cannot be used: %2" ).arg( mSortKeyAttributeName, sortExpression->parserErrorString() );
      emit numberFeaturesChanged( 0 );
      return 0;
    }
    sortExpression->prepare( context.get() );
  }

  OrvFeatureRequest coverageRequest;
  // The list needs ids and evaluated values, not shapes; prepareForFeature() fetches the feature
  // again by id when its turn comes.
  coverageRequest.setFlags( OrvFeatureRequest::NoGeometry );
  if ( mComposition )
    mComposition->filterFeatures( layer, coverageRequest );
  OrvFeatureIterator fit = layer->getFeatures( coverageRequest );
  OrvFeature feature;
  while ( fit.nextFeature( feature ) )
  {
    // This comes before the feature enters the context, so that the filter, page name and sort key
    // work on what the composition leaves in it.
    if ( mComposition )
      mComposition->withholdAttributes( layer, feature );
    context->setFeature( feature );
    if ( filterExpression )
    {
      const QVariant result = filterExpression->evaluate( context.get() );
      // An evaluation error in the filter is recorded but does not end the loop; a later error
      // overwrites the text. A null result counts as false and drops the feature.
      if ( filterExpression->hasEvalError() )
        mFilterParserError = filterExpression->evalErrorString();
      if ( !result.toBool() )
        continue;
    }
    // Names are stored by feature id, so the sort below does not separate them from their
    // features.
    if ( nameExpression )
      mFeatureNames.insert( feature.id(), nameExpression->evaluate( context.get() ).toString() );
    // The sort value is evaluated once per feature and kept beside the id, so the comparison needs
    // no expression.
    mFeatureIds.append( qMakePair( feature.id(), sortExpression ? sortExpression->evaluate( context.get() ) : QVariant() ) );
    if ( sortExpression && sortExpression->hasEvalError() )
    {
      mFilterParserError = QObject::tr( "The sort key %1 cannot be used: %2" ).arg( mSortKeyAttributeName, sortExpression->evalErrorString() );
      mFeatureIds.clear();
      mFeatureNames.clear();
      emit numberFeaturesChanged( 0 );
      return 0;
    }
  }
  // nextFeature() returning false ends the loop both at the end of the data and on a failure;
  // readError() tells them apart.
  if ( !fit.readError().isEmpty() )
  {
    // An atlas of part of its coverage would pass for all of it.
    mFilterParserError = QObject::tr( "The coverage layer cannot be read: %1" ).arg( fit.readError() );
    mFeatureIds.clear();
    mFeatureNames.clear();
    emit numberFeaturesChanged( 0 );
    return 0;
  }

  if ( sortExpression )
  {
    const bool ascending = mSortAscending;
    // The sort is stable, so features with equal keys keep the order in which the layer delivered
    // them. Nulls are compared before the direction is considered, which puts them last in
    // descending order too.
    std::stable_sort( mFeatureIds.begin(), mFeatureIds.end(), [ascending]( const QPair<OrvFeatureId, QVariant> &a, const QPair<OrvFeatureId, QVariant> &b )
    {
      // Nulls last, numbers by value, the rest as text.
      if ( a.second.isNull() != b.second.isNull() )
        return b.second.isNull();
      bool okA = false, okB = false;
      const double da = a.second.toDouble( &okA );
      const double db = b.second.toDouble( &okB );
      // Integers 9 and 10 are compared here by value; the strings "9" and "10" also convert to
      // numbers, but are left to the text comparison below.
      if ( okA && okB && a.second.type() != QVariant::String )
        return ascending ? da < db : da > db;
      const int c = QString::localeAwareCompare( a.second.toString(), b.second.toString() );
      return ascending ? c < 0 : c > 0;
    } );
  }

  // The list may have become shorter: position 7 in a list of 5 becomes 4, and an empty list gives
  // -1, no current feature.
  if ( mCurrentFeatureNo >= mFeatureIds.size() )
    mCurrentFeatureNo = mFeatureIds.size() - 1;
  emit numberFeaturesChanged( mFeatureIds.size() );
  return mFeatureIds.size();
}

bool OrvAtlasComposition::beginRender()
{
  // The flag records that the render was begun through this method; beginCompositionRender() does
  // the same work without touching it. A start that fails leaves it false.
  mDrivenByCaller = beginCompositionRender();
  return mDrivenByCaller;
}

bool OrvAtlasComposition::beginCompositionRender()
{
  if ( !coverageLayer() || !mEnabled )
    return false;
  // Receivers hear this before the features are read, so also when the list turns out empty and
  // the method returns false.
  emit renderBegun();
  if ( updateFeatures() == 0 )
    return false;
  return true;
}

void OrvAtlasComposition::endRender()
{
  mDrivenByCaller = false;
  mCurrentFeatureNo = -1;
  mCurrentFeature = OrvFeature();
  mCurrentFilename.clear();
  // Emitted last, so that receivers already find no current feature.
  emit renderEnded();
}

void OrvAtlasComposition::nextFeature()
{
  // From -1, no current feature, this goes to position 0; on the last feature it does nothing.
  if ( mCurrentFeatureNo + 1 < mFeatureIds.size() )
    prepareForFeature( mCurrentFeatureNo + 1 );
}

void OrvAtlasComposition::prevFeature()
{
  if ( mCurrentFeatureNo > 0 )
    prepareForFeature( mCurrentFeatureNo - 1 );
}

void OrvAtlasComposition::lastFeature()
{
  // An empty list gives -1, which prepareForFeature() refuses.
  prepareForFeature( mFeatureIds.size() - 1 );
}

void OrvAtlasComposition::firstFeature()
{
  prepareForFeature( 0 );
}

bool OrvAtlasComposition::prepareForFeature( const OrvFeature *feat )
{
  if ( !feat )
    return false;
  // Looks up the position by id, so the feature passed in need not be the same object. One that
  // the filter left out is not found, and the result is false.
  for ( int i = 0; i < mFeatureIds.size(); ++i )
  {
    if ( mFeatureIds.at( i ).first == feat->id() )
      return prepareForFeature( i );
  }
  return false;
}

// Makes the feature at a zero-based list position current. The steps build on each other: fetch
// the feature, work out its file name, tell receivers, move the maps, and refresh the items last,
// so that they are drawn from the new state. With updateMaps false the maps keep their extents.
bool OrvAtlasComposition::prepareForFeature( const int featureI, const bool updateMaps )
{
  OrvVectorLayer *layer = coverageLayer();
  if ( !layer || featureI < 0 || featureI >= mFeatureIds.size() )
    return false;
  mCurrentFeatureNo = featureI;
  if ( !layer->getFeatures( OrvFeatureRequest( mFeatureIds.at( featureI ).first ) ).nextFeature( mCurrentFeature ) )
    return false;
  // The feature was fetched anew, so what updateFeatures() withheld from its own copy must be
  // withheld again.
  if ( mComposition )
    mComposition->withholdAttributes( layer, mCurrentFeature );
  // Evaluated before featureChanged is emitted, so that receivers read the file name of the new
  // feature.
  evalFeatureFilename();
  emit featureChanged( &mCurrentFeature );
  // The message counts from one: position 0 in a list of 12 reads "Atlas feature 1 of 12".
  emit statusMsgChanged( tr( "Atlas feature %1 of %2" ).arg( featureI + 1 ).arg( mFeatureIds.size() ) );
  if ( mComposition && updateMaps )
  {
    const QList<const OrvComposerMap *> maps = mComposition->composerMapItems();
    for ( const OrvComposerMap *map : maps )
      prepareMap( const_cast<OrvComposerMap *>( map ) );
  }
  if ( mComposition )
  {
    // Items evaluate their data-defined properties for the new feature.
    mComposition->refreshDataDefinedProperty();
    mComposition->refreshItems();
  }
  return true;
}

// Fits one atlas-driven map to the current feature. Fixed moves the present extent, Auto takes the
// feature's box plus a margin, and Predefined starts from the Auto result and resizes it to a
// listed scale. When there is no usable geometry the map keeps its extent.
void OrvAtlasComposition::prepareMap( OrvComposerMap *map )
{
  if ( !map || !map->atlasDriven() || mCurrentFeatureNo < 0 || !mCurrentFeature.constGeometry() )
    return;
  const OrvCoordinateReferenceSystem mapCrs = map->crs();
  // An invalid map system asks for no reprojection. A failed one returns an empty geometry, which
  // the next test catches.
  const OrvGeometry geometry = currentGeometry( mapCrs.isValid() ? mapCrs : OrvCoordinateReferenceSystem() );
  if ( geometry.isEmpty() )
    return;
  const OrvRectangle bounds = geometry.boundingBox();
  // Reprojection can produce infinite coordinates, from which no extent can be made.
  if ( !bounds.isFinite() )
    return;
  const OrvPoint centre = bounds.center();
  const OrvRectangle current = map->extent();
  const auto centredOn = []( const OrvRectangle & extent, const OrvPoint & c )
  {
    // Keeps the size and moves the middle: an extent 100 by 60 centred on (500, 300) runs from 450
    // to 550 and from 270 to 330.
    return OrvRectangle( c.x() - extent.width() / 2, c.y() - extent.height() / 2, c.x() + extent.width() / 2, c.y() + extent.height() / 2 );
  };

  OrvComposerMap::AtlasScalingMode mode = map->atlasScalingMode();
  // A point (or a feature without area) keeps the map's scale.
  if ( bounds.width() <= 0 && bounds.height() <= 0 )
    mode = OrvComposerMap::Fixed;
  // Falling back to Auto also guarantees that scales.last() below has an element to return.
  if ( mode == OrvComposerMap::Predefined && mPredefinedScales.isEmpty() )
    mode = OrvComposerMap::Auto;

  if ( mode == OrvComposerMap::Fixed )
  {
    map->setNewAtlasFeatureExtent( centredOn( current, centre ) );
    return;
  }

  // The feature's box grown by the margin (a share of its size) on each side.
  const double margin = std::max( 0.0, map->atlasMargin() );
  // Gives a straight horizontal or vertical line a box with some area: 1000 wide and 0 high
  // becomes 0.000001 high.
  const double width = std::max( bounds.width(), bounds.height() * 1e-9 );
  const double height = std::max( bounds.height(), bounds.width() * 1e-9 );
  // Half the size plus the margin goes to each side: width 200 with margin 0.1 reaches 120 either
  // way, 240 in all. A negative margin counts as 0.
  const OrvRectangle grown( centre.x() - width * ( 0.5 + margin ), centre.y() - height * ( 0.5 + margin ),
                            centre.x() + width * ( 0.5 + margin ), centre.y() + height * ( 0.5 + margin ) );
  map->setNewAtlasFeatureExtent( grown );
  if ( mode == OrvComposerMap::Predefined )
  {
    // The first scale (smallest first) at which the grown feature fits; the largest when none.
    QVector<qreal> scales = mPredefinedScales;
    std::sort( scales.begin(), scales.end() );
    // Measured on the extent read back from the map, so that the scale belongs to what the map
    // holds.
    const double needed = map->scaleOf( map->atlasFeatureExtent() );
    double chosen = scales.last();
    for ( const qreal s : qAsConst( scales ) )
    {
      // With scales 10000, 25000 and 50000, a needed 24000 picks 25000. The small tolerance lets a
      // needed scale that rounding has pushed just above 25000 still take 25000.
      if ( s >= needed * ( 1 - 1e-9 ) )
      {
        chosen = s;
        break;
      }
    }
    if ( needed > 0 && chosen > 0 )
    {
      OrvRectangle atScale = map->atlasFeatureExtent();
      // A chosen 25000 for a needed 24000 enlarges the extent by about 1.04. When even the largest
      // scale is too small, say 50000 for 80000, the factor 0.625 shrinks it and the feature does
      // not fit whole.
      atScale.scale( chosen / needed );
      map->setNewAtlasFeatureExtent( centredOn( atScale, centre ) );
    }
  }
}

OrvComposerMap *OrvAtlasComposition::composerMap() const
{
  if ( !mComposition )
    return nullptr;
  const QList<const OrvComposerMap *> maps = mComposition->composerMapItems();
  // With several atlas-driven maps, the first in the composition's list is returned.
  for ( const OrvComposerMap *map : maps )
  {
    if ( map->atlasDriven() )
      return const_cast<OrvComposerMap *>( map );
  }
  return nullptr;
}

void OrvAtlasComposition::setComposerMap( OrvComposerMap *map )
{
  if ( !map )
    return;
  // Applies the scale mode and margin held by the atlas, which readXMLMapSettings() fills, so
  // those settings must be read before this call. Other maps stay atlas-driven if they were.
  map->setAtlasDriven( true );
  map->setAtlasScalingMode( mFixedScale ? OrvComposerMap::Fixed : OrvComposerMap::Auto );
  map->setAtlasMargin( mMargin );
}

void OrvAtlasComposition::refreshFeature()
{
  OrvVectorLayer *layer = coverageLayer();
  if ( !layer || mCurrentFeatureNo < 0 )
    return;
  // Reads the current feature again by id, so that edits to it show. The position stays, no signal
  // is emitted and no map is moved.
  layer->getFeatures( OrvFeatureRequest( mCurrentFeature.id() ) ).nextFeature( mCurrentFeature );
  if ( mComposition )
    mComposition->withholdAttributes( layer, mCurrentFeature );
  evalFeatureFilename();
}

// Leaves the file name empty when the pattern is empty, does not parse or fails to evaluate; an
// evaluation error also stores its text. The context is built on each call, so the current feature
// must be set first.
void OrvAtlasComposition::evalFeatureFilename()
{
  mCurrentFilename.clear();
  if ( mFilenamePattern.isEmpty() )
    return;
  OrvExpression expression( mFilenamePattern );
  if ( expression.hasParserError() )
    return;
  std::unique_ptr<OrvExpressionContext> context( mComposition ? mComposition->createExpressionContext() : new OrvExpressionContext() );
  expression.prepare( context.get() );
  const QVariant value = expression.evaluate( context.get() );
  if ( expression.hasEvalError() )
  {
    mFilenamePatternErrorString = expression.evalErrorString();
    return;
  }
  mCurrentFilename = value.toString();
}

QString OrvAtlasComposition::nameForPage( int pageNumber ) const
{
  if ( pageNumber < 0 || pageNumber >= mFeatureIds.size() )
    return QString();
  // Pages count from zero and the fallback name from one: page 4 without a stored name is called
  // "5". A name expression that gave empty text stays empty.
  return mFeatureNames.value( mFeatureIds.at( pageNumber ).first, QString::number( pageNumber + 1 ) );
}

QString OrvAtlasComposition::currentPageName() const
{
  return nameForPage( mCurrentFeatureNo );
}

OrvGeometry OrvAtlasComposition::currentGeometry( const OrvCoordinateReferenceSystem &projectedTo ) const
{
  OrvVectorLayer *layer = coverageLayer();
  if ( !layer || mCurrentFeatureNo < 0 || !mCurrentFeature.constGeometry() )
    return OrvGeometry();
  // A copy is transformed, so mCurrentFeature keeps its geometry in the layer's own system.
  OrvGeometry geometry = *mCurrentFeature.constGeometry();
  if ( projectedTo.isValid() && layer->crs().isValid() && !( projectedTo == layer->crs() ) )
  {
    OrvCoordinateTransform transform( layer->crs(), projectedTo );
    // A transform may throw for points the target system cannot represent; callers get an empty
    // geometry in place of the exception.
    try
    {
      geometry.transform( transform );
    }
    catch ( ... )
    {
      return OrvGeometry();
    }
  }
  return geometry;
}

// Writes the settings, not the feature list or the position, so updateFeatures() has to run again
// after a load. The layer is stored by its id.
void OrvAtlasComposition::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement atlasElem = doc.createElement( QStringLiteral( "Atlas" ) );
  atlasElem.setAttribute( QStringLiteral( "enabled" ), mEnabled ? "true" : "false" );
  if ( OrvVectorLayer *layer = coverageLayer() )
    atlasElem.setAttribute( QStringLiteral( "coverageLayer" ), layer->id() );
  else
    atlasElem.setAttribute( QStringLiteral( "coverageLayer" ), QString() );
  atlasElem.setAttribute( QStringLiteral( "hideCoverage" ), mHideCoverage ? "true" : "false" );
  atlasElem.setAttribute( QStringLiteral( "singleFile" ), mSingleFile ? "true" : "false" );
  atlasElem.setAttribute( QStringLiteral( "filenamePattern" ), mFilenamePattern );
  atlasElem.setAttribute( QStringLiteral( "pageNameExpression" ), mPageNameExpression );
  atlasElem.setAttribute( QStringLiteral( "sortFeatures" ), mSortFeatures ? "true" : "false" );
  atlasElem.setAttribute( QStringLiteral( "sortKey" ), mSortKeyAttributeName );
  atlasElem.setAttribute( QStringLiteral( "sortAscending" ), mSortAscending ? "true" : "false" );
  atlasElem.setAttribute( QStringLiteral( "filterFeatures" ), mFilterFeatures ? "true" : "false" );
  atlasElem.setAttribute( QStringLiteral( "featureFilter" ), mFeatureFilter );
  elem.appendChild( atlasElem );
}

void OrvAtlasComposition::readXML( const QDomElement &atlasElem, const QDomDocument &doc )
{
  Q_UNUSED( doc )
  if ( atlasElem.isNull() )
    return;
  // A missing attribute, or text other than exactly "true", reads as false.
  const auto flag = [&atlasElem]( const char *name ) { return atlasElem.attribute( QLatin1String( name ) ) == QLatin1String( "true" ); };
  mEnabled = flag( "enabled" );
  emit toggled( mEnabled );
  const QString layerId = atlasElem.attribute( QStringLiteral( "coverageLayer" ) );
  OrvVectorLayer *layer = nullptr;
  // The layer must be in the registry by now; an id not found there leaves the atlas without a
  // coverage layer.
  if ( !layerId.isEmpty() )
    layer = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( layerId ) );
  setCoverageLayer( layer );
  mHideCoverage = flag( "hideCoverage" );
  mSingleFile = flag( "singleFile" );
  // A missing attribute keeps the present pattern. The text is not parsed here;
  // evalFeatureFilename() checks it on use.
  mFilenamePattern = atlasElem.attribute( QStringLiteral( "filenamePattern" ), mFilenamePattern );
  mPageNameExpression = atlasElem.attribute( QStringLiteral( "pageNameExpression" ) );
  mSortFeatures = flag( "sortFeatures" );
  mSortKeyAttributeName = atlasElem.attribute( QStringLiteral( "sortKey" ) );
  // Unlike the other flags, this one is true when the attribute is missing.
  mSortAscending = atlasElem.attribute( QStringLiteral( "sortAscending" ), "true" ) == QLatin1String( "true" );
  mFilterFeatures = flag( "filterFeatures" );
  mFeatureFilter = atlasElem.attribute( QStringLiteral( "featureFilter" ) );
  // Emitted once all settings are in place, so that receivers do not see a half-read atlas.
  emit parameterChanged();
}

void OrvAtlasComposition::readXMLMapSettings( const QDomElement &elem, const QDomDocument &doc )
{
  Q_UNUSED( doc )
  if ( elem.isNull() )
    return;
  // Both values wait in the atlas until setComposerMap() hands them to a map. A missing margin
  // becomes 0.1, a tenth of the feature's size on each side; text that is not a number becomes 0.
  mFixedScale = elem.attribute( QStringLiteral( "fixedScale" ) ) == QLatin1String( "true" );
  mMargin = elem.attribute( QStringLiteral( "margin" ), QStringLiteral( "0.1" ) ).toFloat();
}
