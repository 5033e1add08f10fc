/*
 * Saves an optional expression to a DOM element and loads it back.
 */
#include "expressions/orvoptionalexpression.h"

#include <QDomDocument>

void OrvOptionalExpression::writeXml( QDomElement &element )
{
  QDomDocument doc = element.ownerDocument();
  // Replace the element's text, keeping its other children.
  QDomNode child = element.firstChild();
  while ( !child.isNull() )
  {
    // Taken first, as a removed child has no next sibling any more.
    QDomNode next = child.nextSibling();
    if ( child.isText() )
      element.removeChild( child );
    child = next;
  }
  element.appendChild( doc.createTextNode( mData.expression() ) );
  element.setAttribute( QStringLiteral( "enabled" ), mEnabled ? 1 : 0 );
}

void OrvOptionalExpression::readXml( const QDomElement &element )
{
  mData.setExpression( element.text() );
  // A missing or non-numeric attribute reads as 0, hence disabled.
  mEnabled = element.attribute( QStringLiteral( "enabled" ) ).toInt() != 0;
}
