// Entry points of the delimited text provider plug-in.

#include "providers/delimitedtext/orvdelimitedtextprovider.h"
#include "providers/orvproviderplugin.h"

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
