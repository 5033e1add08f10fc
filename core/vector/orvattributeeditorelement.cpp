#include "vector/orvattributeeditorelement.h"

#include "layers/orvrelationmanager.h"

bool OrvAttributeEditorElement::showLabel() const
{
  return mShowLabel;
}

void OrvAttributeEditorElement::setShowLabel( bool showLabel )
{
  mShowLabel = showLabel;
}

QDomElement OrvAttributeEditorElement::toDomElement( QDomDocument &doc ) const
{
  QDomElement elem = doc.createElement( typeIdentifier() );
  elem.setAttribute( QStringLiteral( "name" ), mName );
  elem.setAttribute( QStringLiteral( "showLabel" ), mShowLabel ? 1 : 0 );
  saveConfiguration( elem );
  return elem;
}

// Containers

void OrvAttributeEditorContainer::holdElement( QObject *holder, QList<OrvAttributeEditorElement *> &list, OrvAttributeEditorElement *element )
{
  if ( !element )
    return;
  // An element added twice is listed twice but connected once, since removeAll() drops every
  // occurrence when it is destroyed.
  if ( !list.contains( element ) )
  {
    // An existing parent is kept, so an element can be listed here while another object owns it.
    // An element is never made its own parent.
    if ( !element->parent() && element != holder )
      element->setParent( holder );
    // The lambda holds the list by reference, so the list must live as long as the holder. With
    // the holder as context object, the connection ends when the holder is destroyed.
    QObject::connect( element, &QObject::destroyed, holder, [&list, element] { list.removeAll( element ); } );
  }
  list.append( element );
}

void OrvAttributeEditorContainer::addChildElement( OrvAttributeEditorElement *element )
{
  holdElement( this, mChildren, element );
}

QList<OrvAttributeEditorElement *> OrvAttributeEditorContainer::findElements( AttributeEditorType type ) const
{
  QList<OrvAttributeEditorElement *> found;
  for ( OrvAttributeEditorElement *child : mChildren )
  {
    if ( !child )
      continue;
    // A nested container is added before its own contents: for a group G holding field F,
    // searching for containers gives G, and searching for fields gives F. The container the search
    // starts from is not part of the result.
    if ( child->type() == type )
      found.append( child );
    // The cast relies on the type tag: an element that reports AeTypeContainer must be an
    // OrvAttributeEditorContainer.
    if ( child->type() == AeTypeContainer )
      found += static_cast<OrvAttributeEditorContainer *>( child )->findElements( type );
  }
  return found;
}

void OrvAttributeEditorContainer::setName( const QString &name )
{
  mName = name;
}

int OrvAttributeEditorContainer::columnCount() const
{
  return mColumnCount;
}

void OrvAttributeEditorContainer::setColumnCount( int columnCount )
{
  mColumnCount = columnCount;
}

OrvOptionalExpression OrvAttributeEditorContainer::visibilityExpression() const
{
  return mVisibilityExpression;
}

void OrvAttributeEditorContainer::setVisibilityExpression( const OrvOptionalExpression &visibilityExpression )
{
  mVisibilityExpression = visibilityExpression;
}

void OrvAttributeEditorContainer::saveConfiguration( QDomElement &elem ) const
{
  elem.setAttribute( QStringLiteral( "columnCount" ), mColumnCount );
  elem.setAttribute( QStringLiteral( "groupBox" ), isGroupBox() ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "visibilityExpressionEnabled" ), mVisibilityExpression.enabled() ? 1 : 0 );
  // The expression text is written even when disabled, so switching it off does not lose it in the
  // XML.
  elem.setAttribute( QStringLiteral( "visibilityExpression" ), mVisibilityExpression.data().expression() );
  // QDomDocument is a handle to shared data, so the children are created in the same document as
  // their parent element.
  QDomDocument doc = elem.ownerDocument();
  for ( const OrvAttributeEditorElement *child : mChildren )
  {
    if ( child )
      elem.appendChild( child->toDomElement( doc ) );
  }
}

QString OrvAttributeEditorContainer::typeIdentifier() const
{
  return QStringLiteral( "attributeEditorContainer" );
}

// Fields

void OrvAttributeEditorField::saveConfiguration( QDomElement &elem ) const
{
  elem.setAttribute( QStringLiteral( "index" ), mIdx );
}

QString OrvAttributeEditorField::typeIdentifier() const
{
  return QStringLiteral( "attributeEditorField" );
}

// Relations

bool OrvAttributeEditorRelation::init( OrvRelationManager *relManager )
{
  if ( !relManager )
    return false;
  // Overwrites the held relation even when the lookup gives an invalid one; without a manager it
  // stays as it was.
  mRelation = relManager->relation( mRelationId );
  return mRelation.isValid();
}

bool OrvAttributeEditorRelation::showLinkButton() const
{
  return mShowLinkButton;
}

void OrvAttributeEditorRelation::setShowLinkButton( bool showLinkButton )
{
  mShowLinkButton = showLinkButton;
}

bool OrvAttributeEditorRelation::showUnlinkButton() const
{
  return mShowUnlinkButton;
}

void OrvAttributeEditorRelation::setShowUnlinkButton( bool showUnlinkButton )
{
  mShowUnlinkButton = showUnlinkButton;
}

void OrvAttributeEditorRelation::saveConfiguration( QDomElement &elem ) const
{
  // Only the id is stored, not the relation itself, so an element built from the id alone needs
  // init() before relation() is of use.
  elem.setAttribute( QStringLiteral( "relation" ), mRelationId );
  elem.setAttribute( QStringLiteral( "showLinkButton" ), mShowLinkButton ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "showUnlinkButton" ), mShowUnlinkButton ? 1 : 0 );
}

QString OrvAttributeEditorRelation::typeIdentifier() const
{
  return QStringLiteral( "attributeEditorRelation" );
}
