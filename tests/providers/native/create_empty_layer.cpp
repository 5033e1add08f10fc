// Test helper: creates an empty layer through the provider registry, as a
// layer import would.
#include <cstring>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfields.h"
#include "providers/orvproviderregistry.h"

extern "C" {

// \a fields is "name:type,name:type" with the types i (integer), l (64-bit
// integer), d (double), s (string) and D (date). Returns the provider's
// code; the error message goes to \a error (UTF-8, at most \a errorSize
// bytes with the terminating zero); \a map receives, for each field, its
// index in the new layer.
int orvtest_create_empty_layer( const char *provider, const char *uri, const char *fields, int wkbType, const char *crs,
                                int overwrite, char *error, int errorSize, int *map )
{
  OrvFields f;
  for ( const QString &spec : QString::fromUtf8( fields ).split( ',', Qt::SkipEmptyParts ) )
  {
    const QString name = spec.section( ':', 0, -2 );
    const QString type = spec.section( ':', -1 );
    QVariant::Type t = QVariant::String;
    if ( type == QLatin1String( "i" ) )
      t = QVariant::Int;
    else if ( type == QLatin1String( "l" ) )
      t = QVariant::LongLong;
    else if ( type == QLatin1String( "d" ) )
      t = QVariant::Double;
    else if ( type == QLatin1String( "D" ) )
      t = QVariant::Date;
    f.append( OrvField( name, t ) );
  }
  OrvCoordinateReferenceSystem srs;
  if ( crs && *crs )
    srs.createFromString( QString::fromUtf8( crs ) );
  QMap<int, int> oldToNew;
  QString message;
  const int rc = OrvProviderRegistry::instance()->createEmptyLayer(
                   QString::fromUtf8( provider ), QString::fromUtf8( uri ), f, static_cast<Orvo::WkbType>( wkbType ), srs,
                   overwrite != 0, &oldToNew, &message, nullptr );
  const QByteArray text = message.toUtf8();
  if ( errorSize > 0 )
  {
    const int n = std::min( errorSize - 1, text.size() );
    std::memcpy( error, text.constData(), static_cast<size_t>( n ) );
    error[n] = 0;
  }
  for ( int i = 0; i < f.count(); ++i )
    map[i] = oldToNew.value( i, -1 );
  return rc;
}
}
