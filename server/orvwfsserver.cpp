/*
 * Answers the requests of a WFS 1.0.0 and 1.1.0 service for one project. A request comes as
 * key-value parameters or as an XML body; an XML body is first turned into the same parameters, so
 * that both forms end in the same operation methods. The parameters in mContext and the version
 * settled there are shared by these methods, which is why the version is fixed before an operation
 * runs. Each operation builds its whole answer in memory and hands it to the context's handler at
 * the end; a request that cannot be answered leaves by an exception instead.
 */
#include "server/orvwfsserver.h"

#include <limits>

#include <QDomDocument>
#include <QSet>
#include <QUrl>

#include "runtime/orvxmlutils.h"
#include "crs/orvcoordinatetransform.h"
#include "expressions/orvexpression.h"
#include "geometry/orvgeometry.h"
#include "layers/orvmaplayer.h"
#include "ogc/orvgmlcoordinates.h"
#include "ogc/orvogcutils.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "server/orvbufferrequesthandler.h"
#include "server/orvconfigcache.h"
#include "server/orvfeatureconditions.h"
#include "server/orvfiltergeometries.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "server/orvpublishedcrs.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwfsfeaturewriter.h"
#include "server/orvwfsprojectparser.h"
#include "server/orvwfsschema.h"
#include "server/orvwfstransaction.h"
#include "server/orvwmsutils.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // The part of a qualified name after its first colon, trimmed: "orvo:roads" gives "roads", and "
  // roads " without a colon gives "roads". With two colons the rest is kept whole, "a:b:c" giving
  // "b:c".
  QString withoutPrefix( const QString &name )
  {
    const int colon = name.indexOf( QLatin1Char( ':' ) );
    return colon < 0 ? name.trimmed() : name.mid( colon + 1 ).trimmed();
  }
}

// A server object stands for a single request: it works on the context it is given and fills
// mBodyFilter from that request's body. The other methods use mParser without testing it, so a
// project that gives no configuration has to stop here.
OrvWfsServer::OrvWfsServer( OrvServiceContext &context )
  : mContext( context )
  , mParser( OrvConfigCache::instance()->wfsConfiguration( context.configPath, context.accessControl ) )
{
  if ( !mParser )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The project cannot be read" ) );
}

// Compares without regard to case. LockFeature and GetGmlObject are claimed too although
// executeRequest() has no branch for them, so they are answered with OperationNotSupported by this
// service. GetCapabilities gives false, being a request name that other OGC services have as well.
bool OrvWfsServer::ownsRequest( const QString &request )
{
  for ( const char *name : { "GetFeature", "DescribeFeatureType", "Transaction", "LockFeature", "GetGmlObject" } )
  {
    if ( request.compare( QLatin1String( name ), Qt::CaseInsensitive ) == 0 )
      return true;
  }
  return false;
}

// Settles VERSION from AcceptVersions, in the client's order of preference and not by the highest
// number: "2.0.0,1.0,1.0.0,1.1.0" passes over the first two and takes 1.0.0. Without the
// parameter, or with a blank one, VERSION stays as the request gave it. Has to run before
// version() is read for the answer.
void OrvWfsServer::negotiateVersion()
{
  const QString accepted = mContext.parameter( QStringLiteral( "ACCEPTVERSIONS" ) );
  if ( accepted.trimmed().isEmpty() )
    return;
  for ( const QString &v : accepted.split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
  {
    const QString offered = v.trimmed();
    if ( offered == QLatin1String( "1.1.0" ) || offered == QLatin1String( "1.0.0" ) )
    {
      // Written in both places: version() reads the context's parameters, while the handler keeps
      // its own for the form in which exceptions are reported.
      mContext.parameters.insert( QStringLiteral( "VERSION" ), offered );
      mContext.handler->setParameter( QStringLiteral( "VERSION" ), offered );
      return;
    }
  }
  // Reported in the form of the service's default version.
  mContext.parameters.remove( QStringLiteral( "VERSION" ) );
  // Removed before the throw, since the exception is reported by the handler and a VERSION left
  // there would decide its form.
  mContext.handler->removeParameter( QStringLiteral( "VERSION" ) );
  throw OrvMapServiceException( QStringLiteral( "VersionNegotiationFailed" ), QStringLiteral( "None of the versions AcceptVersions lists (%1) is offered: the service offers 1.1.0 and 1.0.0" ).arg( accepted ) );
}

// Reduces whatever VERSION says to one of the two versions served. Only the exact text "1.0.0"
// selects 1.0.0; a missing VERSION, "1.0" or "2.0.0" gives 1.1.0, so callers need to test for just
// one of them.
QString OrvWfsServer::version() const
{
  return mContext.parameter( QStringLiteral( "VERSION" ) ) == QLatin1String( "1.0.0" ) ? QStringLiteral( "1.0.0" ) : QStringLiteral( "1.1.0" );
}

// Chooses between the XML and the key-value form, then dispatches by operation name without regard
// to case. A body goes to xmlRequest() whatever REQUEST says, unless a TRANSACTION parameter is
// present; with that parameter, REQUEST decides and a Transaction is refused.
void OrvWfsServer::executeRequest()
{
  // The body of a POST is the request (the front names it a Transaction
  // when its URL names none).
  const QString body = mContext.request.document( QStringLiteral( "REQUEST_BODY" ) );
  if ( !body.isEmpty() && !mContext.request.has( QStringLiteral( "TRANSACTION" ) ) )
  {
    xmlRequest( body );
    return;
  }
  const QString request = mContext.parameter( QStringLiteral( "REQUEST" ) );
  if ( request.compare( QLatin1String( "GetCapabilities" ), Qt::CaseInsensitive ) == 0 )
  {
    // Only GetCapabilities negotiates; the other operations take VERSION as it stands.
    negotiateVersion();
    getCapabilities();
  }
  else if ( request.compare( QLatin1String( "DescribeFeatureType" ), Qt::CaseInsensitive ) == 0 )
    describeFeatureType();
  else if ( request.compare( QLatin1String( "GetFeature" ), Qt::CaseInsensitive ) == 0 )
    getFeature();
  else if ( request.compare( QLatin1String( "Transaction" ), Qt::CaseInsensitive ) == 0 )
  {
    // Edits come as the body of a POST (REQUEST_BODY, which the front fills
    // from it), never from the parameters of a link.
    if ( mContext.request.has( QStringLiteral( "TRANSACTION" ) ) )
      throw OrvMapServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "A Transaction is sent as the body of a POST request, not as the TRANSACTION parameter" ) );
    // A body that holds text was already passed to xmlRequest() above, and a TRANSACTION parameter
    // was refused just before, so the document handed over here is empty. It is left to
    // OrvWfsTransaction to answer that case.
    transaction( mContext.request.document( QStringLiteral( "REQUEST_BODY" ) ) );
  }
  else
    throw OrvMapServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "Operation %1 not supported" ).arg( request ) );
}

// Runs the edits and passes on their answer. execute() has to come before wroteData(), which tells
// whether this run changed data. The version is read here, so a version given by the body must
// already be in the parameters, as xmlRequest() sees to.
void OrvWfsServer::transaction( const QString &body )
{
  OrvWfsTransaction transaction( *mParser, *mContext.access, version() );
  const QByteArray response = transaction.execute( body );
  // The answer of a transaction that wrote is sent whatever follows.
  if ( transaction.wroteData() )
    mContext.handler->setWrittenResponse( response, QStringLiteral( "text/xml; charset=utf-8" ) );
  else
    mContext.handler->setResponse( response, QStringLiteral( "text/xml; charset=utf-8" ) );
}

// Translates an XML body into the parameters its key-value form would have and calls the same
// method as that form. Values of the body are put over those of the URL, while a URL parameter the
// body says nothing about stays in force. The operations read both mContext.parameters and
// mContext.request, so in each branch the request is rebuilt after the last change to the
// parameters and before the operation is called.
void OrvWfsServer::xmlRequest( const QString &body )
{
  QDomDocument doc;
  QString error;
  if ( !OrvXmlUtils::setRequestContent( doc, body, &error ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The request is not XML the server reads: %1" ).arg( error ) );
  const QDomElement root = doc.documentElement();
  // Qt leaves localName() empty for an element read without namespace processing; its tag name,
  // less the prefix, then serves. "wfs:GetFeature" is thus read as "GetFeature" either way. Unlike
  // REQUEST in a URL, the name is compared with regard to case below, as XML names are.
  const QString name = root.localName().isEmpty() ? withoutPrefix( root.tagName() ) : root.localName();
  const QString bodyVersion = root.attribute( QStringLiteral( "version" ) ).trimmed();
  // A body without a version attribute keeps the VERSION of the URL, if it has one.
  if ( !bodyVersion.isEmpty() )
  {
    mContext.parameters.insert( QStringLiteral( "VERSION" ), bodyVersion );
    // Its exceptions too are reported in the form of the body's version.
    mContext.handler->setParameter( QStringLiteral( "VERSION" ), bodyVersion );
  }
  mContext.parameters.insert( QStringLiteral( "REQUEST" ), name );
  // The direct children of an element that have the given local name, in document order and
  // whatever their prefix. Deeper descendants are left out, so a PropertyName inside a Filter is
  // not mistaken for one of the Query's own.
  const auto childrenNamed = []( const QDomElement &parent, const QString &localName )
  {
    QList<QDomElement> found;
    for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
    {
      if ( ( c.localName().isEmpty() ? withoutPrefix( c.tagName() ) : c.localName() ) == localName )
        found << c;
    }
    return found;
  };

  if ( name == QLatin1String( "Transaction" ) )
  {
    // Rebuilt while REQUEST_BODY is still among the parameters; for the other operations it is
    // taken out below.
    mContext.request = OrvRequestParameters( mContext.parameters, mContext.request.limits() );
    transaction( body );
    return;
  }
  // The other requests are answered as their key-value form.
  mContext.parameters.remove( QStringLiteral( "REQUEST_BODY" ) );
  if ( name == QLatin1String( "GetCapabilities" ) )
  {
    QStringList accepted;
    for ( const QDomElement &list : childrenNamed( root, QStringLiteral( "AcceptVersions" ) ) )
    {
      for ( const QDomElement &v : childrenNamed( list, QStringLiteral( "Version" ) ) )
        accepted << v.text().trimmed();
    }
    // Lists and versions are joined into the comma-separated form negotiateVersion() splits:
    // Version elements 1.1.0 and 1.0.0 become "1.1.0,1.0.0". When the body lists none, an
    // ACCEPTVERSIONS of the URL still counts.
    if ( !accepted.isEmpty() )
      mContext.parameters.insert( QStringLiteral( "ACCEPTVERSIONS" ), accepted.join( QLatin1Char( ',' ) ) );
    // Comes before the request is rebuilt, so that the rebuilt one already carries the negotiated
    // VERSION.
    negotiateVersion();
    mContext.request = OrvRequestParameters( mContext.parameters, mContext.request.limits() );
    getCapabilities();
    return;
  }
  if ( name == QLatin1String( "DescribeFeatureType" ) )
  {
    QStringList types;
    for ( const QDomElement &type : childrenNamed( root, QStringLiteral( "TypeName" ) ) )
      types << type.text().trimmed();
    // Set even when the body holds no TypeName, so that the types are those of the body and not
    // those of a TYPENAME in the URL.
    mContext.parameters.insert( QStringLiteral( "TYPENAME" ), types.join( QLatin1Char( ',' ) ) );
    if ( root.hasAttribute( QStringLiteral( "outputFormat" ) ) )
      mContext.parameters.insert( QStringLiteral( "OUTPUTFORMAT" ), root.attribute( QStringLiteral( "outputFormat" ) ) );
    mContext.request = OrvRequestParameters( mContext.parameters, mContext.request.limits() );
    describeFeatureType();
    return;
  }
  if ( name != QLatin1String( "GetFeature" ) )
    throw OrvMapServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "Operation %1 not supported" ).arg( name ) );

  // The attributes have the spelling of the XML schema, the parameters that of the key-value form:
  // maxFeatures="20" becomes MAXFEATURES=20.
  for ( const QString &attribute : { QStringLiteral( "outputFormat" ), QStringLiteral( "maxFeatures" ), QStringLiteral( "resultType" ) } )
  {
    if ( root.hasAttribute( attribute ) )
      mContext.parameters.insert( attribute.toUpper(), root.attribute( attribute ) );
  }
  // The parameters have room for one set of properties, one filter and one sort order, so several
  // Query elements could not be told apart once translated. One Query may still name several types
  // in its typeName, which getFeature() splits.
  const QList<QDomElement> queries = childrenNamed( root, QStringLiteral( "Query" ) );
  if ( queries.size() != 1 )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "A GetFeature sent as XML must hold one Query" ) );
  const QDomElement query = queries.first();
  mContext.parameters.insert( QStringLiteral( "TYPENAME" ), query.attribute( QStringLiteral( "typeName" ) ) );
  if ( query.hasAttribute( QStringLiteral( "srsName" ) ) )
    mContext.parameters.insert( QStringLiteral( "SRSNAME" ), query.attribute( QStringLiteral( "srsName" ) ) );
  QStringList properties;
  for ( const QDomElement &property : childrenNamed( query, QStringLiteral( "PropertyName" ) ) )
    properties << property.text().trimmed();
  // Without any PropertyName no parameter is set here, and getFeature() then writes all shown
  // properties, unless the URL has a PROPERTYNAME.
  if ( !properties.isEmpty() )
    mContext.parameters.insert( QStringLiteral( "PROPERTYNAME" ), properties.join( QLatin1Char( ',' ) ) );
  const QList<QDomElement> filters = childrenNamed( query, QStringLiteral( "Filter" ) );
  if ( !filters.isEmpty() )
  {
    // The filter as a document of its own, taken as the body's parse read
    // it: written out and read again it would be checked with the namespace
    // declarations the copy adds, not as the client sent it.
    mBodyFilter.appendChild( mBodyFilter.importNode( filters.first(), true ) );
    // The filter of the body replaces that of the URL. getFeature() looks at mBodyFilter first,
    // and taking FILTER out keeps the rebuilt request from holding a second, different filter.
    mContext.parameters.remove( QStringLiteral( "FILTER" ) );
  }
  // Each SortProperty becomes "name order", the form SORTBY has in a URL: a PropertyName
  // orvo:height with SortOrder DESC gives "orvo:height DESC". Without a SortOrder the name stands
  // alone, which getFeature() reads as ascending. Several are joined by commas, the first being
  // the main sort key.
  QStringList sortBy;
  for ( const QDomElement &sort : childrenNamed( query, QStringLiteral( "SortBy" ) ) )
  {
    for ( const QDomElement &property : childrenNamed( sort, QStringLiteral( "SortProperty" ) ) )
    {
      const QList<QDomElement> names = childrenNamed( property, QStringLiteral( "PropertyName" ) );
      const QList<QDomElement> orders = childrenNamed( property, QStringLiteral( "SortOrder" ) );
      QString item = names.isEmpty() ? QString() : names.first().text().trimmed();
      if ( !orders.isEmpty() )
        item += QLatin1Char( ' ' ) + orders.first().text().trimmed();
      sortBy << item;
    }
  }
  if ( !sortBy.isEmpty() )
    mContext.parameters.insert( QStringLiteral( "SORTBY" ), sortBy.join( QLatin1Char( ',' ) ) );
  mContext.request = OrvRequestParameters( mContext.parameters, mContext.request.limits() );
  getFeature();
}

// Builds the capabilities document in one of two layouts: WFS 1.0.0 has Service and Capability
// elements of its own, 1.1.0 takes the OWS elements for identification, provider and operations.
// In both the feature type list follows the operations and the filter capabilities come last, as
// the schemas of these documents prescribe a fixed sequence.
void OrvWfsServer::getCapabilities()
{
  const QString v = version();
  // A service URL set in the project takes precedence over the one the request came by. The same
  // address is then published for GET and POST of every operation.
  const QString url = mParser->wfsServiceUrl().isEmpty() ? mContext.serviceUrl : mParser->wfsServiceUrl();
  const QString href = OrvWmsUtils::withParameters( url, QString() );
  OrvServerProjectParser *project = mParser->projectParser();
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  QDomElement root = doc.createElement( QStringLiteral( "WFS_Capabilities" ) );
  root.setAttribute( QStringLiteral( "version" ), v );
  root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/wfs" ) );
  root.setAttribute( QStringLiteral( "xmlns:ogc" ), QStringLiteral( "http://www.opengis.net/ogc" ) );
  root.setAttribute( QStringLiteral( "xmlns:gml" ), QStringLiteral( "http://www.opengis.net/gml" ) );
  root.setAttribute( QStringLiteral( "xmlns:ows" ), QStringLiteral( "http://www.opengis.net/ows" ) );
  root.setAttribute( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) );
  root.setAttribute( QStringLiteral( "xmlns:orvo" ), QLatin1String( OrvWfsSchema::NAMESPACE ) );
  doc.appendChild( root );
  // Used for both layouts: as element names in 1.0.0 and as the name attribute of ows:Operation in
  // 1.1.0. A name added here is promised to clients and so needs a branch in both executeRequest()
  // and xmlRequest().
  const QStringList operations = QStringList() << QStringLiteral( "GetCapabilities" ) << QStringLiteral( "DescribeFeatureType" )
                                 << QStringLiteral( "GetFeature" ) << QStringLiteral( "Transaction" );
  if ( v == QLatin1String( "1.0.0" ) )
  {
    QDomElement service = doc.createElement( QStringLiteral( "Service" ) );
    OrvWmsUtils::appendText( doc, service, QStringLiteral( "Name" ), QStringLiteral( "WFS" ) );
    OrvWmsUtils::appendText( doc, service, QStringLiteral( "Title" ), project->projectTitle() );
    OrvWmsUtils::appendText( doc, service, QStringLiteral( "Keywords" ), QStringLiteral( "WFS" ) );
    OrvWmsUtils::appendText( doc, service, QStringLiteral( "OnlineResource" ), href );
    root.appendChild( service );
    QDomElement capability = doc.createElement( QStringLiteral( "Capability" ) );
    QDomElement request = doc.createElement( QStringLiteral( "Request" ) );
    for ( const QString &op : operations )
    {
      // QDomElement is a handle to a shared node, so the children added to such an element after
      // or before it is appended to its parent end up in the same document.
      QDomElement e = doc.createElement( op );
      if ( op == QLatin1String( "DescribeFeatureType" ) )
      {
        QDomElement language = doc.createElement( QStringLiteral( "SchemaDescriptionLanguage" ) );
        language.appendChild( doc.createElement( QStringLiteral( "XMLSCHEMA" ) ) );
        e.appendChild( language );
      }
      else if ( op == QLatin1String( "GetFeature" ) )
      {
        // Only the formats WFS 1.0.0 can name: GeoJSON, served all the same
        // when asked for, is none of them.
        QDomElement formats = doc.createElement( QStringLiteral( "ResultFormat" ) );
        // In 1.0.0 a format is an empty element named after it, not a text value.
        formats.appendChild( doc.createElement( QStringLiteral( "GML2" ) ) );
        formats.appendChild( doc.createElement( QStringLiteral( "GML3" ) ) );
        e.appendChild( formats );
      }
      QDomElement dcp = doc.createElement( QStringLiteral( "DCPType" ) );
      QDomElement http = doc.createElement( QStringLiteral( "HTTP" ) );
      QDomElement get = doc.createElement( QStringLiteral( "Get" ) );
      get.setAttribute( QStringLiteral( "onlineResource" ), href );
      http.appendChild( get );
      QDomElement post = doc.createElement( QStringLiteral( "Post" ) );
      post.setAttribute( QStringLiteral( "onlineResource" ), href );
      http.appendChild( post );
      dcp.appendChild( http );
      e.appendChild( dcp );
      request.appendChild( e );
    }
    capability.appendChild( request );
    root.appendChild( capability );
    mParser->featureTypeList( root, doc, v );
  }
  else
  {
    QDomElement identification = doc.createElement( QStringLiteral( "ows:ServiceIdentification" ) );
    OrvWmsUtils::appendText( doc, identification, QStringLiteral( "ows:Title" ), project->projectTitle() );
    OrvWmsUtils::appendText( doc, identification, QStringLiteral( "ows:ServiceType" ), QStringLiteral( "WFS" ) );
    OrvWmsUtils::appendText( doc, identification, QStringLiteral( "ows:ServiceTypeVersion" ), QStringLiteral( "1.1.0" ) );
    root.appendChild( identification );
    project->owsServiceProvider( root, doc );
    QDomElement metadata = doc.createElement( QStringLiteral( "ows:OperationsMetadata" ) );
    for ( const QString &op : operations )
    {
      QDomElement e = doc.createElement( QStringLiteral( "ows:Operation" ) );
      e.setAttribute( QStringLiteral( "name" ), op );
      QDomElement dcp = doc.createElement( QStringLiteral( "ows:DCP" ) );
      QDomElement http = doc.createElement( QStringLiteral( "ows:HTTP" ) );
      QDomElement get = doc.createElement( QStringLiteral( "ows:Get" ) );
      get.setAttribute( QStringLiteral( "xlink:href" ), href );
      http.appendChild( get );
      QDomElement post = doc.createElement( QStringLiteral( "ows:Post" ) );
      post.setAttribute( QStringLiteral( "xlink:href" ), href );
      http.appendChild( post );
      dcp.appendChild( http );
      e.appendChild( dcp );
      if ( op == QLatin1String( "GetFeature" ) )
      {
        // The formats and result types listed here have to stay in step with what getFeature()
        // accepts for OUTPUTFORMAT and RESULTTYPE.
        QDomElement parameter = doc.createElement( QStringLiteral( "ows:Parameter" ) );
        parameter.setAttribute( QStringLiteral( "name" ), QStringLiteral( "outputFormat" ) );
        for ( const QString &f : { QStringLiteral( "text/xml; subtype=gml/3.1.1" ), QStringLiteral( "text/xml; subtype=gml/2.1.2" ), QStringLiteral( "application/vnd.geo+json" ) } )
          OrvWmsUtils::appendText( doc, parameter, QStringLiteral( "ows:Value" ), f );
        e.appendChild( parameter );
        QDomElement resultType = doc.createElement( QStringLiteral( "ows:Parameter" ) );
        resultType.setAttribute( QStringLiteral( "name" ), QStringLiteral( "resultType" ) );
        OrvWmsUtils::appendText( doc, resultType, QStringLiteral( "ows:Value" ), QStringLiteral( "results" ) );
        OrvWmsUtils::appendText( doc, resultType, QStringLiteral( "ows:Value" ), QStringLiteral( "hits" ) );
        e.appendChild( resultType );
      }
      metadata.appendChild( e );
    }
    root.appendChild( metadata );
    mParser->featureTypeList( root, doc, v );
  }
  root.appendChild( filterCapabilities( doc, v ) );
  mContext.handler->setResponse( OrvXmlUtils::toByteArray( doc ), QStringLiteral( "text/xml; charset=utf-8" ) );
}

// Returns an element that belongs to the document but has no parent yet; getCapabilities() appends
// it. The two versions differ in structure as well as in names, so 1.0.0 is finished and returned
// early and the rest of the method is for 1.1.0 alone.
QDomElement OrvWfsServer::filterCapabilities( QDomDocument &doc, const QString &version )
{
  // What the filter reader evaluates, in the form of the filter encoding of
  // each version (1.0 for WFS 1.0.0, 1.1 for WFS 1.1.0).
  const auto element = [&doc]( QDomElement &parent, const QString &name ) -> QDomElement
  {
    QDomElement e = doc.createElement( QStringLiteral( "ogc:" ) + name );
    parent.appendChild( e );
    return e;
  };
  // Named as in Filter 1.1.0. The 1.0.0 branch uses the same list and changes the one name that
  // differs there, Intersects being Intersect.
  const QStringList spatialOperators = { QStringLiteral( "BBOX" ), QStringLiteral( "Equals" ), QStringLiteral( "Disjoint" ), QStringLiteral( "Intersects" ),
                                         QStringLiteral( "Touches" ), QStringLiteral( "Crosses" ), QStringLiteral( "Within" ), QStringLiteral( "Contains" ),
                                         QStringLiteral( "Overlaps" ), QStringLiteral( "Beyond" ), QStringLiteral( "DWithin" ) };
  QDomElement filter = doc.createElement( QStringLiteral( "ogc:Filter_Capabilities" ) );
  QDomElement spatial = element( filter, QStringLiteral( "Spatial_Capabilities" ) );
  QDomElement scalar;
  if ( version == QLatin1String( "1.0.0" ) )
  {
    QDomElement operators = element( spatial, QStringLiteral( "Spatial_Operators" ) );
    for ( const QString &op : spatialOperators )
      element( operators, op == QLatin1String( "Intersects" ) ? QStringLiteral( "Intersect" ) : op );
    scalar = element( filter, QStringLiteral( "Scalar_Capabilities" ) );
    element( scalar, QStringLiteral( "Logical_Operators" ) );
    QDomElement comparisons = element( scalar, QStringLiteral( "Comparison_Operators" ) );
    for ( const QString &op : { QStringLiteral( "Simple_Comparisons" ), QStringLiteral( "Like" ), QStringLiteral( "Between" ), QStringLiteral( "NullCheck" ) } )
      element( comparisons, op );
    QDomElement arithmetic = element( scalar, QStringLiteral( "Arithmetic_Operators" ) );
    element( arithmetic, QStringLiteral( "Simple_Arithmetic" ) );
    return filter;
  }
  QDomElement operands = element( spatial, QStringLiteral( "GeometryOperands" ) );
  // Only the operands Filter 1.1.0 can name (its list has no multi
  // geometries, which filters take all the same).
  for ( const QString &operand : { QStringLiteral( "gml:Envelope" ), QStringLiteral( "gml:Point" ), QStringLiteral( "gml:LineString" ), QStringLiteral( "gml:Polygon" ) } )
    OrvWmsUtils::appendText( doc, operands, QStringLiteral( "ogc:GeometryOperand" ), operand );
  QDomElement operators = element( spatial, QStringLiteral( "SpatialOperators" ) );
  for ( const QString &op : spatialOperators )
    element( operators, QStringLiteral( "SpatialOperator" ) ).setAttribute( QStringLiteral( "name" ), op );
  scalar = element( filter, QStringLiteral( "Scalar_Capabilities" ) );
  element( scalar, QStringLiteral( "LogicalOperators" ) );
  QDomElement comparisons = element( scalar, QStringLiteral( "ComparisonOperators" ) );
  for ( const QString &op : { QStringLiteral( "LessThan" ), QStringLiteral( "GreaterThan" ), QStringLiteral( "LessThanEqualTo" ), QStringLiteral( "GreaterThanEqualTo" ),
                              QStringLiteral( "EqualTo" ), QStringLiteral( "NotEqualTo" ), QStringLiteral( "Like" ), QStringLiteral( "Between" ), QStringLiteral( "NullCheck" ) } )
    OrvWmsUtils::appendText( doc, comparisons, QStringLiteral( "ogc:ComparisonOperator" ), op );
  QDomElement arithmetic = element( scalar, QStringLiteral( "ArithmeticOperators" ) );
  element( arithmetic, QStringLiteral( "SimpleArithmetic" ) );
  // Filter 1.1.0 has a section for selection by id; in the 1.0.0 form above no such element is
  // written, though getFeature() reads feature ids from filters in both versions.
  QDomElement ids = element( filter, QStringLiteral( "Id_Capabilities" ) );
  element( ids, QStringLiteral( "EID" ) );
  element( ids, QStringLiteral( "FID" ) );
  return filter;
}

// Writes the frame of the XML schema and lets the project parser fill in the types. The GML
// version has to be known first: it decides the imported GML schema, the geometry types declared
// and the content type of the answer, and these three must agree for the schema to validate.
void OrvWfsServer::describeFeatureType()
{
  // The schema of features in one of the GML formats GetFeature writes
  // (XMLSCHEMA, 1.0.0's schema language, is GML 2's): the version's own
  // when OUTPUTFORMAT names none.
  const QString formatName = mContext.parameter( QStringLiteral( "OUTPUTFORMAT" ) );
  OrvWfsFeatureWriter::Format format;
  // An empty name is accepted and gives the version's own format. GeoJSON is a format
  // formatFromName() knows but one that has no XML schema, hence the separate test.
  if ( !OrvWfsFeatureWriter::formatFromName( formatName, version(), format ) || format == OrvWfsFeatureWriter::GeoJson )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "Output format \"%1\" of DescribeFeatureType is not supported" ).arg( formatName ) );
  const bool gml3 = format == OrvWfsFeatureWriter::Gml3;
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  QDomElement schema = doc.createElement( QStringLiteral( "schema" ) );
  schema.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.w3.org/2001/XMLSchema" ) );
  schema.setAttribute( QStringLiteral( "xmlns:gml" ), QStringLiteral( "http://www.opengis.net/gml" ) );
  schema.setAttribute( QStringLiteral( "xmlns:orvo" ), QLatin1String( OrvWfsSchema::NAMESPACE ) );
  schema.setAttribute( QStringLiteral( "targetNamespace" ), QLatin1String( OrvWfsSchema::NAMESPACE ) );
  schema.setAttribute( QStringLiteral( "elementFormDefault" ), QStringLiteral( "qualified" ) );
  schema.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.0" ) );
  doc.appendChild( schema );
  QDomElement import = doc.createElement( QStringLiteral( "import" ) );
  import.setAttribute( QStringLiteral( "namespace" ), QStringLiteral( "http://www.opengis.net/gml" ) );
  import.setAttribute( QStringLiteral( "schemaLocation" ), gml3 ? QStringLiteral( "http://schemas.opengis.net/gml/3.1.1/base/gml.xsd" )
                       : QStringLiteral( "http://schemas.opengis.net/gml/2.1.2/feature.xsd" ) );
  schema.appendChild( import );
  // TYPENAME is preferred and TYPENAMES read only when it is absent, as in getFeature().
  const QString types = mContext.request.names( mContext.request.has( QStringLiteral( "TYPENAME" ) ) ? QStringLiteral( "TYPENAME" ) : QStringLiteral( "TYPENAMES" ) ).join( QLatin1Char( ',' ) );
  mParser->describeFeatureType( types, schema, doc, gml3 );
  // The answer is the schema of features of the GML it describes.
  mContext.handler->setResponse( OrvXmlUtils::toByteArray( doc ), OrvWfsFeatureWriter::contentType( format ) );
}

// Reads the features of one or more types and writes them as one collection, or only counts them.
// Parameters that concern the whole request are checked first and all types are resolved to layers
// before any is read; then each type gets its own conditions, sort order, properties and
// transform. The limit and the count run across all types together, and the response is set only
// once everything has been read.
void OrvWfsServer::getFeature()
{
  const QString v = version();
  const QStringList types = mContext.request.names( mContext.request.has( QStringLiteral( "TYPENAME" ) ) ? QStringLiteral( "TYPENAME" ) : QStringLiteral( "TYPENAMES" ) );
  OrvServerProjectParser *project = mParser->projectParser();
  // Ids are told apart by the layer their type names, whatever name (XML
  // name, prefixed or not, or the layer's own) the request gives it; an id
  // that names no feature (of another form, or type) selects nothing.
  // Without TYPENAME the types are those the ids name.
  const QStringList fids = mContext.request.list( QStringLiteral( "FEATUREID" ) );
  QStringList typeList = types;
  if ( typeList.isEmpty() )
  {
    // Several ids of one type must give that type once, or its features would be written twice.
    // The key is the layer's id, so "roads.1" and "orvo:roads.7" count as one type when both names
    // lead to the same layer. A type that leads to no layer is kept under a key marked with "?"
    // and goes through the lookup below like the others.
    QSet<QString> named;
    for ( const QString &fid : fids )
    {
      QString type;
      OrvFeatureId id;
      if ( !OrvWfsSchema::readFeatureId( fid, type, id ) || type.isEmpty() )
        continue;
      const QString layerId = project->wfsLayerIdFromTypeName( type );
      const QString key = layerId.isEmpty() ? QStringLiteral( "?" ) + type : layerId;
      if ( !named.contains( key ) )
      {
        named.insert( key );
        typeList << type;
      }
    }
  }
  // Tested before any layer is looked up, since ids can bring in types that no TYPENAME lists.
  if ( typeList.size() > mContext.request.limits().maxLayers )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "FEATUREID names more feature types than the server takes in one request (%1)" ).arg( mContext.request.limits().maxLayers ) );
  // Ids without a type, such as FEATUREID=17 alone, leave the type list empty but are not an
  // error: the loop over the types then has nothing to do and the answer is an empty collection.
  if ( typeList.isEmpty() && fids.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The TYPENAME parameter is missing" ) );

  OrvWfsFeatureWriter::Format format;
  if ( !OrvWfsFeatureWriter::formatFromName( mContext.parameter( QStringLiteral( "OUTPUTFORMAT" ) ), v, format ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "Output format \"%1\" is not supported" ).arg( mContext.parameter( QStringLiteral( "OUTPUTFORMAT" ) ) ) );

  const int limitSetting = project->serverNumEntry( QStringLiteral( "WFS/MaxFeatures" ), DEFAULT_MAX_FEATURES );
  // The project's setting is a ceiling the client can lower but not raise. With a setting of 500,
  // MAXFEATURES=20 gives 20, while 2000 or no value gives 500. A setting of zero or less does not
  // mean unlimited: it falls back to the default.
  long maxFeatures = limitSetting > 0 ? limitSetting : DEFAULT_MAX_FEATURES;
  const QString maxName = mContext.request.has( QStringLiteral( "MAXFEATURES" ) ) ? QStringLiteral( "MAXFEATURES" ) : QStringLiteral( "COUNT" );
  maxFeatures = std::min<long>( maxFeatures, mContext.request.integer( maxName, std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max() ) );

  const OrvCoordinateReferenceSystem outputCrs = mContext.request.crs( QStringLiteral( "SRSNAME" ) );
  // The CRS name is kept as the client spelled it and goes to the writer beside the CRS itself; it
  // stays empty when SRSNAME names none.
  const QString outputSrsName = outputCrs.isValid() ? mContext.request.value( QStringLiteral( "SRSNAME" ) ).trimmed() : QString();

  // resultType=hits counts the features GetFeature would send, and sends none.
  const QString resultType = mContext.parameter( QStringLiteral( "RESULTTYPE" ) );
  const bool hits = resultType.compare( QLatin1String( "hits" ), Qt::CaseInsensitive ) == 0;
  if ( !hits && !resultType.isEmpty() && resultType.compare( QLatin1String( "results" ), Qt::CaseInsensitive ) != 0 )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "RESULTTYPE must be results or hits" ) );
  // A count is given on the opening of a GML collection, so a hits request for GeoJSON is answered
  // in GML 3.
  if ( hits && format == OrvWfsFeatureWriter::GeoJson )
    format = OrvWfsFeatureWriter::Gml3;

  // typeLayers and xmlTypes are filled together and share their index: the loop below takes layer
  // and XML name of a type by the same t. A name that leads to no layer, or to one that is not a
  // vector layer, ends the request before anything is read.
  const QHash<QString, QString> typeNames = project->wfsTypeNames();
  QList<OrvVectorLayer *> typeLayers;
  QStringList xmlTypes;
  for ( const QString &typeName : qAsConst( typeList ) )
  {
    const QList<OrvMapLayer *> layers = mParser->mapLayerFromTypeName( typeName );
    OrvVectorLayer *layer = layers.isEmpty() ? nullptr : qobject_cast<OrvVectorLayer *>( layers.first() );
    if ( !layer )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "Feature type \"%1\" does not exist" ).arg( typeName.trimmed() ) );
    typeLayers << layer;
    xmlTypes << typeNames.value( layer->id() );
  }

  // The schema of the GML written: the version's own, else the one its format names.
  QString describeQuery = QStringLiteral( "SERVICE=WFS&VERSION=%1&REQUEST=DescribeFeatureType&TYPENAME=%2" )
                          .arg( v, OrvWmsUtils::percentEncoded( xmlTypes.join( QLatin1Char( ',' ) ) ) );
  OrvWfsFeatureWriter::Format versionFormat;
  // An empty format name asks for the version's own format. It is compared with the format
  // written, so that GML 2 asked of a version whose own is GML 3 gets "&OUTPUTFORMAT=GML2" in the
  // schema's URL; without it the URL would lead to a schema the features do not fit.
  OrvWfsFeatureWriter::formatFromName( QString(), v, versionFormat );
  if ( format != versionFormat && format != OrvWfsFeatureWriter::GeoJson )
    describeQuery += format == OrvWfsFeatureWriter::Gml3 ? QStringLiteral( "&OUTPUTFORMAT=GML3" ) : QStringLiteral( "&OUTPUTFORMAT=GML2" );
  const QString describeUrl = OrvWmsUtils::withParameters( mContext.serviceUrl, describeQuery );
  // The members go to a buffer of their own because the collection's opening carries their count,
  // which is known only after the last type.
  QByteArray features;
  long written = 0;
  // One writer serves all types, so the precision is that of the first type, while the CRS and the
  // multi type setting are set anew for each. With no types the layer id is empty.
  OrvWfsFeatureWriter writer( format, mParser->wfsLayerPrecision( typeLayers.isEmpty() ? QString() : typeLayers.first()->id() ), describeUrl );
  // Declared outside the loop, so that it stands until the method ends, by return or by exception,
  // for all the views narrowed with it.
  OrvLayerStateKeeper keeper;
  for ( int t = 0; t < typeLayers.size(); ++t )
  {
    OrvVectorLayer *layer = typeLayers.at( t );
    const QString &typeName = xmlTypes.at( t );
    // Written in the CRS asked for, else in the one the type is published in.
    const OrvCoordinateReferenceSystem published = OrvPublishedCrs::of( layer->crs(), project->projectCRS() );
    const OrvCoordinateReferenceSystem writtenCrs = outputCrs.isValid() ? outputCrs : published;
    writer.setCrs( writtenCrs, outputSrsName );
    writer.setMultiType( OrvWfsSchema::writesMultiType( layer ) );
    // Left null when the layer is already in the CRS to be written, or has no valid CRS to
    // transform from; the coordinates are then written as they are stored.
    std::unique_ptr<OrvCoordinateTransform> transform;
    if ( layer->crs().isValid() && !( writtenCrs == layer->crs() ) )
      transform.reset( new OrvCoordinateTransform( layer->crs(), writtenCrs ) );

    // Everything is read through the layer's view: its rows, and names the
    // request gives looked up among the fields it shows.
    const OrvLayerView &view = mContext.access->view( layer );
    view.narrow( keeper );
    // Ids select features of their own type only: a type FEATUREID gives
    // none of gets none.
    OrvFeatureConditions conditions( view );
    // Tells "no ids were given" from "ids were given, but none of this type", as both leave ids
    // empty. With TYPENAME=roads,rivers and FEATUREID=roads.1 the rivers get an empty id set and
    // select nothing; judged by the set alone they would all be sent.
    bool idsGiven = !fids.isEmpty();
    OrvFeatureIds ids;
    // Collects those of the given ids that belong to the current layer and passes over the rest
    // without an error. Being a set, it takes a repeated id once.
    const auto addIds = [&]( const QStringList &given, OrvFeatureIds &to )
    {
      for ( const QString &fid : given )
      {
        OrvFeatureId id;
        if ( OrvWfsSchema::featureIdOf( fid, layer->id(), *project, id ) )
          to.insert( id );
      }
    };
    addIds( fids, ids );
    // Worked out for each type, because the box is needed in the CRS of the layer and the layers
    // may differ in it.
    if ( mContext.request.has( QStringLiteral( "BBOX" ) ) )
      conditions.setRect( requestBox( layer ) );
    const QString filter = mBodyFilter.isNull() ? mContext.request.document( QStringLiteral( "FILTER" ) ) : QString();
    if ( !mBodyFilter.isNull() || !filter.isEmpty() )
    {
      QDomDocument filterDoc;
      QString error;
      // A deep copy for each type. QDom nodes are shared handles and the steps below rewrite the
      // filter in place, so working on mBodyFilter itself would hand the second type a filter
      // already fitted to the fields and CRS of the first.
      if ( !mBodyFilter.isNull() )
        filterDoc = mBodyFilter.cloneNode( true ).toDocument();
      else if ( !OrvXmlUtils::setRequestContent( filterDoc, filter, &error ) )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "FILTER is not XML the server reads: %1" ).arg( error ) );
      QDomElement filterRoot = filterDoc.documentElement();
      QStringList filterFids;
      if ( OrvWfsSchema::filterFeatureIds( filterRoot, filterFids ) )
      {
        // As FEATUREID gives them: an id of another type selects none of this one.
        OrvFeatureIds filterIds;
        addIds( filterFids, filterIds );
        // Ids given both ways must satisfy both: FEATUREID=roads.1,roads.2 with a filter for
        // roads.2 and roads.3 leaves feature 2. Without FEATUREID the filter's ids are taken
        // alone, since intersecting with the empty set would lose them.
        if ( idsGiven )
          ids.intersect( filterIds );
        else
          ids = filterIds;
        idsGiven = true;
      }
      else
      {
        // The filter is rewritten before it is parsed: the expression knows fields by their own
        // names, not by the XML names clients use, and compares geometries with those stored in
        // the layer.
        OrvWfsSchema::namePropertiesByField( filterRoot, view.layerFields(), layer->isSpatial() );
        OrvFilterGeometries::toLayerCrs( filterRoot, layer->crs(), published );
        // The unique_ptr owns the parsed expression. A null result and one with a parser error are
        // refused alike.
        std::unique_ptr<OrvExpression> expression( OrvOgcUtils::expressionFromOgcFilter( filterRoot ) );
        if ( !expression || expression->hasParserError() )
          throw OrvMapServiceException::invalidParameter( QStringLiteral( "FILTER is not an OGC filter the server reads" ) );
        conditions.addExpression( *expression, QStringLiteral( "FILTER" ) );
      }
    }
    if ( idsGiven )
      conditions.setIds( ids );
    const QString expFilter = mContext.parameter( QStringLiteral( "EXP_FILTER" ) );
    if ( !expFilter.isEmpty() )
      conditions.addExpression( expFilter, QStringLiteral( "EXP_FILTER" ) );
    // Taken after the box, ids and expressions have been set. From here on only order, flags and
    // limit are added, and these go to the request itself.
    OrvFeatureRequest request = conditions.request();
    const OrvFields &fields = view.layerFields();
    // fieldNames, properties and fields run parallel, so an index found by indexOfName() is good
    // for all three. Hidden fields are included to keep the positions equal, which is why shows()
    // is asked after each lookup.
    QStringList fieldNames;
    for ( int i = 0; i < fields.count(); ++i )
      fieldNames << fields.at( i ).name();
    const QStringList properties = OrvWfsSchema::propertyNames( fields, layer->isSpatial() );
    // Reads items of a name and an optional order: "height D,name" sorts by height descending,
    // then by name ascending. As an item is split at blanks, a field whose own name holds a blank
    // has to be given by its XML name.
    for ( const QString &sort : mContext.parameter( QStringLiteral( "SORTBY" ) ).split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
    {
      const QStringList parts = sort.trimmed().split( QLatin1Char( ' ' ), Qt::SkipEmptyParts );
      const int index = parts.isEmpty() ? -1 : OrvWfsSchema::indexOfName( fieldNames, properties, parts.first() );
      // The index is tested first, since at() needs a valid one. A hidden field gets the same
      // message as one that does not exist, so the answer does not reveal it.
      if ( index < 0 || !view.shows( fieldNames.at( index ) ) || parts.size() > 2 )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "SORTBY names no property of \"%1\"" ).arg( typeName ) );
      // Empty when no order is given, which sorts ascending. After the check only D and DESC begin
      // with D, so the first letter is enough to tell the direction.
      const QString order = parts.value( 1 ).toUpper();
      if ( !order.isEmpty() && order != QLatin1String( "A" ) && order != QLatin1String( "D" ) && order != QLatin1String( "ASC" ) && order != QLatin1String( "DESC" ) )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "SORTBY order must be A, D, ASC or DESC" ) );
      // A field name, quoted: it reaches the provider as an identifier.
      request.addOrderBy( OrvExpression::quotedColumnRef( fieldNames.at( index ) ), !order.startsWith( QLatin1Char( 'D' ) ) );
    }

    // Starts from the fields the view shows; PROPERTYNAME can only narrow this list. Absent or "*"
    // it leaves the list and the geometry as they are.
    QStringList attributeNames = view.shownNames();
    bool withGeometry = layer->isSpatial();
    const QString wantedProperties = mContext.parameter( QStringLiteral( "PROPERTYNAME" ) );
    if ( !wantedProperties.isEmpty() && wantedProperties != QLatin1String( "*" ) )
    {
      QSet<int> wanted;
      bool geometryWanted = false;
      // Parentheses around the list are dropped, so "(name,height)" reads like "name,height".
      for ( const QString &p : QString( wantedProperties ).remove( QLatin1Char( '(' ) ).remove( QLatin1Char( ')' ) ).split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
      {
        // The geometry's property is "geometry"; a field so named has another XML name.
        const bool geometry = withoutPrefix( OrvWfsSchema::withoutIndex( p ) ) == QLatin1String( "geometry" );
        // On a spatial layer "geometry" means the geometry and is not looked up among the fields.
        // On a layer without geometry a field may have that name and is tried first; if there is
        // none, the property is accepted and adds nothing, since withGeometry is already false.
        const int index = geometry && layer->isSpatial() ? -1 : OrvWfsSchema::indexOfName( fieldNames, properties, p );
        if ( index >= 0 && view.shows( fieldNames.at( index ) ) )
          wanted.insert( index );
        else if ( geometry )
          geometryWanted = true;
        else
          throw OrvMapServiceException::invalidParameter( QStringLiteral( "PROPERTYNAME names no property \"%1\" of \"%2\"" ).arg( withoutPrefix( p ), typeName ) );
      }
      withGeometry = withGeometry && geometryWanted;
      // Filtering the shown names, instead of taking the requested ones, keeps the layer's field
      // order and drops repeats: PROPERTYNAME=b,a,b on fields a, b, c gives a, b.
      QStringList kept;
      for ( const QString &a : qAsConst( attributeNames ) )
      {
        if ( wanted.contains( fields.fieldNameIndex( a ) ) )
          kept << a;
      }
      attributeNames = kept;
    }
    QList<int> attributes;
    for ( const QString &a : qAsConst( attributeNames ) )
      attributes << fields.fieldNameIndex( a );
    withGeometry = withGeometry && !hits;
    // Leaving out the geometry saves reading it, but accept() may need it to judge a feature even
    // when it is not written, as in a hits request.
    if ( !withGeometry && !conditions.acceptNeedsGeometry() )
      request.setFlags( request.flags() | OrvFeatureRequest::NoGeometry );
    // Reached when earlier types have used up the limit, or at once with MAXFEATURES=0. The
    // remaining types are then not read, and setLimit() below gets a number above zero.
    if ( maxFeatures - written <= 0 )
      break;
    // The provider may count for us only when each row it returns is kept. With a limit of 10 and
    // 4 of the first 10 rows refused by accept(), a limit set here would yield 6 features although
    // more would match.
    if ( !conditions.acceptChecks() )
      request.setLimit( maxFeatures - written );

    OrvFeatureIterator it = layer->getFeatures( request );
    OrvFeature feature;
    // The count is tested first, so no feature is fetched beyond the limit.
    while ( written < maxFeatures && it.nextFeature( feature ) )
    {
      if ( !conditions.accept( feature ) )
        continue;
      if ( !hits )
        writer.write( features, typeName, feature, fields, properties, attributes, withGeometry, transform.get() );
      // Counts accepted features, written or not, which makes hits report the number a results
      // request with the same parameters would send.
      ++written;
    }
    // Called once the reading of this type is over. No response has been set yet, so an exception
    // raised in this loop discards the buffer and the client does not get half a collection.
    conditions.check( it );
  }
  // WFS 1.1.0 says how many features its collections hold.
  QByteArray out;
  // -1 stands for no count, used for the features of a 1.0.0 answer. A hits request gets its count
  // in either version, as it has nothing else to tell.
  writer.begin( out, v == QLatin1String( "1.0.0" ) && !hits ? -1 : written );
  out += features;
  writer.end( out );
  mContext.handler->setResponse( out, writer.contentType() );
}

// The BBOX of the request in the CRS of the layer. Its CRS is the first found of: the one BBOX
// itself names, SRSNAME, the one the type is published in. If none of these yields a name, the box
// is taken to be in the layer's CRS already.
OrvRectangle OrvWfsServer::requestBox( OrvVectorLayer *layer ) const
{
  QString crsName;
  OrvRectangle box = mContext.request.box( QStringLiteral( "BBOX" ), &crsName );
  if ( crsName.isEmpty() )
    crsName = mContext.request.value( QStringLiteral( "SRSNAME" ) ).trimmed();
  // A box that names no CRS is in the one the type is published in.
  if ( crsName.isEmpty() && layer->crs().isValid() )
  {
    const OrvCoordinateReferenceSystem published = OrvPublishedCrs::of( layer->crs(), mParser->projectParser()->projectCRS() );
    // When both are the same the name stays empty, and the lookup and transform below are skipped.
    if ( !( published == layer->crs() ) )
      crsName = published.authid();
  }
  if ( !crsName.isEmpty() )
  {
    OrvCoordinateReferenceSystem crs;
    // Fails for a name that cannot be resolved, instead of using the box untransformed and
    // selecting features in the wrong place.
    if ( !crs.createFromOgcWmsCrs( crsName ) )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "The CRS of BBOX is not known" ) );
    // A URN or URL names the CRS with its own axis order.
    if ( OrvGmlCoordinates::swapsAxes( crsName ) )
      box.invert();
    // Comes after the axes are put in order, since the transform takes x before y. A box 47,8,48,9
    // given with a CRS name that puts latitude first has by now become x 8 to 9 and y 47 to 48.
    if ( !( crs == layer->crs() ) )
      box = OrvWmsUtils::transformed( box, crs, layer->crs() );
  }
  return box;
}
