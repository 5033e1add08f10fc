/*
 * Reads a relation from its XML element and writes it back, using the same attribute names in both
 * directions. Layers are handled purely by id here, so a relation can be loaded before its layers
 * exist. Nothing is checked while reading or setting; whether the relation is usable is decided
 * later by isValid().
 */
#include "layers/orvrelation.h"

#include <QDomElement>


OrvRelation OrvRelation::createFromXML( const QDomNode &node )
{
  OrvRelation relation;
  const QDomElement element = node.toElement();
  // A node that is not an element converts to a null element with an empty tag name, so it also
  // returns the empty relation.
  if ( element.tagName() != QLatin1String( "relation" ) )
    return relation;
  relation.mRelationId = element.attribute( QStringLiteral( "id" ) );
  relation.mRelationName = element.attribute( QStringLiteral( "name" ) );
  relation.mReferencingLayerId = element.attribute( QStringLiteral( "referencingLayer" ) );
  relation.mReferencedLayerId = element.attribute( QStringLiteral( "referencedLayer" ) );
  for ( QDomElement ref = element.firstChildElement( QStringLiteral( "fieldRef" ) ); !ref.isNull();
        ref = ref.nextSiblingElement( QStringLiteral( "fieldRef" ) ) )
  {
    // A missing attribute reads as an empty field name; the pair is kept and makes the relation
    // invalid.
    relation.addFieldPair( ref.attribute( QStringLiteral( "referencingField" ) ), ref.attribute( QStringLiteral( "referencedField" ) ) );
  }
  return relation;
}

void OrvRelation::writeXML( QDomNode &node, QDomDocument &doc ) const
{
  QDomElement element = doc.createElement( QStringLiteral( "relation" ) );
  element.setAttribute( QStringLiteral( "id" ), mRelationId );
  element.setAttribute( QStringLiteral( "name" ), mRelationName );
  element.setAttribute( QStringLiteral( "referencingLayer" ), mReferencingLayerId );
  element.setAttribute( QStringLiteral( "referencedLayer" ), mReferencedLayerId );
  // Pairs are written in list order, so reading them back gives the same sequence.
  for ( const FieldPair &pair : mFieldPairs )
  {
    QDomElement ref = doc.createElement( QStringLiteral( "fieldRef" ) );
    ref.setAttribute( QStringLiteral( "referencingField" ), pair.first );
    ref.setAttribute( QStringLiteral( "referencedField" ), pair.second );
    element.appendChild( ref );
  }
  node.appendChild( element );
}

void OrvRelation::setRelationId( const QString &id ) { mRelationId = id; }
void OrvRelation::setReferencingLayer( const QString &id ) { mReferencingLayerId = id; }
void OrvRelation::setReferencedLayer( const QString &id ) { mReferencedLayerId = id; }

void OrvRelation::addFieldPair( const QString &referencingField, const QString &referencedField )
{
  // Duplicates are not filtered out.
  mFieldPairs << FieldPair( referencingField, referencedField );
}
