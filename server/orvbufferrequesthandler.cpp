#include "server/orvbufferrequesthandler.h"

#include <QDomDocument>

#include "runtime/orvxmlutils.h"
#include "server/orvmapserviceexception.h"
#include "server/orvwmsutils.h"

namespace
{
  //! The bytes of \a text of a query: '+' a space, then percent-decoded.
  QByteArray decodedBytes( const QStringRef &text )
  {
    QByteArray bytes = text.toUtf8();
    bytes.replace( '+', ' ' );
    // Every byte: a NUL does not end the text.
    return QByteArray::fromPercentEncoding( bytes );
  }

  //! \a text of a query: '+' a space, then percent-decoded from UTF-8.
  QString decoded( const QStringRef &text )
  {
    const QByteArray plain = decodedBytes( text );
    return QString::fromUtf8( plain.constData(), plain.size() );
  }
}

QMap<QString, QString> OrvBufferRequestHandler::parseQuery( const QString &queryString )
{
  // Read in place, pair by pair: a long value (a request body) is copied
  // only to be decoded.
  QMap<QString, QString> parameters;
  int from = queryString.startsWith( QLatin1Char( '?' ) ) ? 1 : 0;
  while ( from < queryString.size() )
  {
    int end = queryString.indexOf( QLatin1Char( '&' ), from );
    if ( end < 0 )
      end = queryString.size();
    const QStringRef pair = queryString.midRef( from, end - from );
    from = end + 1;
    const int eq = pair.indexOf( QLatin1Char( '=' ) );
    const QString key = decoded( eq < 0 ? pair : pair.left( eq ) ).trimmed().toUpper();
    if ( key.isEmpty() )
      continue;
    if ( eq < 0 )
      parameters.insert( key, QString() );
    // A body is an XML document in the encoding it declares (the bytes of
    // a POST, as the front passes them on).
    else if ( key == QLatin1String( "REQUEST_BODY" ) )
      parameters.insert( key, OrvXmlUtils::documentText( decodedBytes( pair.mid( eq + 1 ) ) ) );
    else
      parameters.insert( key, decoded( pair.mid( eq + 1 ) ) );
  }
  return parameters;
}

void OrvBufferRequestHandler::parseInput( const QString &queryString )
{
  mParameters = parseQuery( queryString );
  mFormat = mParameters.value( QStringLiteral( "FORMAT" ) );
  mInfoFormat = mParameters.value( QStringLiteral( "INFO_FORMAT" ) );
}

void OrvBufferRequestHandler::setRequestBody( const QByteArray &body )
{
  mParameters.insert( QStringLiteral( "REQUEST_BODY" ), OrvXmlUtils::documentText( body ) );
}

void OrvBufferRequestHandler::setServiceException( const OrvMapServiceException &ex )
{
  mException = true;
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  // Each service answers in the form of its version: WFS 1.1.0 (the WFS
  // default) an OWS exception report, WFS 1.0.0 and WCS a service exception
  // report of 1.2.0, WMS one of the version it answers the request in
  // (1.1.1's without a namespace, as its DTD has it).
  QString service = mParameters.value( QStringLiteral( "SERVICE" ) ).toUpper();
  if ( service.isEmpty() )
    service = mReportService;
  const QString version = mParameters.value( QStringLiteral( "VERSION" ) );
  const bool wms111 = service != QLatin1String( "WFS" ) && service != QLatin1String( "WCS" )
                      && OrvWmsUtils::negotiatedVersion( mParameters ) == QLatin1String( "1.1.1" );
  if ( service == QLatin1String( "WFS" ) && version != QLatin1String( "1.0.0" ) )
  {
    QDomElement root = doc.createElement( QStringLiteral( "ows:ExceptionReport" ) );
    root.setAttribute( QStringLiteral( "xmlns:ows" ), QStringLiteral( "http://www.opengis.net/ows" ) );
    root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.0.0" ) );
    doc.appendChild( root );
    QDomElement e = doc.createElement( QStringLiteral( "ows:Exception" ) );
    e.setAttribute( QStringLiteral( "exceptionCode" ), ex.code() );
    if ( !ex.locator().isEmpty() )
      e.setAttribute( QStringLiteral( "locator" ), ex.locator() );
    QDomElement text = doc.createElement( QStringLiteral( "ows:ExceptionText" ) );
    // Messages may quote the request: written safe, whatever it held.
    text.appendChild( doc.createTextNode( ex.message() ) );
    e.appendChild( text );
    root.appendChild( e );
  }
  else
  {
    QDomElement root = doc.createElement( QStringLiteral( "ServiceExceptionReport" ) );
    QString reportVersion = QStringLiteral( "1.3.0" );
    if ( service == QLatin1String( "WFS" ) || service == QLatin1String( "WCS" ) )
      reportVersion = QStringLiteral( "1.2.0" );
    else if ( wms111 )
      reportVersion = QStringLiteral( "1.1.1" );
    root.setAttribute( QStringLiteral( "version" ), reportVersion );
    if ( !wms111 )
      root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/ogc" ) );
    doc.appendChild( root );
    QDomElement e = doc.createElement( QStringLiteral( "ServiceException" ) );
    // Messages may quote the request: written safe, whatever it held.
    e.setAttribute( QStringLiteral( "code" ), ex.code() );
    // WMS 1.1.1's DTD has no locator: its message names the parameter.
    if ( !ex.locator().isEmpty() && !wms111 )
      e.setAttribute( QStringLiteral( "locator" ), ex.locator() );
    e.appendChild( doc.createTextNode( ex.message() ) );
    root.appendChild( e );
  }
  mBody = OrvXmlUtils::toByteArray( doc );
  clearHeaders();
  // WCS 1.0.0 and WMS 1.1.1 name the type of their reports, as their
  // capabilities advertise it (WMS 1.1.1 clients compare it whole).
  QString contentType = QStringLiteral( "text/xml; charset=utf-8" );
  if ( service == QLatin1String( "WCS" ) )
    contentType = QStringLiteral( "application/vnd.ogc.se_xml; charset=utf-8" );
  else if ( wms111 )
  {
    mBody = OrvWmsUtils::withDocumentType( mBody, "ServiceExceptionReport", "http://schemas.opengis.net/wms/1.1.1/WMS_exception_1_1_1.dtd" );
    contentType = QStringLiteral( "application/vnd.ogc.se_xml" );
  }
  setHeader( QStringLiteral( "Content-Type" ), contentType );
}

void OrvBufferRequestHandler::setDefaultHeaders()
{
  for ( const auto &h : qAsConst( mHeaders ) )
  {
    if ( h.first.compare( QLatin1String( "Content-Type" ), Qt::CaseInsensitive ) == 0 )
      return;
  }
  mHeaders.append( qMakePair( QStringLiteral( "Content-Type" ), QStringLiteral( "text/xml; charset=utf-8" ) ) );
}

void OrvBufferRequestHandler::setHeader( const QString &name, const QString &value )
{
  removeHeader( name );
  mHeaders.append( qMakePair( name, value ) );
}

int OrvBufferRequestHandler::removeHeader( const QString &name )
{
  int removed = 0;
  for ( int i = mHeaders.size() - 1; i >= 0; --i )
  {
    if ( mHeaders.at( i ).first.compare( name, Qt::CaseInsensitive ) == 0 )
    {
      mHeaders.removeAt( i );
      ++removed;
    }
  }
  return removed;
}

void OrvBufferRequestHandler::clearHeaders()
{
  mHeaders.clear();
}

void OrvBufferRequestHandler::appendBody( const QByteArray &body )
{
  mBody.append( body );
}

void OrvBufferRequestHandler::clearBody()
{
  mBody.clear();
}

void OrvBufferRequestHandler::setInfoFormat( const QString &format )
{
  mInfoFormat = format;
}

bool OrvBufferRequestHandler::responseReady() const
{
  return mException || !mBody.isEmpty();
}

void OrvBufferRequestHandler::sendResponse()
{
  if ( mHeadersSent )
    return;
  mSent = response();
  mHeadersSent = true;
}

bool OrvBufferRequestHandler::exceptionRaised() const
{
  return mException;
}

void OrvBufferRequestHandler::setParameter( const QString &key, const QString &value )
{
  mParameters.insert( key.toUpper(), value );
  if ( key.compare( QLatin1String( "FORMAT" ), Qt::CaseInsensitive ) == 0 )
    mFormat = value;
  else if ( key.compare( QLatin1String( "INFO_FORMAT" ), Qt::CaseInsensitive ) == 0 )
    mInfoFormat = value;
}

int OrvBufferRequestHandler::removeParameter( const QString &key )
{
  return mParameters.remove( key.toUpper() );
}

QString OrvBufferRequestHandler::parameter( const QString &key ) const
{
  return mParameters.value( key.toUpper() );
}

void OrvBufferRequestHandler::setResponse( const QByteArray &body, const QString &contentType )
{
  mBody = body;
  setHeader( QStringLiteral( "Content-Type" ), contentType );
}

void OrvBufferRequestHandler::setWrittenResponse( const QByteArray &body, const QString &contentType )
{
  mDataWritten = true;
  mWrittenBody = body;
  mWrittenType = contentType;
  setResponse( body, contentType );
}

void OrvBufferRequestHandler::restoreWrittenResponse()
{
  mException = false;
  clearHeaders();
  setResponse( mWrittenBody, mWrittenType );
}

QPair<QByteArray, QByteArray> OrvBufferRequestHandler::response() const
{
  if ( mHeadersSent )
    return mSent;
  QByteArray headers;
  for ( const auto &h : mHeaders )
    headers += h.first.toUtf8() + ": " + h.second.toUtf8() + "\r\n";
  return qMakePair( headers, mBody );
}
