#include "server/orvwfstransaction.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QDomDocument>

#include "runtime/orvexception.h"
#include "runtime/orvxmlutils.h"
#include "crs/orvcoordinatetransform.h"
#include "expressions/orvexpression.h"
#include "geometry/orvgeometry.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "ogc/orvgmlcoordinates.h"
#include "ogc/orvogcutils.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "providers/orvtransaction.h"
#include "server/orvfeatureconditions.h"
#include "server/orvfiltergeometries.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "server/orvpublishedcrs.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwfsprojectparser.h"
#include "server/orvwfsschema.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerjoinbuffer.h"

namespace
{
  //! A refusal of the request: nothing is written.
  struct Refused
  {
    QString message;
  };

  QString localNameOf( const QString &name )
  {
    const int colon = name.indexOf( QLatin1Char( ':' ) );
    return colon < 0 ? name : name.mid( colon + 1 );
  }

  //! The first child of \a element named \a localName, whatever its prefix.
  QDomElement child( const QDomElement &element, const QString &localName )
  {
    for ( QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
    {
      if ( localNameOf( c.tagName() ) == localName )
        return c;
    }
    return QDomElement();
  }

  /**
   * \a text as a value of \a field; Refused when it is none: a number
   * outside the range of the field's type is not cut to fit, and a NUL
   * character (which would end the value where it is stored) is refused.
   */
  QVariant fieldValue( const OrvField &field, const QString &text, bool isNull )
  {
    if ( isNull )
      return QVariant( field.type() );
    if ( text.contains( QChar( 0 ) ) )
      throw Refused{ QStringLiteral( "A value of %1 holds a NUL character" ).arg( field.name() ) };
    const QString number = text.trimmed();
    bool ok = true;
    QVariant v;
    switch ( field.type() )
    {
      case QVariant::String:
        return QVariant( text );
      case QVariant::Int:
        v = number.toInt( &ok );
        break;
      case QVariant::UInt:
        v = number.toUInt( &ok );
        break;
      case QVariant::LongLong:
        v = number.toLongLong( &ok );
        break;
      case QVariant::ULongLong:
        v = number.toULongLong( &ok );
        break;
      case QVariant::Double:
      {
        const double d = number.toDouble( &ok );
        ok = ok && std::isfinite( d );
        v = d;
        break;
      }
      case QVariant::Date:
      {
        // An xsd:date: a time of day is not cut off to make one fit.
        const QDate d = OrvWfsSchema::dateValue( number );
        ok = d.isValid();
        v = d;
        break;
      }
      default:
        v = QVariant( text );
        ok = v.convert( field.type() );
    }
    if ( !ok )
      throw Refused{ QStringLiteral( "\"%1\" is not a value of %2" ).arg( text, field.name() ) };
    return v;
  }

  /**
   * The index of the field of the view's layer that a transaction calls
   * \a name (see OrvWfsSchema::indexOfName) among those the view shows; -1
   * when there is none.
   */
  int fieldIndexOf( const OrvLayerView &view, const QString &name )
  {
    const OrvFields &fields = view.layerFields();
    QStringList names;
    for ( int i = 0; i < fields.count(); ++i )
      names << fields.at( i ).name();
    const int index = OrvWfsSchema::indexOfName( names, OrvWfsSchema::propertyNames( fields, view.layer()->isSpatial() ), name );
    return index >= 0 && view.shows( names.at( index ) ) ? index : -1;
  }

  //! Whether the field at \a index is one the layer does not store: a field of the rows it joins, or one its expression computes.
  bool isComputed( const OrvFields &fields, int index )
  {
    const OrvFields::FieldOrigin origin = fields.fieldOrigin( index );
    return origin == OrvFields::OriginJoin || origin == OrvFields::OriginExpression;
  }

  /**
   * Checks the \a values (field index, value) given to fields the layer of
   * \a view does not store (isComputed()) against those the feature \a id
   * reads now that the action's edits are made: a value is not written,
   * so the action is refused where the feature does not read it (as a
   * client that sends back what it read does), rather than answer that the
   * value was written.
   */
  void checkComputed( const OrvLayerView &view, OrvFeatureId id, const QList<QPair<int, QVariant>> &values, const QString &typeName )
  {
    if ( values.isEmpty() )
      return;
    OrvVectorLayer *layer = view.layer();
    OrvFeatureRequest request( id );
    request.setJoinedRows( view.joinedRows() );
    request.setFlags( OrvFeatureRequest::NoGeometry );
    OrvFeature feature;
    if ( !layer->getFeatures( request ).nextFeature( feature ) )
      throw Refused{ QStringLiteral( "Feature %1 cannot be read back" ).arg( id ) };
    const OrvFields fields = layer->fields();
    for ( const QPair<int, QVariant> &value : values )
    {
      const QVariant now = feature.attribute( value.first );
      if ( now.isNull() && value.second.isNull() )
        continue;
      if ( !now.isNull() && !value.second.isNull() && now == value.second )
        continue;
      const QString name = fields.at( value.first ).name();
      if ( fields.fieldOrigin( value.first ) == OrvFields::OriginExpression )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "\"%1\" is computed by an expression of \"%2\" and is not written: "
                                                        "the value given is not the one it computes" ).arg( name, typeName ) );
      int source = -1;
      const OrvVectorJoinInfo *join = layer->joinBuffer() ? layer->joinBuffer()->joinForFieldIndex( value.first, fields, source ) : nullptr;
      const OrvMapLayer *joined = join ? OrvMapLayerRegistry::instance()->mapLayer( join->joinLayerId ) : nullptr;
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "\"%1\" is joined from layer \"%2\" and is not written through \"%3\": "
                                                      "the value given is not the one the feature joins" )
                                                      .arg( name, joined ? joined->name() : QString(), typeName ) );
    }
  }

  const char GML_NAMESPACE[] = "http://www.opengis.net/gml";

  //! Checks that \a boundedBy, a feature's gml:boundedBy, holds a box (gml:Envelope or gml:Box) or gml:Null; Refused when not.
  void checkBox( const QDomElement &boundedBy )
  {
    const QDomElement box = boundedBy.firstChildElement();
    const QString name = box.isNull() || box.namespaceURI() != QLatin1String( GML_NAMESPACE ) ? QString() : localNameOf( box.tagName() );
    if ( name == QLatin1String( "Null" ) || name == QLatin1String( "null" ) )
      return;
    const OrvRectangle r = name == QLatin1String( "Box" ) ? OrvOgcUtils::rectangleFromGMLBox( box ) : OrvOgcUtils::rectangleFromGMLEnvelope( box );
    if ( name.isEmpty() || r.isNull() )
      throw Refused{ QStringLiteral( "The gml:boundedBy of an inserted feature is no box the server reads" ) };
  }

  QString layerNames( const QList<OrvVectorLayer *> &layers )
  {
    QStringList names;
    for ( const OrvVectorLayer *layer : layers )
      names << QStringLiteral( "\"%1\"" ).arg( layer->name() );
    return names.join( QLatin1String( ", " ) );
  }
}

OrvWfsTransaction::OrvWfsTransaction( const OrvWFSProjectParser &parser, OrvRequestAccess &access, const QString &version )
  : mParser( parser )
  , mAccess( access )
  , mVersion( version )
{
}

OrvWfsTransaction::~OrvWfsTransaction()
{
  // Edits not committed (a refusal, an exception) leave nothing behind.
  for ( OrvVectorLayer *layer : qAsConst( mEdited ) )
  {
    if ( layer->isEditable() )
      layer->rollBack();
  }
}

const OrvLayerView &OrvWfsTransaction::layerFor( const QString &typeName, const QString &action )
{
  const QList<OrvMapLayer *> layers = mParser.mapLayerFromTypeName( typeName );
  OrvVectorLayer *layer = layers.isEmpty() ? nullptr : qobject_cast<OrvVectorLayer *>( layers.first() );
  if ( !layer )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "Feature type \"%1\" does not exist" ).arg( typeName ) );
  const OrvLayerView &view = mAccess.view( layer );
  bool allowed = false;
  if ( action == QLatin1String( "Insert" ) )
    allowed = mParser.wfstInsertLayers().contains( layer->id() ) && view.canInsert();
  else if ( action == QLatin1String( "Update" ) )
    allowed = mParser.wfstUpdateLayers().contains( layer->id() ) && view.canUpdate();
  else
    allowed = mParser.wfstDeleteLayers().contains( layer->id() ) && view.canDelete();
  if ( !allowed || !view.canRead() )
    throw Refused{ QStringLiteral( "%1 is not allowed on \"%2\"" ).arg( action, typeName ) };
  if ( !mEdited.contains( layer ) )
  {
    if ( layer->isEditable() )
      throw Refused{ QStringLiteral( "\"%1\" cannot be edited" ).arg( typeName ) };
    // The rows the access control hides are out of the edit's reach: the
    // layer is narrowed before it is edited.
    view.narrow( mKeeper );
    if ( !layer->startEditing() )
      throw Refused{ QStringLiteral( "\"%1\" cannot be edited" ).arg( typeName ) };
    mEdited << layer;
  }
  return view;
}

OrvFeatureIds OrvWfsTransaction::selected( const OrvLayerView &view, const QDomElement &filter ) const
{
  OrvVectorLayer *layer = view.layer();
  OrvFeatureConditions conditions( view );
  if ( filter.firstChildElement().isNull() )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "An Update or Delete needs a filter" ) );
  QStringList fids;
  if ( OrvWfsSchema::filterFeatureIds( filter, fids ) )
  {
    // An id of another form names no feature and selects nothing; one of
    // another type is a mistake of the edit, which is refused.
    const OrvServerProjectParser &project = *mParser.projectParser();
    OrvFeatureIds ids;
    for ( const QString &fid : qAsConst( fids ) )
    {
      QString type;
      OrvFeatureId id;
      if ( !OrvWfsSchema::readFeatureId( fid, type, id ) )
        continue;
      if ( !type.isEmpty() && project.wfsLayerIdFromTypeName( type ) != layer->id() )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "Feature id \"%1\" is not of feature type \"%2\"" ).arg( fid, project.wfsTypeNames().value( layer->id() ) ) );
      ids.insert( id );
    }
    conditions.setIds( ids );
  }
  else
  {
    QDomElement named = filter;
    OrvWfsSchema::namePropertiesByField( named, view.layerFields(), layer->isSpatial() );
    // A geometry that names no CRS is in the one the type is published in, as in GetFeature.
    OrvFilterGeometries::toLayerCrs( named, layer->crs(), OrvPublishedCrs::of( layer->crs(), mParser.projectParser()->projectCRS() ) );
    std::unique_ptr<OrvExpression> expression( OrvOgcUtils::expressionFromOgcFilter( named ) );
    if ( !expression || expression->hasParserError() )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "The filter is not an OGC filter the server reads" ) );
    conditions.addExpression( *expression, QStringLiteral( "The filter" ) );
  }
  OrvFeatureRequest request = conditions.request();
  if ( !conditions.acceptNeedsGeometry() )
    request.setFlags( request.flags() | OrvFeatureRequest::NoGeometry );
  OrvFeatureIds ids;
  OrvFeatureIterator it = layer->getFeatures( request );
  OrvFeature feature;
  while ( it.nextFeature( feature ) )
  {
    if ( !conditions.accept( feature ) )
      continue;
    if ( !view.allowToEdit( feature ) )
      throw Refused{ QStringLiteral( "Feature %1 may not be edited" ).arg( feature.id() ) };
    ids.insert( feature.id() );
  }
  conditions.check( it );
  return ids;
}

void OrvWfsTransaction::insert( const QDomElement &element )
{
  const int number = mInserts++;
  for ( QDomElement fe = element.firstChildElement(); !fe.isNull(); fe = fe.nextSiblingElement() )
  {
    const OrvLayerView &view = layerFor( fe.tagName(), QStringLiteral( "Insert" ) );
    OrvVectorLayer *layer = view.layer();
    const OrvFields fields = layer->fields();
    OrvFeature feature( fields );
    // The values of fields the layer does not store: checked once the feature is added.
    QList<QPair<int, QVariant>> computed;
    for ( QDomElement p = fe.firstChildElement(); !p.isNull(); p = p.nextSiblingElement() )
    {
      const QString name = localNameOf( p.tagName() );
      if ( name == QLatin1String( "geometry" ) && layer->isSpatial() )
      {
        feature.setGeometry( layerGeometry( p.firstChildElement(), element.attribute( QStringLiteral( "srsName" ) ), layer ) );
        continue;
      }
      if ( name == QLatin1String( "boundedBy" ) && p.namespaceURI() == QLatin1String( GML_NAMESPACE ) )
      {
        // Every GML feature may carry its box: read, and not stored (the
        // box is the geometry's).
        checkBox( p );
        continue;
      }
      const int index = fieldIndexOf( view, name );
      if ( index < 0 )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "\"%1\" is no property of \"%2\"" ).arg( name, fe.tagName() ) );
      const QVariant value = fieldValue( fields.at( index ), p.text(), false );
      if ( isComputed( fields, index ) )
        computed << qMakePair( index, value );
      else
        feature.setAttribute( index, value );
    }
    OrvFeature asGiven( feature );
    for ( const QPair<int, QVariant> &value : qAsConst( computed ) )
      asGiven.setAttribute( value.first, value.second );
    if ( !view.allowToEdit( asGiven ) )
      throw Refused{ QStringLiteral( "The inserted feature may not be added" ) };
    if ( !layer->addFeature( feature ) )
      throw Refused{ QStringLiteral( "The feature cannot be added to \"%1\"" ).arg( fe.tagName() ) };
    checkComputed( view, feature.id(), computed, fe.tagName() );
    mCounts[layer].inserted += 1;
    Inserted inserted;
    inserted.layer = layer;
    inserted.id = feature.id();
    inserted.handle = element.attribute( QStringLiteral( "handle" ) );
    inserted.insert = number;
    mInserted << inserted;
  }
}

void OrvWfsTransaction::update( const QDomElement &element )
{
  const OrvLayerView &view = layerFor( element.attribute( QStringLiteral( "typeName" ) ), QStringLiteral( "Update" ) );
  OrvVectorLayer *layer = view.layer();
  const OrvFeatureIds ids = selected( view, child( element, QStringLiteral( "Filter" ) ) );
  const OrvFields fields = layer->fields();
  // The changes, all read before any is made; those of fields the layer
  // does not store are checked once the others are made.
  QList<QPair<int, QVariant>> values;
  QList<QPair<int, QVariant>> computed;
  std::unique_ptr<OrvGeometry> geometry;
  for ( QDomElement p = element.firstChildElement(); !p.isNull(); p = p.nextSiblingElement() )
  {
    if ( localNameOf( p.tagName() ) != QLatin1String( "Property" ) )
      continue;
    QDomElement nameElem, valueElem;
    for ( QDomElement c = p.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
    {
      if ( localNameOf( c.tagName() ) == QLatin1String( "Name" ) )
        nameElem = c;
      else if ( localNameOf( c.tagName() ) == QLatin1String( "Value" ) )
        valueElem = c;
    }
    const QString name = nameElem.text().trimmed();
    if ( localNameOf( OrvWfsSchema::withoutIndex( name ) ) == QLatin1String( "geometry" ) && layer->isSpatial() )
    {
      geometry.reset( layerGeometry( valueElem.firstChildElement(), element.attribute( QStringLiteral( "srsName" ) ), layer ) );
      continue;
    }
    const int index = fieldIndexOf( view, name );
    if ( index < 0 )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "\"%1\" is no property of the feature type" ).arg( name ) );
    const QVariant value = fieldValue( fields.at( index ), valueElem.text(), valueElem.isNull() );
    if ( isComputed( fields, index ) )
      computed << qMakePair( index, value );
    else
      values << qMakePair( index, value );
  }
  // Each feature is checked as it will be written, as an inserted one is:
  // one the access control refuses in its new state refuses the transaction.
  for ( OrvFeatureId id : ids )
  {
    OrvFeatureRequest request( id );
    request.setJoinedRows( view.joinedRows() );
    OrvFeature feature;
    OrvFeatureIterator it = layer->getFeatures( request );
    if ( !it.nextFeature( feature ) )
    {
      OrvFeatureConditions::checkRead( it, layer->name() );
      throw Refused{ QStringLiteral( "Feature %1 cannot be changed" ).arg( id ) };
    }
    for ( const QPair<int, QVariant> &value : qAsConst( values ) )
      feature.setAttribute( value.first, value.second );
    for ( const QPair<int, QVariant> &value : qAsConst( computed ) )
      feature.setAttribute( value.first, value.second );
    if ( geometry )
      feature.setGeometry( *geometry );
    if ( !view.allowToEdit( feature ) )
      throw Refused{ QStringLiteral( "Feature %1 may not be changed so" ).arg( id ) };
  }
  for ( OrvFeatureId id : ids )
  {
    if ( geometry && !layer->changeGeometry( id, new OrvGeometry( *geometry ) ) )
      throw Refused{ QStringLiteral( "The geometry of feature %1 cannot be changed" ).arg( id ) };
    for ( const QPair<int, QVariant> &value : qAsConst( values ) )
    {
      if ( !layer->changeAttributeValue( id, value.first, value.second ) )
        throw Refused{ QStringLiteral( "Feature %1 cannot be changed" ).arg( id ) };
    }
    checkComputed( view, id, computed, element.attribute( QStringLiteral( "typeName" ) ) );
  }
  view.checkJoinedRows();
  mCounts[layer].updated += ids.size();
}

void OrvWfsTransaction::remove( const QDomElement &element )
{
  const OrvLayerView &view = layerFor( element.attribute( QStringLiteral( "typeName" ) ), QStringLiteral( "Delete" ) );
  OrvVectorLayer *layer = view.layer();
  const OrvFeatureIds ids = selected( view, child( element, QStringLiteral( "Filter" ) ) );
  if ( !ids.isEmpty() && !layer->deleteFeatures( ids ) )
    throw Refused{ QStringLiteral( "The features cannot be deleted" ) };
  mCounts[layer].deleted += ids.size();
  // Features the transaction inserted are taken out of the edit buffer, by their ids there.
  for ( Inserted &inserted : mInserted )
  {
    if ( inserted.layer == layer && !inserted.deleted && ids.contains( inserted.id ) )
      inserted.deleted = true;
  }
}

OrvGeometry *OrvWfsTransaction::layerGeometry( QDomElement gml, const QString &actionSrsName, const OrvVectorLayer *layer ) const
{
  // The action's CRS holds for geometries that name none; a geometry that
  // names none in an action that names none is in the CRS the type is
  // published in.
  if ( !gml.hasAttribute( QStringLiteral( "srsName" ) ) && !actionSrsName.isEmpty() )
    gml.setAttribute( QStringLiteral( "srsName" ), actionSrsName );
  std::unique_ptr<OrvGeometry> geometry( OrvOgcUtils::geometryFromGML( gml ) );
  if ( !geometry )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "A geometry of the transaction is not GML the server reads" ) );
  const QString srsName = gml.attribute( QStringLiteral( "srsName" ) );
  if ( srsName.isEmpty() && !layer->crs().isValid() )
    return geometry.release();
  const OrvCoordinateReferenceSystem crs = srsName.isEmpty() ? OrvPublishedCrs::of( layer->crs(), mParser.projectParser()->projectCRS() )
      : OrvGmlCoordinates::crsFromSrsName( srsName );
  if ( !crs.isValid() )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "srsName \"%1\" is no coordinate reference system the server knows" ).arg( srsName ) );
  if ( crs != layer->crs() )
  {
    try
    {
      geometry->transform( OrvCoordinateTransform( crs, layer->crs() ) );
    }
    catch ( const OrvCsException &e )
    {
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "A geometry in %1 cannot be brought into the CRS of \"%2\": %3" ).arg( srsName, layer->name(), e.message() ) );
    }
  }
  return geometry.release();
}

void OrvWfsTransaction::commit()
{
  // Layers of one data source are written in one of its transactions; the
  // others each on their own, in the order of their first edit.
  QList<QList<OrvVectorLayer *>> groups;
  QHash<QString, int> groupOfSource;
  for ( OrvVectorLayer *layer : qAsConst( mEdited ) )
  {
    const QString source = layer->providerType() + QLatin1Char( ' ' ) + OrvTransaction::connectionKey( layer->providerType(), layer->source() );
    const auto it = groupOfSource.constFind( source );
    if ( it != groupOfSource.constEnd() && OrvTransaction::supportsTransaction( layer ) )
      groups[it.value()] << layer;
    else
    {
      groupOfSource.insert( source, groups.size() );
      groups << QList<OrvVectorLayer *> { layer };
    }
  }
  for ( const QList<OrvVectorLayer *> &group : qAsConst( groups ) )
    commitTogether( group );
}

void OrvWfsTransaction::commitTogether( const QList<OrvVectorLayer *> &layers )
{
  QString error;
  std::unique_ptr<OrvTransaction> transaction;
  if ( layers.size() > 1 )
  {
    OrvVectorLayer *first = layers.first();
    transaction.reset( OrvTransaction::create( OrvTransaction::connectionKey( first->providerType(), first->source() ), first->providerType() ) );
    bool added = static_cast<bool>( transaction );
    for ( OrvVectorLayer *layer : layers )
      added = added && transaction->addLayer( layer );
    if ( !added || !transaction->begin( error ) )
      throw Refused{ QStringLiteral( "The edits of %1 cannot be written together: %2" ).arg( layerNames( layers ), error ) };
  }
  for ( int i = 0; i < layers.size(); ++i )
  {
    OrvVectorLayer *layer = layers.at( i );
    if ( commitLayer( layer ) )
      continue;
    const QString reason = layer->commitErrors().join( QLatin1String( "; " ) );
    if ( transaction )
    {
      // Nothing of the data source is written: the layers written in the
      // transaction read their source again.
      QString rollbackError;
      transaction->rollback( rollbackError );
      for ( int k = 0; k < i; ++k )
        layers.at( k )->reload();
      forgetInserted( layers );
    }
    throw Refused{ QStringLiteral( "The edits of \"%1\" cannot be written: %2" ).arg( layer->name(), reason ) };
  }
  if ( transaction && !transaction->commit( error ) )
  {
    for ( OrvVectorLayer *layer : layers )
      layer->reload();
    forgetInserted( layers );
    throw Refused{ QStringLiteral( "The edits of %1 cannot be written: %2" ).arg( layerNames( layers ), error ) };
  }
  mCommitted << layers;
}

bool OrvWfsTransaction::commitLayer( OrvVectorLayer *layer )
{
  // The edit buffer writes its added features in the order of their ids
  // there (which count down from -1) and tells the ids they were written
  // with in that order.
  QList<int> added;
  for ( int k = 0; k < mInserted.size(); ++k )
  {
    if ( mInserted.at( k ).layer == layer && !mInserted.at( k ).deleted )
      added << k;
  }
  std::sort( added.begin(), added.end(), [this]( int a, int b ) { return mInserted.at( a ).id < mInserted.at( b ).id; } );
  const QMetaObject::Connection connection = QObject::connect( layer, &OrvVectorLayer::committedFeaturesAdded,
      [this, &added]( const QString &, const OrvFeatureList &features )
  {
    for ( int k = 0; k < added.size() && k < features.size(); ++k )
    {
      mInserted[added.at( k )].id = features.at( k ).id();
      mInserted[added.at( k )].written = true;
    }
  } );
  const bool committed = layer->commitChanges();
  QObject::disconnect( connection );
  return committed;
}

void OrvWfsTransaction::forgetInserted( const QList<OrvVectorLayer *> &layers )
{
  for ( Inserted &inserted : mInserted )
  {
    if ( layers.contains( inserted.layer ) )
      inserted.written = false;
  }
}

QByteArray OrvWfsTransaction::execute( const QString &xml )
{
  QDomDocument doc;
  QString error;
  if ( xml.isEmpty() || !OrvXmlUtils::setRequestContent( doc, xml, &error ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The transaction is not XML the server reads: %1" ).arg( error ) );
  const QDomElement root = doc.documentElement();
  if ( localNameOf( root.tagName() ) != QLatin1String( "Transaction" ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The request is not a Transaction" ) );
  // What failed, for the response: the action's handle, or its name and
  // place among the actions; the transaction's own when its commit fails.
  QString locator;
  int actions = 0;
  try
  {
    for ( QDomElement action = root.firstChildElement(); !action.isNull(); action = action.nextSiblingElement() )
    {
      const QString name = localNameOf( action.tagName() );
      ++actions;
      locator = action.attribute( QStringLiteral( "handle" ) );
      if ( locator.isEmpty() )
        locator = QStringLiteral( "%1 %2" ).arg( name ).arg( actions );
      if ( name == QLatin1String( "Insert" ) )
        insert( action );
      else if ( name == QLatin1String( "Update" ) )
        update( action );
      else if ( name == QLatin1String( "Delete" ) )
        remove( action );
      else
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "Unknown transaction action \"%1\"" ).arg( name ) );
    }
    locator = root.attribute( QStringLiteral( "handle" ), QStringLiteral( "Transaction" ) );
    commit();
  }
  catch ( const Refused &refused )
  {
    for ( OrvVectorLayer *layer : qAsConst( mEdited ) )
    {
      if ( layer->isEditable() )
        layer->rollBack();
    }
    return response( false, refused.message, locator );
  }
  return response( true, QString(), QString() );
}

QByteArray OrvWfsTransaction::response( bool success, const QString &refusal, const QString &locator ) const
{
  // The counts and the message tell exactly what was written: all of it,
  // none of it, or (when a later data source refused its edits) the layers
  // committed before.
  Counts written;
  QStringList committed;
  for ( OrvVectorLayer *layer : mCommitted )
  {
    const Counts c = mCounts.value( layer );
    written.inserted += c.inserted;
    written.updated += c.updated;
    written.deleted += c.deleted;
    committed << QStringLiteral( "\"%1\" (%2 inserted, %3 updated, %4 deleted)" ).arg( layer->name() ).arg( c.inserted ).arg( c.updated ).arg( c.deleted );
  }
  const bool partial = !success && !committed.isEmpty();
  const QString message = partial ? QStringLiteral( "%1. Written before: %2" ).arg( refusal, committed.join( QLatin1String( ", " ) ) ) : refusal;
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  const bool v100 = mVersion == QLatin1String( "1.0.0" );
  QDomElement root = doc.createElement( v100 ? QStringLiteral( "WFS_TransactionResponse" ) : QStringLiteral( "TransactionResponse" ) );
  root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/wfs" ) );
  root.setAttribute( QStringLiteral( "xmlns:ogc" ), QStringLiteral( "http://www.opengis.net/ogc" ) );
  root.setAttribute( QStringLiteral( "version" ), mVersion );
  doc.appendChild( root );
  if ( v100 )
  {
    // One InsertResult for each Insert that wrote features, in their
    // order, with its handle where it has one (handles may repeat, or be
    // missing).
    QList<int> inserts;
    QStringList handles;
    for ( const Inserted &inserted : mInserted )
    {
      if ( answered( inserted ) && !inserts.contains( inserted.insert ) )
      {
        inserts << inserted.insert;
        handles << inserted.handle;
      }
    }
    for ( int i = 0; i < inserts.size(); ++i )
    {
      QDomElement result = doc.createElement( QStringLiteral( "InsertResult" ) );
      if ( !handles.at( i ).isEmpty() )
        result.setAttribute( QStringLiteral( "handle" ), handles.at( i ) );
      appendInsertedIds( doc, result, inserts.at( i ) );
      root.appendChild( result );
    }
    QDomElement result = doc.createElement( QStringLiteral( "TransactionResult" ) );
    QDomElement status = doc.createElement( QStringLiteral( "Status" ) );
    status.appendChild( doc.createElement( success ? QStringLiteral( "SUCCESS" ) : partial ? QStringLiteral( "PARTIAL" ) : QStringLiteral( "FAILED" ) ) );
    result.appendChild( status );
    if ( !success )
    {
      QDomElement m = doc.createElement( QStringLiteral( "Message" ) );
      m.appendChild( doc.createTextNode( message ) );
      result.appendChild( m );
    }
    root.appendChild( result );
  }
  else
  {
    QDomElement summary = doc.createElement( QStringLiteral( "TransactionSummary" ) );
    const QList<QPair<QString, int>> counts = { { QStringLiteral( "totalInserted" ), written.inserted },
      { QStringLiteral( "totalUpdated" ), written.updated }, { QStringLiteral( "totalDeleted" ), written.deleted } };
    for ( const auto &c : counts )
    {
      QDomElement e = doc.createElement( c.first );
      e.appendChild( doc.createTextNode( QString::number( c.second ) ) );
      summary.appendChild( e );
    }
    root.appendChild( summary );
    if ( !success )
    {
      QDomElement result = doc.createElement( QStringLiteral( "TransactionResults" ) );
      QDomElement action = doc.createElement( QStringLiteral( "Action" ) );
      action.setAttribute( QStringLiteral( "locator" ), locator );
      action.setAttribute( QStringLiteral( "code" ), QStringLiteral( "FAILED" ) );
      QDomElement m = doc.createElement( QStringLiteral( "Message" ) );
      m.appendChild( doc.createTextNode( message ) );
      action.appendChild( m );
      result.appendChild( action );
      root.appendChild( result );
    }
    QDomElement results = doc.createElement( QStringLiteral( "InsertResults" ) );
    appendInsertedIds( doc, results, -1 );
    if ( results.hasChildNodes() )
      root.appendChild( results );
  }
  return OrvXmlUtils::toByteArray( doc );
}

bool OrvWfsTransaction::answered( const Inserted &inserted ) const
{
  return inserted.written || ( inserted.deleted && mCommitted.contains( inserted.layer ) );
}

void OrvWfsTransaction::appendInsertedIds( QDomDocument &doc, QDomElement &parent, int insert ) const
{
  const bool v100 = mVersion == QLatin1String( "1.0.0" );
  const QHash<QString, QString> typeNames = mParser.projectParser()->wfsTypeNames();
  int number = 0;
  for ( const Inserted &inserted : mInserted )
  {
    ++number;
    if ( !answered( inserted ) || ( insert >= 0 && inserted.insert != insert ) )
      continue;
    // Every feature inserted is answered, one the transaction deleted again
    // too: with an id of its type that names no feature (it has none in the
    // source), its place among the features inserted.
    const QString fid = inserted.written ? QString::number( inserted.id ) : QStringLiteral( "deleted-%1" ).arg( number );
    QDomElement id = doc.createElement( QStringLiteral( "ogc:FeatureId" ) );
    id.setAttribute( QStringLiteral( "fid" ), QStringLiteral( "%1.%2" ).arg( typeNames.value( inserted.layer->id() ), fid ) );
    if ( v100 )
    {
      parent.appendChild( id );
      continue;
    }
    // WFS 1.1.0: a Feature (with the handle of its Insert) around each id.
    QDomElement feature = doc.createElement( QStringLiteral( "Feature" ) );
    if ( !inserted.handle.isEmpty() )
      feature.setAttribute( QStringLiteral( "handle" ), inserted.handle );
    feature.appendChild( id );
    parent.appendChild( feature );
  }
}
