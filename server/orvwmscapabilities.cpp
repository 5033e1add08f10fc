/*
 * Builds the WMS capabilities document for version 1.3.0, or in the WMS 1.1.1 form for any other
 * version string, and returns it as bytes with its content type. A cached document is tried first,
 * under a key made of version, service URL, project version and access rights. Otherwise the DOM
 * is filled from the top down: root and service, operations, exceptions, print layouts, then
 * layers, with the parser supplying what comes from the project. Links are completed once
 * everything is in the tree, and the result is cached before it is serialized. Cached and new
 * documents go through the same serialization, so the document type is added on the way out and is
 * not part of the cached DOM.
 */
#include "server/orvwmscapabilities.h"

#include <QDomDocument>

#include "runtime/orvxmlutils.h"
#include "server/orvcapabilitiescache.h"
#include "server/orvlayerview.h"
#include "server/orvwmsconfigparser.h"
#include "server/orvwmsutils.h"

namespace
{
  /**
   * The declarations of what WMS 1.1.1 capabilities hold beyond their DTD:
   * the print operation and the layouts it prints, under
   * VendorSpecificCapabilities (which the DTD leaves each service to declare).
   */
  const char *const VENDOR_DECLARATIONS =
    "<!ELEMENT VendorSpecificCapabilities (GetPrint?, ComposerTemplates?)>\n"
    "<!ELEMENT GetPrint (Format+, DCPType+)>\n"
    "<!ELEMENT ComposerTemplates (ComposerTemplate*)>\n"
    "<!ELEMENT ComposerTemplate (ComposerMap | ComposerLabel)*>\n"
    "<!ATTLIST ComposerTemplate name CDATA #REQUIRED width CDATA #IMPLIED height CDATA #IMPLIED>\n"
    "<!ELEMENT ComposerMap EMPTY>\n"
    "<!ATTLIST ComposerMap name CDATA #REQUIRED width CDATA #IMPLIED height CDATA #IMPLIED>\n"
    "<!ELEMENT ComposerLabel EMPTY>\n"
    "<!ATTLIST ComposerLabel name CDATA #REQUIRED>\n";
}

OrvWmsCapabilities::OrvWmsCapabilities( const OrvServiceContext &context, const OrvWMSConfigParser &parser, const QString &version )
  : mContext( context )
  , mParser( parser )
  , mVersion( version )
{
}

QByteArray OrvWmsCapabilities::document( QString &contentType ) const
{
  const QString &v = mVersion;
  const bool v130 = v == QLatin1String( "1.3.0" );
  // The version of the project read in the key: a document describes the
  // project it was made of, however the file changed since the request read it.
  QString cacheKey = QStringLiteral( "WMS/%1/%2/%3" ).arg( v, mContext.serviceUrl ).arg( mContext.projectVersion );
  // Holds for both the lookup and the later insert: a document that may not be shared is neither
  // read from the cache nor put into it.
  bool cacheable = true;
  if ( mContext.access->isActive() )
  {
    // With access control active the document depends on what the requester may see, so the rights
    // become part of the key. For version 1.3.0, project version 7 and access key abc, the key is
    // WMS/1.3.0/, the service URL, then /7/abc. An empty access key means the rights cannot be
    // told apart by a key, and caching is switched off for this request.
    const QString key = mContext.access->cacheKey();
    cacheable = !key.isEmpty();
    cacheKey += QLatin1Char( '/' ) + key;
  }
  // The format each version lists for its capabilities; WMS 1.1.1 ones
  // name the document type of their DTD after the XML declaration.
  contentType = v130 ? QStringLiteral( "text/xml; charset=utf-8" ) : QStringLiteral( "application/vnd.ogc.wms_xml; charset=utf-8" );
  const auto serialized = [v130]( const QDomDocument &document )
  {
    const QByteArray bytes = OrvXmlUtils::toByteArray( document );
    if ( v130 )
      return bytes;
    // What the DTD leaves to each service is declared in the document's own subset.
    const bool vendor = !document.documentElement().firstChildElement( QStringLiteral( "Capability" ) )
                        .firstChildElement( QStringLiteral( "VendorSpecificCapabilities" ) ).isNull();
    return OrvWmsUtils::withDocumentType( bytes, "WMT_MS_Capabilities", "http://schemas.opengis.net/wms/1.1.1/WMS_MS_Capabilities.dtd",
                                          vendor ? QByteArray( VENDOR_DECLARATIONS ) : QByteArray() );
  };
  if ( cacheable && mContext.capabilitiesCache )
  {
    // The content type is already set here, so a hit can return at once.
    if ( const QDomDocument *cached = mContext.capabilitiesCache->searchCapabilitiesDocument( mContext.configPath, cacheKey ) )
      return serialized( *cached );
  }

  // INSPIRE content is limited to 1.3.0. The same flag declares its namespaces on the root and
  // later adds its elements, which would have undeclared prefixes if the two got out of step.
  const bool inspire = v130 && mParser.WMSInspireActivated();
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"utf-8\"" ) ) );
  QDomElement root = doc.createElement( v130 ? QStringLiteral( "WMS_Capabilities" ) : QStringLiteral( "WMT_MS_Capabilities" ) );
  root.setAttribute( QStringLiteral( "version" ), v );
  if ( v130 )
  {
    // Elements and attributes are created by plain name, without a namespace, so prefixes such as
    // sld: and xlink: below are bound only by these declarations.
    root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/wms" ) );
    root.setAttribute( QStringLiteral( "xmlns:sld" ), QStringLiteral( "http://www.opengis.net/sld" ) );
    root.setAttribute( QStringLiteral( "xmlns:xsi" ), QStringLiteral( "http://www.w3.org/2001/XMLSchema-instance" ) );
    // The value is a list of pairs, a namespace followed by its schema; an addition must keep both
    // halves and the leading space.
    QString schemas = QStringLiteral( "http://www.opengis.net/wms http://schemas.opengis.net/wms/1.3.0/capabilities_1_3_0.xsd http://www.opengis.net/sld http://schemas.opengis.net/sld/1.1.0/sld_capabilities.xsd" );
    if ( inspire )
    {
      root.setAttribute( QStringLiteral( "xmlns:inspire_common" ), QStringLiteral( "http://inspire.ec.europa.eu/schemas/common/1.0" ) );
      root.setAttribute( QStringLiteral( "xmlns:inspire_vs" ), QStringLiteral( "http://inspire.ec.europa.eu/schemas/inspire_vs/1.0" ) );
      schemas += QStringLiteral( " http://inspire.ec.europa.eu/schemas/inspire_vs/1.0 http://inspire.ec.europa.eu/schemas/inspire_vs/1.0/inspire_vs.xsd" );
    }
    root.setAttribute( QStringLiteral( "xsi:schemaLocation" ), schemas );
    root.setAttribute( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) );
  }
  doc.appendChild( root );

  mParser.serviceCapabilities( root, doc );
  QDomElement service = root.firstChildElement( QStringLiteral( "Service" ) );
  if ( !service.isNull() && !v130 )
  {
    // The 1.1.1 name is a fixed text. The old children go first, since the new text node would
    // otherwise be appended to the project's name. If Service has no Name, the element is null and
    // these calls change nothing.
    QDomElement name = service.firstChildElement( QStringLiteral( "Name" ) );
    while ( name.hasChildNodes() )
      name.removeChild( name.firstChild() );
    name.appendChild( doc.createTextNode( QStringLiteral( "OGC:WMS" ) ) );
  }
  if ( !service.isNull() )
  {
    // A link configured in the project is kept; only an empty one is filled with the URL of the
    // request's context.
    QDomElement online = service.firstChildElement( QStringLiteral( "OnlineResource" ) );
    if ( !online.isNull() && online.attribute( QStringLiteral( "xlink:href" ) ).isEmpty() )
      online.setAttribute( QStringLiteral( "xlink:href" ), mContext.serviceUrl );
  }

  QDomElement capability = doc.createElement( QStringLiteral( "Capability" ) );
  root.appendChild( capability );
  QDomElement requestElem = doc.createElement( QStringLiteral( "Request" ) );
  capability.appendChild( requestElem );
  // The URL set in the project takes precedence over that of the context for all operation links.
  const QString url = mParser.serviceUrl().isEmpty() ? mContext.serviceUrl : mParser.serviceUrl();
  // Appends one operation to the given parent, with its formats before DCPType, the order the
  // GetPrint declaration above also demands.
  auto operation = [&]( const QString &name, const QStringList &formats, QDomElement &parent ) {
    QDomElement op = doc.createElement( name );
    for ( const QString &f : formats )
      OrvWmsUtils::appendText( doc, op, QStringLiteral( "Format" ), f );
    QDomElement dcp = doc.createElement( QStringLiteral( "DCPType" ) );
    QDomElement http = doc.createElement( QStringLiteral( "HTTP" ) );
    QDomElement get = doc.createElement( QStringLiteral( "Get" ) );
    QDomElement online = doc.createElement( QStringLiteral( "OnlineResource" ) );
    online.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
    online.setAttribute( QStringLiteral( "xlink:href" ), OrvWmsUtils::withParameters( url, QString() ) );
    get.appendChild( online );
    http.appendChild( get );
    dcp.appendChild( http );
    op.appendChild( dcp );
    parent.appendChild( op );
  };
  operation( QStringLiteral( "GetCapabilities" ), QStringList() << ( v130 ? QStringLiteral( "text/xml" ) : QStringLiteral( "application/vnd.ogc.wms_xml" ) ), requestElem );
  operation( QStringLiteral( "GetMap" ), QStringList() << QStringLiteral( "image/png" ) << QStringLiteral( "image/png; mode=8bit" ) << QStringLiteral( "image/jpeg" ), requestElem );
  operation( QStringLiteral( "GetFeatureInfo" ), QStringList() << QStringLiteral( "text/plain" ) << QStringLiteral( "text/html" ) << QStringLiteral( "text/xml" )
             << QStringLiteral( "application/vnd.ogc.gml" ) << QStringLiteral( "application/vnd.ogc.gml/3.1.1" ), requestElem );
  operation( v130 ? QStringLiteral( "sld:DescribeLayer" ) : QStringLiteral( "DescribeLayer" ), QStringList() << QStringLiteral( "text/xml" ), requestElem );
  operation( v130 ? QStringLiteral( "sld:GetLegendGraphic" ) : QStringLiteral( "GetLegendGraphic" ), QStringList() << QStringLiteral( "image/png" ) << QStringLiteral( "image/jpeg" ), requestElem );
  operation( QStringLiteral( "GetStyles" ), QStringList() << QStringLiteral( "text/xml" ), requestElem );
  // Print layouts are collected in a scratch document first, because GetPrint is offered only when
  // there is at least one, and that must be known before the places they go to are filled.
  QDomDocument printDoc;
  QDomElement printElem = printDoc.createElement( QStringLiteral( "Print" ) );
  mParser.printCapabilities( printElem, printDoc );
  // WMS 1.1.1's DTD fixes the operations Request lists: printing goes among
  // the capabilities it leaves to each service, after the exceptions.
  QDomElement vendor = doc.createElement( QStringLiteral( "VendorSpecificCapabilities" ) );
  if ( printElem.hasChildNodes() )
    operation( QStringLiteral( "GetPrint" ), QStringList() << QStringLiteral( "application/pdf" ) << QStringLiteral( "image/png" ) << QStringLiteral( "image/jpeg" ),
               v130 ? requestElem : vendor );

  QDomElement exception = doc.createElement( QStringLiteral( "Exception" ) );
  OrvWmsUtils::appendText( doc, exception, QStringLiteral( "Format" ), v130 ? QStringLiteral( "XML" ) : QStringLiteral( "application/vnd.ogc.se_xml" ) );
  capability.appendChild( exception );
  if ( inspire )
    mParser.inspireCapabilities( capability, doc );
  // A QDomElement is a handle to a shared node, so appending through this reference changes the
  // tree itself. For 1.1.1 the layouts follow GetPrint within the vendor element, matching its
  // declared content; for 1.3.0 they go straight into Capability.
  QDomElement &layouts = v130 ? capability : vendor;
  // The nodes belong to the scratch document, so deep copies are imported. The originals stay
  // where they are, which keeps the step to the next sibling valid.
  for ( QDomElement e = printElem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    layouts.appendChild( doc.importNode( e, true ) );
  // Stays empty for 1.3.0 and for projects without layouts, and is then left out. It has to be
  // attached before the layers, as the 1.1.1 DTD places it between Exception and Layer.
  if ( vendor.hasChildNodes() )
    capability.appendChild( vendor );

  mParser.layersAndStylesCapabilities( capability, doc, v, false );
  // Runs after the last element is added, so that links written by the parser are covered too, and
  // before the cache insert, so that a cached document needs no further completion.
  OrvWmsUtils::completeLinks( doc, url );
  // WMS 1.1.1's DTD declares the xlink namespace on the elements with links only.
  if ( !v130 )
    OrvWmsUtils::declareLinkNamespaceWhereUsed( doc );

  // Uses the same condition and key as the lookup, so the next request with equal version, URL,
  // project version and rights can find this document.
  if ( cacheable && mContext.capabilitiesCache )
    mContext.capabilitiesCache->insertCapabilitiesDocument( mContext.configPath, cacheKey, &doc );
  return serialized( doc );
}
