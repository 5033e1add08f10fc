// Entry points of the delimited text provider plug-in.

#include "providers/delimitedtext/orvdelimitedtextprovider.h"
#include "providers/orvproviderplugin.h"

#include <QUrl>

ORVO_PROVIDER_EXPORT QString providerKey()
{
  return OrvDelimitedTextProvider::providerKey();
}

ORVO_PROVIDER_EXPORT QString description()
{
  return OrvDelimitedTextProvider::providerDescription();
}

ORVO_PROVIDER_EXPORT bool isProvider()
{
  return true;
}

ORVO_PROVIDER_EXPORT OrvDataProvider *classFactory( const QString *uri )
{
  return new OrvDelimitedTextProvider( uri ? *uri : QString() );
}

ORVO_PROVIDER_EXPORT int dataCapabilities()
{
  return OrvDataProvider::File;
}

ORVO_PROVIDER_EXPORT QString fileVectorFilters()
{
  return QStringLiteral( "Delimited text files (*.csv *.CSV *.tsv *.TSV *.txt *.TXT)" );
}

// The file of a source ("path", as a local path: relative when the URI was
// written relative to a document's folder) and the rest of the URL as it was
// written ("query", percent-encoded).
ORVO_PROVIDER_EXPORT QVariantMap decodeUri( const QString &uri )
{
  const QUrl url( uri );
  QVariantMap parts;
  if ( !url.isValid() || !url.isLocalFile() )
    return parts;
  parts.insert( QStringLiteral( "path" ), url.toLocalFile() );
  parts.insert( QStringLiteral( "query" ), url.query( QUrl::FullyEncoded ) );
  return parts;
}

ORVO_PROVIDER_EXPORT QString encodeUri( const QVariantMap &parts )
{
  const QString path = parts.value( QStringLiteral( "path" ) ).toString();
  if ( path.isEmpty() )
    return QString();
  QString uri = QUrl::fromLocalFile( path ).toString( QUrl::FullyEncoded );
  const QString query = parts.value( QStringLiteral( "query" ) ).toString();
  if ( !query.isEmpty() )
    uri += '?' + query;
  return uri;
}
