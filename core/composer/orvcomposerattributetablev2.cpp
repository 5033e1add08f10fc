#include "composer/orvcomposerattributetablev2.h"

#include <QDomDocument>
#include <QDomElement>

#include <algorithm>
#include <memory>

#include "app/orvmessagelog.h"
#include "composer/orvatlascomposition.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposition.h"
#include "crs/orvcoordinatetransform.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvproject.h"
#include "layers/orvrelationmanager.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "runtime/orvvariantutils.h"
#include "vector/orvvectorlayer.h"

bool OrvComposerAttributeTableCompareV2::operator()( const OrvComposerTableRow &m1, const OrvComposerTableRow &m2 ) const
{
  if ( mCurrentSortColumn < 0 || mCurrentSortColumn >= m1.size() || mCurrentSortColumn >= m2.size() )
    return false;
  const QVariant &v1 = m1.at( mCurrentSortColumn );
  const QVariant &v2 = m2.at( mCurrentSortColumn );
  return mAscending ? orvVariantLessThan( v1, v2 ) : orvVariantGreaterThan( v1, v2 );
}

OrvComposerAttributeTableV2::OrvComposerAttributeTableV2( OrvComposition *composition, bool createUndoCommands )
  : OrvComposerTableV2( composition, createUndoCommands )
{
  if ( mComposition )
  {
    // Rows that follow the atlas feature are read again when it changes.
    connect( &mComposition->atlasComposition(), &OrvAtlasComposition::featureChanged, this, [this]
    {
      if ( mSource != LayerAttributes || mFilterToAtlasIntersection )
        refreshAttributes();
    } );
  }
}

OrvComposerAttributeTableV2::~OrvComposerAttributeTableV2() = default;

void OrvComposerAttributeTableV2::addFrame( OrvComposerFrame *frame, bool recalcFrameSizes )
{
  appendFrame( frame, recalcFrameSizes );
}

QString OrvComposerAttributeTableV2::displayName() const
{
  return tr( "<attribute table>" );
}

OrvExpressionContext *OrvComposerAttributeTableV2::createExpressionContext() const
{
  OrvExpressionContext *context = OrvComposerTableV2::createExpressionContext();
  if ( OrvVectorLayer *layer = sourceLayer() )
    context->appendScope( OrvExpressionContextUtils::layerScope( layer ) );
  return context;
}

OrvVectorLayer *OrvComposerAttributeTableV2::sourceLayer() const
{
  switch ( mSource )
  {
    case LayerAttributes:
      return mVectorLayer.data();
    case AtlasFeature:
      return mComposition ? mComposition->atlasComposition().coverageLayer() : nullptr;
    case RelationChildren:
    {
      const OrvRelation relation = OrvProject::instance()->relationManager()->relation( mRelationId );
      return relation.isValid() ? relation.referencingLayer() : nullptr;
    }
  }
  return nullptr;
}

void OrvComposerAttributeTableV2::connectLayer( OrvVectorLayer *layer )
{
  if ( !layer )
    return;
  connect( layer, &OrvVectorLayer::layerModified, this, &OrvComposerTableV2::refreshAttributes, Qt::UniqueConnection );
  // A layer deleted under the table leaves it empty (the guard is already null then).
  connect( layer, &QObject::destroyed, this, &OrvComposerTableV2::refreshAttributes, Qt::UniqueConnection );
}

void OrvComposerAttributeTableV2::linkMap( OrvComposerMap *map )
{
  if ( mComposerMap )
    disconnect( mComposerMap.data(), nullptr, this, nullptr );
  mComposerMap = map;
  if ( !map )
    return;
  connect( map, &OrvComposerMap::extentChanged, this, [this]
  {
    if ( mShowOnlyVisibleFeatures )
      refreshAttributes();
  } );
  // A map deleted under the table: the link is gone (the guard is null by then).
  connect( map, &QObject::destroyed, this, &OrvComposerTableV2::refreshAttributes );
}

void OrvComposerAttributeTableV2::setComposerMap( const OrvComposerMap *map )
{
  mComposerMapId = -1;
  if ( map == mComposerMap.data() )
    return;
  linkMap( const_cast<OrvComposerMap *>( map ) );
  refreshAttributes();
  emit changed();
}

const OrvComposerMap *OrvComposerAttributeTableV2::composerMap() const
{
  return mComposerMap.data();
}

void OrvComposerAttributeTableV2::setVectorLayer( OrvVectorLayer *layer )
{
  if ( layer == mVectorLayer.data() )
    return;
  if ( mVectorLayer )
    disconnect( mVectorLayer.data(), nullptr, this, nullptr );
  mVectorLayer = layer;
  connectLayer( layer );
  if ( mSource == LayerAttributes )
    resetColumns();
  refreshAttributes();
  emit changed();
}

OrvVectorLayer *OrvComposerAttributeTableV2::vectorLayer() const
{
  return mVectorLayer.data();
}

void OrvComposerAttributeTableV2::setSource( const ContentSource source )
{
  if ( source == mSource )
    return;
  OrvVectorLayer *before = sourceLayer();
  mSource = source;
  OrvVectorLayer *after = sourceLayer();
  if ( after != before )
  {
    connectLayer( after );
    resetColumns();
  }
  refreshAttributes();
  emit changed();
}

void OrvComposerAttributeTableV2::setRelationId( const QString &relationId )
{
  if ( relationId == mRelationId )
    return;
  OrvVectorLayer *before = sourceLayer();
  mRelationId = relationId;
  OrvVectorLayer *after = sourceLayer();
  if ( mSource == RelationChildren && after != before )
  {
    connectLayer( after );
    resetColumns();
  }
  refreshAttributes();
  emit changed();
}

#define ORV_ATTRIBUTE_TABLE_SETTER( setter, member, type ) \
  void OrvComposerAttributeTableV2::setter( type value ) \
  { \
    if ( member == value ) \
      return; \
    member = value; \
    refreshAttributes(); \
    emit changed(); \
  }

ORV_ATTRIBUTE_TABLE_SETTER( setMaximumNumberOfFeatures, mMaximumNumberOfFeatures, const int )
ORV_ATTRIBUTE_TABLE_SETTER( setUniqueRowsOnly, mShowUniqueRowsOnly, const bool )
ORV_ATTRIBUTE_TABLE_SETTER( setDisplayOnlyVisibleFeatures, mShowOnlyVisibleFeatures, const bool )
ORV_ATTRIBUTE_TABLE_SETTER( setFilterToAtlasFeature, mFilterToAtlasIntersection, const bool )
ORV_ATTRIBUTE_TABLE_SETTER( setFilterFeatures, mFilterFeatures, const bool )
ORV_ATTRIBUTE_TABLE_SETTER( setFeatureFilter, mFeatureFilter, const QString & )
ORV_ATTRIBUTE_TABLE_SETTER( setWrapString, mWrapString, const QString & )
#undef ORV_ATTRIBUTE_TABLE_SETTER

void OrvComposerAttributeTableV2::resetColumns()
{
  OrvComposerTableColumns columns;
  if ( OrvVectorLayer *layer = sourceLayer() )
  {
    const OrvFields fields = layer->fields();
    for ( int i = 0; i < fields.count(); ++i )
    {
      OrvComposerTableColumn *column = new OrvComposerTableColumn( fields.at( i ).displayName() );
      column->setAttribute( fields.at( i ).name() );
      columns << column;
    }
  }
  qDeleteAll( mColumns );
  mColumns = columns;
}

void OrvComposerAttributeTableV2::setDisplayedFields( const QStringList &fields, bool refresh )
{
  OrvVectorLayer *layer = sourceLayer();
  if ( !layer )
    return;
  if ( fields.isEmpty() )
  {
    resetColumns();
  }
  else
  {
    const OrvFields layerFields = layer->fields();
    OrvComposerTableColumns columns;
    for ( const QString &name : fields )
    {
      const int index = layerFields.fieldNameIndex( name );
      if ( index < 0 )
        continue;
      OrvComposerTableColumn *column = new OrvComposerTableColumn( layerFields.at( index ).displayName() );
      column->setAttribute( layerFields.at( index ).name() );
      columns << column;
    }
    qDeleteAll( mColumns );
    mColumns = columns;
  }
  if ( refresh )
    refreshAttributes();
}

void OrvComposerAttributeTableV2::setDisplayAttributes( const QSet<int> &attr, bool refresh )
{
  OrvVectorLayer *layer = sourceLayer();
  if ( !layer )
    return;
  const OrvFields fields = layer->fields();
  QStringList names;
  for ( int i = 0; i < fields.count(); ++i )
  {
    if ( attr.contains( i ) )
      names << fields.at( i ).name();
  }
  setDisplayedFields( names, refresh );
}

void OrvComposerAttributeTableV2::reportError( const QString &message )
{
  mErrors << message;
  OrvMessageLog::logMessage( message, tr( "Composer" ) );
}

QVariant OrvComposerAttributeTableV2::replaceWrapChar( const QVariant &value ) const
{
  if ( mWrapString.isEmpty() || value.type() != QVariant::String )
    return value;
  QString text = value.toString();
  text.replace( mWrapString, QStringLiteral( "\n" ) );
  return text;
}

bool OrvComposerAttributeTableV2::getTableContents( OrvComposerTableContents &contents )
{
  contents.clear();
  mErrors.clear();
  OrvVectorLayer *layer = sourceLayer();
  if ( !layer )
    return false;
  if ( !layer->isValid() )
  {
    reportError( tr( "Attribute table: the layer \"%1\" cannot be read" ).arg( layer->name() ) );
    return false;
  }
  if ( mSource != LayerAttributes && ( !mComposition || !mComposition->atlasComposition().enabled() ) )
    return true;

  std::unique_ptr<OrvExpressionContext> context( createExpressionContext() );
  const OrvFields fields = layer->fields();
  context->setFields( fields );

  std::unique_ptr<OrvExpression> filter;
  if ( mFilterFeatures && !mFeatureFilter.trimmed().isEmpty() )
  {
    filter.reset( new OrvExpression( mFeatureFilter ) );
    if ( filter->hasParserError() )
    {
      // A filter that does not parse shows no rows rather than all of them.
      reportError( tr( "Attribute table: the feature filter \"%1\" does not parse: %2" ).arg( mFeatureFilter, filter->parserErrorString() ) );
      return false;
    }
    filter->prepare( context.get() );
  }

  // Each column shows a field, or else the value of an expression.
  QVector<int> fieldIndexes;
  std::vector<std::unique_ptr<OrvExpression>> expressions;
  bool needsGeometry = filter && filter->needsGeometry();
  for ( const OrvComposerTableColumn *column : qAsConst( mColumns ) )
  {
    const int index = fields.fieldNameIndex( column->attribute() );
    fieldIndexes << index;
    if ( index >= 0 )
    {
      expressions.emplace_back();
      continue;
    }
    std::unique_ptr<OrvExpression> expression( new OrvExpression( column->attribute() ) );
    if ( expression->hasParserError() )
      reportError( tr( "Attribute table: the column expression \"%1\" does not parse: %2" ).arg( column->attribute(), expression->parserErrorString() ) );
    else
    {
      expression->prepare( context.get() );
      needsGeometry = needsGeometry || expression->needsGeometry();
    }
    expressions.push_back( std::move( expression ) );
  }

  OrvFeatureRequest request;
  OrvGeometry atlasGeometry;
  if ( mSource == AtlasFeature )
  {
    request.setFilterFid( mComposition->atlasComposition().feature().id() );
  }
  else if ( mSource == RelationChildren )
  {
    const OrvRelation relation = OrvProject::instance()->relationManager()->relation( mRelationId );
    request = relation.getRelatedFeaturesRequest( mComposition->atlasComposition().feature() );
  }
  if ( mFilterToAtlasIntersection && mComposition && mComposition->atlasComposition().enabled() )
  {
    atlasGeometry = mComposition->atlasComposition().currentGeometry( layer->crs() );
    if ( atlasGeometry.isEmpty() )
      return true;
    request.setFilterRect( atlasGeometry.boundingBox() );
    needsGeometry = true;
  }
  OrvGeometry visibleRegion;
  if ( mShowOnlyVisibleFeatures )
  {
    if ( !mComposerMap && mComposerMapId >= 0 && mComposition )
      linkMap( const_cast<OrvComposerMap *>( mComposition->getComposerMapById( mComposerMapId ) ) );
    if ( mComposerMap && !mComposerMap->isRemoved() )
    {
      QPolygonF visible = mComposerMap->visibleExtentPolygon();
      // A closed ring makes an area, not a line.
      if ( !visible.isEmpty() && !visible.isClosed() )
        visible << visible.first();
      visibleRegion = OrvGeometry::fromQPolygonF( visible );
      const OrvCoordinateReferenceSystem mapCrs = mComposerMap->crs();
      if ( mapCrs.isValid() && layer->crs().isValid() && mapCrs != layer->crs() )
      {
        try
        {
          visibleRegion.transform( OrvCoordinateTransform( mapCrs, layer->crs() ) );
        }
        catch ( ... )
        {
          reportError( tr( "Attribute table: the map's extent cannot be taken to the layer's CRS" ) );
          return false;
        }
      }
      if ( atlasGeometry.isEmpty() )
        request.setFilterRect( visibleRegion.boundingBox() );
      needsGeometry = true;
    }
  }
  if ( !needsGeometry )
    request.setFlags( request.flags() | OrvFeatureRequest::NoGeometry );

  // Features are read one after the other from the provider's iterator; only
  // the rows are kept.
  QSet<QString> seen;
  if ( mComposition )
    mComposition->filterFeatures( layer, request );
  OrvFeatureIterator it = layer->getFeatures( request );
  OrvFeature feature;
  while ( it.nextFeature( feature ) )
  {
    if ( mComposition )
      mComposition->withholdAttributes( layer, feature );
    context->setFeature( feature );
    if ( filter )
    {
      const QVariant keep = filter->evaluate( context.get() );
      if ( filter->hasEvalError() || !keep.toBool() )
        continue;
    }
    if ( !atlasGeometry.isEmpty() && ( !feature.constGeometry() || !feature.constGeometry()->intersects( &atlasGeometry ) ) )
      continue;
    if ( !visibleRegion.isEmpty() && ( !feature.constGeometry() || !feature.constGeometry()->intersects( &visibleRegion ) ) )
      continue;

    OrvComposerTableRow row;
    row.reserve( mColumns.size() );
    for ( int c = 0; c < mColumns.size(); ++c )
    {
      if ( fieldIndexes.at( c ) >= 0 )
        row << replaceWrapChar( feature.attribute( fieldIndexes.at( c ) ) );
      else if ( expressions.at( c ) && !expressions.at( c )->hasParserError() )
        row << replaceWrapChar( expressions.at( c )->evaluate( context.get() ) );
      else
        row << QVariant();
    }
    if ( mShowUniqueRowsOnly )
    {
      QStringList key;
      for ( const QVariant &v : qAsConst( row ) )
        key << QStringLiteral( "%1:%2" ).arg( v.typeName(), v.toString() );
      const QString joined = key.join( QChar( 0x1f ) );
      if ( seen.contains( joined ) )
        continue;
      seen.insert( joined );
    }
    contents << row;
    if ( mMaximumNumberOfFeatures > 0 && contents.size() >= mMaximumNumberOfFeatures )
      break;
  }
  if ( !it.readError().isEmpty() )
  {
    // The rows of part of the layer would pass for all of them (the message log has the error).
    contents.clear();
    return false;
  }

  // Sort by the ranked columns, the highest rank first so that rank 1 decides last.
  QVector<QPair<int, int>> ranked;
  for ( int c = 0; c < mColumns.size(); ++c )
  {
    if ( mColumns.at( c )->sortByRank() > 0 )
      ranked << qMakePair( mColumns.at( c )->sortByRank(), c );
  }
  std::sort( ranked.begin(), ranked.end(), []( const QPair<int, int> &a, const QPair<int, int> &b ) { return a.first > b.first; } );
  for ( const QPair<int, int> &rank : qAsConst( ranked ) )
  {
    OrvComposerAttributeTableCompareV2 compare;
    compare.setSortColumn( rank.second );
    compare.setAscending( mColumns.at( rank.second )->sortOrder() == Qt::AscendingOrder );
    std::stable_sort( contents.begin(), contents.end(), compare );
  }
  return true;
}

bool OrvComposerAttributeTableV2::writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames ) const
{
  QDomElement tableElem = doc.createElement( QStringLiteral( "ComposerAttributeTableV2" ) );
  tableElem.setAttribute( QStringLiteral( "source" ), int( mSource ) );
  tableElem.setAttribute( QStringLiteral( "relationId" ), mRelationId );
  tableElem.setAttribute( QStringLiteral( "showUniqueRowsOnly" ), mShowUniqueRowsOnly );
  tableElem.setAttribute( QStringLiteral( "showOnlyVisibleFeatures" ), mShowOnlyVisibleFeatures );
  tableElem.setAttribute( QStringLiteral( "filterToAtlasIntersection" ), mFilterToAtlasIntersection );
  tableElem.setAttribute( QStringLiteral( "maxFeatures" ), mMaximumNumberOfFeatures );
  tableElem.setAttribute( QStringLiteral( "filterFeatures" ), mFilterFeatures );
  tableElem.setAttribute( QStringLiteral( "featureFilter" ), mFeatureFilter );
  tableElem.setAttribute( QStringLiteral( "wrapString" ), mWrapString );
  tableElem.setAttribute( QStringLiteral( "vectorLayer" ), mVectorLayer ? mVectorLayer->id() : QString() );
  tableElem.setAttribute( QStringLiteral( "composerMap" ), mComposerMap ? mComposerMap->id() : mComposerMapId );
  const bool ok = OrvComposerTableV2::writeXML( tableElem, doc, ignoreFrames );
  elem.appendChild( tableElem );
  return ok;
}

bool OrvComposerAttributeTableV2::readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames )
{
  if ( itemElem.isNull() )
    return false;
  const int source = itemElem.attribute( QStringLiteral( "source" ), QStringLiteral( "0" ) ).toInt();
  mSource = source >= LayerAttributes && source <= RelationChildren ? ContentSource( source ) : LayerAttributes;
  mRelationId = itemElem.attribute( QStringLiteral( "relationId" ) );
  mShowUniqueRowsOnly = itemElem.attribute( QStringLiteral( "showUniqueRowsOnly" ), QStringLiteral( "0" ) ).toInt() != 0;
  mShowOnlyVisibleFeatures = itemElem.attribute( QStringLiteral( "showOnlyVisibleFeatures" ), QStringLiteral( "0" ) ).toInt() != 0;
  mFilterToAtlasIntersection = itemElem.attribute( QStringLiteral( "filterToAtlasIntersection" ), QStringLiteral( "0" ) ).toInt() != 0;
  mMaximumNumberOfFeatures = itemElem.attribute( QStringLiteral( "maxFeatures" ), QStringLiteral( "30" ) ).toInt();
  mFilterFeatures = itemElem.attribute( QStringLiteral( "filterFeatures" ), QStringLiteral( "0" ) ).toInt() != 0;
  mFeatureFilter = itemElem.attribute( QStringLiteral( "featureFilter" ) );
  mWrapString = itemElem.attribute( QStringLiteral( "wrapString" ) );
  linkMap( nullptr );
  mComposerMapId = itemElem.attribute( QStringLiteral( "composerMap" ), QStringLiteral( "-1" ) ).toInt();
  if ( mVectorLayer )
    disconnect( mVectorLayer.data(), nullptr, this, nullptr );
  mVectorLayer = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( itemElem.attribute( QStringLiteral( "vectorLayer" ) ) ) );
  connectLayer( sourceLayer() );
  return OrvComposerTableV2::readXML( itemElem, doc, ignoreFrames );
}
