/*
 * Converts between a string map and "prop" child elements, looking at direct children only and
 * reading a missing attribute as empty text.
 */
#include "types/orvstringmapxml.h"

OrvStringMap OrvStringMapXml::read( const QDomElement &element )
{
  OrvStringMap props;
  for ( QDomElement e = element.firstChildElement( QStringLiteral( "prop" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "prop" ) ) )
    props.insert( e.attribute( QStringLiteral( "k" ) ), e.attribute( QStringLiteral( "v" ) ) );
  return props;
}

// Existing children stay, so writing twice to one element leaves two sets of entries.
void OrvStringMapXml::write( const OrvStringMap &map, QDomDocument &doc, QDomElement &element )
{
  for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
  {
    QDomElement p = doc.createElement( QStringLiteral( "prop" ) );
    p.setAttribute( QStringLiteral( "k" ), it.key() );
    p.setAttribute( QStringLiteral( "v" ), it.value() );
    element.appendChild( p );
  }
}
