#include "server/orvbufferrequesthandler.h"

#include <QDomDocument>
#include <QUrl>

#include "server/orvmapserviceexception.h"
#include "server/orvwmsutils.h"

QMap<QString, QString> OrvBufferRequestHandler::parseQuery( const QString &queryString )
{
  QMap<QString, QString> parameters;
  QString query = queryString;
  if ( query.startsWith( QLatin1Char( '?' ) ) )
    query.remove( 0, 1 );
  const QStringList pairs = query.split( QLatin1Char( '&' ), Qt::SkipEmptyParts );
  for ( const QString &pair : pairs )
  {
    const int eq = pair.indexOf( QLatin1Char( '=' ) );
    QString key = eq < 0 ? pair : pair.left( eq );
    QString value = eq < 0 ? QString() : pair.mid( eq + 1 );
    key.replace( QLatin1Char( '+' ), QLatin1Char( ' ' ) );
    value.replace( QLatin1Char( '+' ), QLatin1Char( ' ' ) );
    key = QUrl::fromPercentEncoding( key.toUtf8() ).trimmed().toUpper();
    value = QUrl::fromPercentEncoding( value.toUtf8() );
    if ( !key.isEmpty() )
      parameters.insert( key, value );
  }
  return parameters;
}

void OrvBufferRequestHandler::parseInput( const QString &queryString )
{
  mParameters = parseQuery( queryString );
  mFormat = mParameters.value( QStringLiteral( "FORMAT" ) );
  mInfoFormat = mParameters.value( QStringLiteral( "INFO_FORMAT" ) );
}

void OrvBufferRequestHandler::setServiceException( const OrvMapServiceException &ex )
{
  mException = true;
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  QDomElement root = doc.createElement( QStringLiteral( "ServiceExceptionReport" ) );
  const QString version = mParameters.value( QStringLiteral( "VERSION" ) );
  root.setAttribute( QStringLiteral( "version" ), version == QLatin1String( "1.1.1" ) ? version : QStringLiteral( "1.3.0" ) );
  root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/ogc" ) );
  doc.appendChild( root );
  QDomElement e = doc.createElement( QStringLiteral( "ServiceException" ) );
  // Messages may quote the request.
  e.setAttribute( QStringLiteral( "code" ), OrvWmsUtils::xmlText( ex.code() ) );
  e.appendChild( doc.createTextNode( OrvWmsUtils::xmlText( ex.message() ) ) );
  root.appendChild( e );
  mBody = doc.toByteArray();
  clearHeaders();
  setHeader( QStringLiteral( "Content-Type" ), QStringLiteral( "text/xml; charset=utf-8" ) );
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

QPair<QByteArray, QByteArray> OrvBufferRequestHandler::response() const
{
  if ( mHeadersSent )
    return mSent;
  QByteArray headers;
  for ( const auto &h : mHeaders )
    headers += h.first.toUtf8() + ": " + h.second.toUtf8() + "\r\n";
  return qMakePair( headers, mBody );
}
