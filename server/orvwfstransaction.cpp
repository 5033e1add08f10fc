#include "server/orvwfstransaction.h"

#include <numeric>

#include <QDomDocument>

#include "expressions/orvexpression.h"
#include "geometry/orvgeometry.h"
#include "layers/orvmaplayer.h"
#include "ogc/orvogcutils.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "server/orvaccesscontrol.h"
#include "server/orvmapserviceexception.h"
#include "server/orvwfsprojectparser.h"
#include "vector/orvvectorlayer.h"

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

  //! \a text as a value of \a field; Refused when it is none.
  QVariant fieldValue( const OrvField &field, const QString &text, bool isNull )
  {
    if ( isNull )
      return QVariant( field.type() );
    QVariant v( text );
    if ( field.type() != QVariant::String && !v.convert( field.type() ) )
      throw Refused{ QStringLiteral( "\"%1\" is not a value of %2" ).arg( text, field.name() ) };
    return v;
  }
}

OrvWfsTransaction::OrvWfsTransaction( const OrvWFSProjectParser &parser, const OrvAccessControl *accessControl, const QString &version )
  : mParser( parser )
  , mAccessControl( accessControl )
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

OrvVectorLayer *OrvWfsTransaction::layerFor( const QString &typeName, const QString &action )
{
  const QList<OrvMapLayer *> layers = mParser.mapLayerFromTypeName( localNameOf( typeName ) );
  OrvVectorLayer *layer = layers.isEmpty() ? nullptr : qobject_cast<OrvVectorLayer *>( layers.first() );
  if ( !layer )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "Feature type \"%1\" does not exist" ).arg( typeName ) );
  bool allowed = false;
  if ( action == QLatin1String( "Insert" ) )
    allowed = mParser.wfstInsertLayers().contains( layer->id() ) && ( !mAccessControl || mAccessControl->layerInsertPermission( layer ) );
  else if ( action == QLatin1String( "Update" ) )
    allowed = mParser.wfstUpdateLayers().contains( layer->id() ) && ( !mAccessControl || mAccessControl->layerUpdatePermission( layer ) );
  else
    allowed = mParser.wfstDeleteLayers().contains( layer->id() ) && ( !mAccessControl || mAccessControl->layerDeletePermission( layer ) );
  if ( !allowed )
    throw Refused{ QStringLiteral( "%1 is not allowed on \"%2\"" ).arg( action, typeName ) };
  if ( !mEdited.contains( layer ) )
  {
    if ( layer->isEditable() || !layer->startEditing() )
      throw Refused{ QStringLiteral( "\"%1\" cannot be edited" ).arg( typeName ) };
    mEdited << layer;
  }
  return layer;
}

OrvFeatureIds OrvWfsTransaction::selected( OrvVectorLayer *layer, const QDomElement &filter ) const
{
  OrvFeatureRequest request;
  request.setFlags( OrvFeatureRequest::NoGeometry );
  QDomElement id = filter.firstChildElement();
  if ( id.isNull() )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "An Update or Delete needs a filter" ) );
  const QString name = localNameOf( id.tagName() );
  if ( name == QLatin1String( "FeatureId" ) || name == QLatin1String( "GmlObjectId" ) )
  {
    OrvFeatureIds fids;
    for ( ; !id.isNull(); id = id.nextSiblingElement() )
    {
      QString fid = id.attribute( QStringLiteral( "fid" ) );
      if ( fid.isEmpty() )
        fid = id.attribute( QStringLiteral( "gml:id" ) );
      bool ok = false;
      const qlonglong value = fid.mid( fid.lastIndexOf( QLatin1Char( '.' ) ) + 1 ).toLongLong( &ok );
      if ( !ok )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "Feature id \"%1\" is not valid" ).arg( fid ) );
      fids.insert( value );
    }
    request.setFilterFids( fids );
  }
  else
  {
    std::unique_ptr<OrvExpression> expression( OrvOgcUtils::expressionFromOgcFilter( filter ) );
    if ( !expression || expression->hasParserError() )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "The filter is not an OGC filter the server reads" ) );
    request.setFilterExpression( expression->expression() );
  }
  if ( mAccessControl )
    mAccessControl->filterFeatures( layer, request );
  OrvFeatureIds ids;
  OrvFeatureIterator it = layer->getFeatures( request );
  OrvFeature feature;
  while ( it.nextFeature( feature ) )
  {
    if ( mAccessControl && !mAccessControl->allowToEdit( layer, feature ) )
      throw Refused{ QStringLiteral( "Feature %1 may not be edited" ).arg( feature.id() ) };
    ids.insert( feature.id() );
  }
  return ids;
}

void OrvWfsTransaction::insert( const QDomElement &element )
{
  for ( QDomElement fe = element.firstChildElement(); !fe.isNull(); fe = fe.nextSiblingElement() )
  {
    OrvVectorLayer *layer = layerFor( fe.tagName(), QStringLiteral( "Insert" ) );
    const OrvFields fields = layer->fields();
    OrvFeature feature( fields );
    QStringList allowed;
    for ( int i = 0; i < fields.count(); ++i )
      allowed << fields.at( i ).name();
    if ( mAccessControl )
      allowed = mAccessControl->layerAttributes( layer, allowed );
    for ( QDomElement p = fe.firstChildElement(); !p.isNull(); p = p.nextSiblingElement() )
    {
      const QString name = localNameOf( p.tagName() );
      if ( name == QLatin1String( "geometry" ) )
      {
        OrvGeometry *geometry = OrvOgcUtils::geometryFromGML( p.firstChildElement() );
        if ( !geometry )
          throw OrvMapServiceException::invalidParameter( QStringLiteral( "The geometry of an inserted feature is not GML the server reads" ) );
        feature.setGeometry( geometry );
        continue;
      }
      const int index = fields.fieldNameIndex( name );
      if ( index < 0 || !allowed.contains( name ) )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "\"%1\" is no property of \"%2\"" ).arg( name, fe.tagName() ) );
      feature.setAttribute( index, fieldValue( fields.at( index ), p.text(), false ) );
    }
    if ( mAccessControl && !mAccessControl->allowToEdit( layer, feature ) )
      throw Refused{ QStringLiteral( "The inserted feature may not be added" ) };
    if ( !layer->addFeature( feature ) )
      throw Refused{ QStringLiteral( "The feature cannot be added to \"%1\"" ).arg( fe.tagName() ) };
    mInsertCounts[layer] += 1;
  }
}

void OrvWfsTransaction::update( const QDomElement &element )
{
  OrvVectorLayer *layer = layerFor( element.attribute( QStringLiteral( "typeName" ) ), QStringLiteral( "Update" ) );
  const OrvFeatureIds ids = selected( layer, child( element, QStringLiteral( "Filter" ) ) );
  const OrvFields fields = layer->fields();
  QStringList allowed;
  for ( int i = 0; i < fields.count(); ++i )
    allowed << fields.at( i ).name();
  if ( mAccessControl )
    allowed = mAccessControl->layerAttributes( layer, allowed );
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
    const QString name = localNameOf( nameElem.text().trimmed() );
    if ( name == QLatin1String( "geometry" ) )
    {
      std::unique_ptr<OrvGeometry> geometry( OrvOgcUtils::geometryFromGML( valueElem.firstChildElement() ) );
      if ( !geometry )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "The new geometry is not GML the server reads" ) );
      for ( OrvFeatureId id : ids )
      {
        if ( !layer->changeGeometry( id, new OrvGeometry( *geometry ) ) )
          throw Refused{ QStringLiteral( "The geometry of feature %1 cannot be changed" ).arg( id ) };
      }
      continue;
    }
    const int index = fields.fieldNameIndex( name );
    if ( index < 0 || !allowed.contains( name ) )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "\"%1\" is no property of the feature type" ).arg( name ) );
    const QVariant value = fieldValue( fields.at( index ), valueElem.text(), valueElem.isNull() );
    for ( OrvFeatureId id : ids )
    {
      if ( !layer->changeAttributeValue( id, index, value ) )
        throw Refused{ QStringLiteral( "Feature %1 cannot be changed" ).arg( id ) };
    }
  }
  mUpdated += ids.size();
}

void OrvWfsTransaction::remove( const QDomElement &element )
{
  OrvVectorLayer *layer = layerFor( element.attribute( QStringLiteral( "typeName" ) ), QStringLiteral( "Delete" ) );
  const OrvFeatureIds ids = selected( layer, child( element, QStringLiteral( "Filter" ) ) );
  if ( !ids.isEmpty() && !layer->deleteFeatures( ids ) )
    throw Refused{ QStringLiteral( "The features cannot be deleted" ) };
  mDeleted += ids.size();
}

QByteArray OrvWfsTransaction::execute( const QString &xml )
{
  QDomDocument doc;
  if ( xml.isEmpty() || !doc.setContent( xml, true ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The transaction is not XML" ) );
  const QDomElement root = doc.documentElement();
  if ( localNameOf( root.tagName() ) != QLatin1String( "Transaction" ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The request is not a Transaction" ) );
  try
  {
    for ( QDomElement action = root.firstChildElement(); !action.isNull(); action = action.nextSiblingElement() )
    {
      const QString name = localNameOf( action.tagName() );
      if ( name == QLatin1String( "Insert" ) )
        insert( action );
      else if ( name == QLatin1String( "Update" ) )
        update( action );
      else if ( name == QLatin1String( "Delete" ) )
        remove( action );
      else
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "Unknown transaction action \"%1\"" ).arg( name ) );
    }
    for ( OrvVectorLayer *layer : qAsConst( mEdited ) )
    {
      if ( !layer->commitChanges() )
        throw Refused{ QStringLiteral( "The edits cannot be written: %1" ).arg( layer->commitErrors().join( QLatin1String( "; " ) ) ) };
    }
  }
  catch ( const Refused &refused )
  {
    for ( OrvVectorLayer *layer : qAsConst( mEdited ) )
    {
      if ( layer->isEditable() )
        layer->rollBack();
    }
    return response( false, refused.message );
  }
  return response( true, QString() );
}

QByteArray OrvWfsTransaction::response( bool success, const QString &message ) const
{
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
    QDomElement result = doc.createElement( QStringLiteral( "TransactionResult" ) );
    QDomElement status = doc.createElement( QStringLiteral( "Status" ) );
    status.appendChild( doc.createElement( success ? QStringLiteral( "SUCCESS" ) : QStringLiteral( "FAILED" ) ) );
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
    const QList<QPair<QString, int>> counts = { { QStringLiteral( "totalInserted" ), success ? std::accumulate( mInsertCounts.begin(), mInsertCounts.end(), 0 ) : 0 },
      { QStringLiteral( "totalUpdated" ), success ? mUpdated : 0 }, { QStringLiteral( "totalDeleted" ), success ? mDeleted : 0 } };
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
      action.setAttribute( QStringLiteral( "code" ), QStringLiteral( "FAILED" ) );
      QDomElement m = doc.createElement( QStringLiteral( "Message" ) );
      m.appendChild( doc.createTextNode( message ) );
      action.appendChild( m );
      result.appendChild( action );
      root.appendChild( result );
    }
  }
  return doc.toByteArray();
}
