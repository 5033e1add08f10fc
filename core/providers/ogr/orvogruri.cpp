/*
 * Splits a layer's source text into its path and options, and joins them again. The subset is cut
 * off first and written last, because its text may itself hold "|".
 */
#include "providers/ogr/orvogruri.h"

#include <QStringList>

OrvOgrUri OrvOgrUri::parse( const QString &uri )
{
  OrvOgrUri u;
  QString text = uri;
  const int subsetAt = text.indexOf( QLatin1String( "|subset=" ), 0, Qt::CaseInsensitive );
  if ( subsetAt >= 0 )
  {
    u.subset = text.mid( subsetAt + 8 );
    text = text.left( subsetAt );
  }
  const QStringList parts = text.split( '|' );
  u.path = parts.value( 0 );
  for ( int i = 1; i < parts.size(); ++i )
  {
    const QString key = parts.at( i ).section( '=', 0, 0 ).trimmed().toLower();
    // Only the first "=" separates: "layername=a=b" gives the name "a=b".
    const QString value = parts.at( i ).section( '=', 1 );
    if ( key == QLatin1String( "layername" ) )
      u.layerName = value;
    else if ( key == QLatin1String( "layerid" ) )
    {
      bool ok = false;
      const int id = value.toInt( &ok );
      // A layerid that is not a number becomes -2, distinct from -1 for none given; toString()
      // writes only ids from 0 up.
      u.layerId = ok ? id : -2;
    }
    else if ( key == QLatin1String( "geometrytype" ) )
      u.geometryType = value;
  }
  return u;
}

QString OrvOgrUri::toString() const
{
  QString uri = path;
  if ( !layerName.isEmpty() )
    uri += QStringLiteral( "|layername=" ) + layerName;
  else if ( layerId >= 0 )
    uri += QStringLiteral( "|layerid=%1" ).arg( layerId );
  if ( !geometryType.isEmpty() )
    uri += QStringLiteral( "|geometrytype=" ) + geometryType;
  if ( !subset.isEmpty() )
    uri += QStringLiteral( "|subset=" ) + subset;
  return uri;
}
