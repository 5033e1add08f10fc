#include "composer/orvcomposerattributetable.h"

#include <QDomDocument>
#include <QDomElement>

#include "composer/orvcomposerattributetablev2.h"
#include "composer/orvcomposeritemtablelayout.h"
#include "composer/orvcomposermap.h"
#include "runtime/orvvariantutils.h"
#include "vector/orvvectorlayer.h"

bool OrvComposerAttributeTableCompare::operator()( const OrvAttributeMap &m1, const OrvAttributeMap &m2 ) const
{
  const QVariant v1 = m1.value( mCurrentSortColumn );
  const QVariant v2 = m2.value( mCurrentSortColumn );
  return mAscending ? orvVariantLessThan( v1, v2 ) : orvVariantGreaterThan( v1, v2 );
}

namespace
{
  typedef OrvComposerItemTableLayout<OrvComposerAttributeTableV2> AttributeLayout;
}

OrvComposerAttributeTable::OrvComposerAttributeTable( OrvComposition *composition )
  : OrvComposerTable( composition, new AttributeLayout( composition, this ) )
{
}

OrvComposerAttributeTable::~OrvComposerAttributeTable() = default;

OrvComposerAttributeTableV2 *OrvComposerAttributeTable::attributeTable() const
{
  return static_cast<OrvComposerAttributeTableV2 *>( contentsTable() );
}

void OrvComposerAttributeTable::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  OrvComposerTable::paint( painter, itemStyle, pWidget );
}

void OrvComposerAttributeTable::setSceneRect( const QRectF &rectangle )
{
  OrvComposerItem::setSceneRect( rectangle );
}

QString OrvComposerAttributeTable::displayName() const
{
  return id().isEmpty() ? tr( "<attribute table>" ) : id();
}

bool OrvComposerAttributeTable::getFeatureAttributes( QList<OrvAttributeMap> &attributeMaps )
{
  attributeMaps.clear();
  OrvComposerTableContents rows;
  if ( !static_cast<AttributeLayout *>( attributeTable() )->baseTableContents( rows ) )
    return false;
  attributeMaps.reserve( rows.size() );
  for ( const OrvComposerTableRow &row : qAsConst( rows ) )
  {
    OrvAttributeMap map;
    for ( int c = 0; c < row.size(); ++c )
      map.insert( c, row.at( c ) );
    attributeMaps << map;
  }
  return true;
}

void OrvComposerAttributeTable::setVectorLayer( OrvVectorLayer *layer )
{
  attributeTable()->setVectorLayer( layer );
  update();
}

OrvVectorLayer *OrvComposerAttributeTable::vectorLayer() const
{
  return attributeTable()->vectorLayer();
}

void OrvComposerAttributeTable::setComposerMap( const OrvComposerMap *map )
{
  attributeTable()->setComposerMap( map );
  update();
}

const OrvComposerMap *OrvComposerAttributeTable::composerMap() const
{
  return attributeTable()->composerMap();
}

#define ORV_ITEM_ATTRIBUTE_SETTING( setter, getter, type, result ) \
  void OrvComposerAttributeTable::setter( type value ) \
  { \
    attributeTable()->setter( value ); \
    update(); \
  } \
  result OrvComposerAttributeTable::getter() const { return attributeTable()->getter(); }

ORV_ITEM_ATTRIBUTE_SETTING( setMaximumNumberOfFeatures, maximumNumberOfFeatures, int, int )
ORV_ITEM_ATTRIBUTE_SETTING( setDisplayOnlyVisibleFeatures, displayOnlyVisibleFeatures, bool, bool )
ORV_ITEM_ATTRIBUTE_SETTING( setFilterFeatures, filterFeatures, bool, bool )
ORV_ITEM_ATTRIBUTE_SETTING( setFeatureFilter, featureFilter, const QString &, QString )
#undef ORV_ITEM_ATTRIBUTE_SETTING

QSet<int> OrvComposerAttributeTable::displayAttributes() const
{
  QSet<int> indexes;
  OrvVectorLayer *layer = vectorLayer();
  if ( !layer )
    return indexes;
  const OrvFields fields = layer->fields();
  for ( const OrvComposerTableColumn *column : qAsConst( *attributeTable()->columns() ) )
  {
    const int index = fields.fieldNameIndex( column->attribute() );
    if ( index >= 0 )
      indexes.insert( index );
  }
  return indexes;
}

void OrvComposerAttributeTable::setDisplayAttributes( const QSet<int> &attr, bool refresh )
{
  attributeTable()->setDisplayAttributes( attr, false );
  if ( refresh )
    refreshAttributes();
}

QMap<int, QString> OrvComposerAttributeTable::fieldAliasMap() const
{
  QMap<int, QString> aliases;
  OrvVectorLayer *layer = vectorLayer();
  if ( !layer )
    return aliases;
  const OrvFields fields = layer->fields();
  for ( const OrvComposerTableColumn *column : qAsConst( *attributeTable()->columns() ) )
  {
    const int index = fields.fieldNameIndex( column->attribute() );
    if ( index >= 0 )
      aliases.insert( index, column->heading() );
  }
  return aliases;
}

void OrvComposerAttributeTable::setFieldAliasMap( const QMap<int, QString> &map )
{
  OrvVectorLayer *layer = vectorLayer();
  if ( !layer )
    return;
  const OrvFields fields = layer->fields();
  for ( OrvComposerTableColumn *column : qAsConst( *attributeTable()->columns() ) )
  {
    const int index = fields.fieldNameIndex( column->attribute() );
    if ( index >= 0 )
      column->setHeading( map.value( index, fields.at( index ).name() ) );
  }
  refreshAttributes();
}

void OrvComposerAttributeTable::resetColumns()
{
  attributeTable()->resetColumns();
  refreshAttributes();
}

bool OrvComposerAttributeTable::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement tableElem = doc.createElement( QStringLiteral( "ComposerAttributeTable" ) );
  const bool ok = tableWriteXML( tableElem, doc );
  elem.appendChild( tableElem );
  return ok;
}

bool OrvComposerAttributeTable::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  return tableReadXML( itemElem, doc );
}
