/*
 * Holds a layer's attribute form settings and moves them to and from XML. Accessors that take an
 * index turn it into a field name through the current field collection and then look in containers
 * keyed by that name, so setFields() has to come before any use by index. writeXml() gathers the
 * names from these containers into one sorted list of field elements, and readXml() fills the
 * containers again from it. Widget settings pass through a pair of recursive helpers that store a
 * variant together with its type. The tree of form elements is rebuilt by a recursive factory that
 * makes a container the parent of its children.
 */
#include "vector/orveditformconfig.h"

#include <QDomDocument>
#include <QDomElement>

#include "app/orvfilepathcontext.h"

OrvEditFormConfig::OrvEditFormConfig( QObject *parent )
  : QObject( parent )
{
}

// An index the fields do not know gives an empty name. The setters store nothing under an empty
// name and readXml() skips it, so no per-field container holds an empty key and the getters return
// their defaults for such an index.
QString OrvEditFormConfig::fieldName( int idx ) const
{
  return mFields.exists( idx ) ? mFields.at( idx ).name() : QString();
}

void OrvEditFormConfig::setUiForm( const QString &ui )
{
  // An empty path clears the stored one but leaves the layout alone, so a caller that wants
  // another layout calls setLayout() as well.
  if ( !ui.isEmpty() )
    mEditorLayout = UiFileLayout;
  mUiFormPath = ui;
}

QString OrvEditFormConfig::widgetType( int fieldIdx ) const
{
  return widgetType( fieldName( fieldIdx ) );
}

QString OrvEditFormConfig::widgetType( const QString &fieldName ) const
{
  // The fallback is returned, not stored: a field without an entry stays without one, and
  // writeXml() writes no widgetType attribute for it.
  return mWidgetTypes.value( fieldName, QStringLiteral( "TextEdit" ) );
}

void OrvEditFormConfig::setWidgetType( int attrIdx, const QString &widgetType )
{
  const QString name = fieldName( attrIdx );
  if ( !name.isEmpty() )
    mWidgetTypes.insert( name, widgetType );
}

OrvEditorWidgetConfig OrvEditFormConfig::widgetConfig( int fieldIdx ) const
{
  return widgetConfig( fieldName( fieldIdx ) );
}

OrvEditorWidgetConfig OrvEditFormConfig::widgetConfig( const QString &widgetName ) const
{
  // A missing entry and a stored empty configuration both come back as an empty map; only the
  // result of removeWidgetConfig() tells them apart.
  return mWidgetConfigs.value( widgetName );
}

void OrvEditFormConfig::setWidgetConfig( int attrIdx, const OrvEditorWidgetConfig &config )
{
  const QString name = fieldName( attrIdx );
  if ( !name.isEmpty() )
    mWidgetConfigs.insert( name, config );
}

bool OrvEditFormConfig::removeWidgetConfig( int fieldIdx )
{
  return removeWidgetConfig( fieldName( fieldIdx ) );
}

bool OrvEditFormConfig::removeWidgetConfig( const QString &widgetName )
{
  return mWidgetConfigs.remove( widgetName ) > 0;
}

bool OrvEditFormConfig::readOnly( int idx ) const
{
  return mReadOnly.contains( fieldName( idx ) );
}

// The flag is the presence of the name in the set, so repeating a call changes nothing.
// setNotNull() and setLabelOnTop() work the same way.
void OrvEditFormConfig::setReadOnly( int idx, bool readOnly )
{
  const QString name = fieldName( idx );
  if ( name.isEmpty() )
    return;
  if ( readOnly )
    mReadOnly.insert( name );
  else
    mReadOnly.remove( name );
}

bool OrvEditFormConfig::notNull( int idx ) const
{
  return mNotNull.contains( fieldName( idx ) );
}

void OrvEditFormConfig::setNotNull( int idx, bool notnull )
{
  const QString name = fieldName( idx );
  if ( name.isEmpty() )
    return;
  if ( notnull )
    mNotNull.insert( name );
  else
    mNotNull.remove( name );
}

bool OrvEditFormConfig::labelOnTop( int idx ) const
{
  return mLabelOnTop.contains( fieldName( idx ) );
}

void OrvEditFormConfig::setLabelOnTop( int idx, bool onTop )
{
  const QString name = fieldName( idx );
  if ( name.isEmpty() )
    return;
  if ( onTop )
    mLabelOnTop.insert( name );
  else
    mLabelOnTop.remove( name );
}

QString OrvEditFormConfig::expression( int idx ) const
{
  return mConstraints.value( fieldName( idx ) );
}

void OrvEditFormConfig::setExpression( int idx, const QString &str )
{
  const QString name = fieldName( idx );
  // An empty expression is stored too rather than removing the entry, so writeXml() still writes
  // the attribute for it.
  if ( !name.isEmpty() )
    mConstraints.insert( name, str );
}

QString OrvEditFormConfig::expressionDescription( int idx ) const
{
  return mConstraintsDescription.value( fieldName( idx ) );
}

void OrvEditFormConfig::setExpressionDescription( int idx, const QString &descr )
{
  const QString name = fieldName( idx );
  if ( !name.isEmpty() )
    mConstraintsDescription.insert( name, descr );
}

// XML

namespace
{
  // A variant as an <option> element: scalars as a typed text value, maps
  // and lists as nested options.
  QDomElement writeVariant( const QVariant &value, QDomDocument &doc )
  {
    QDomElement e = doc.createElement( QStringLiteral( "option" ) );
    switch ( value.type() )
    {
      case QVariant::Map:
      {
        e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "Map" ) );
        const QVariantMap map = value.toMap();
        for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
        {
          QDomElement child = writeVariant( it.value(), doc );
          // The key is put on the child by its parent, because the recursive call knows only the
          // value. readVariant() takes it from there when it rebuilds the map.
          child.setAttribute( QStringLiteral( "name" ), it.key() );
          e.appendChild( child );
        }
        break;
      }
      case QVariant::List:
      case QVariant::StringList:
      {
        // A string list is written as a plain list of string options, so it is read back as a
        // QVariantList and not as a QStringList. List items carry no name; their order in the
        // document is their order in the list.
        e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "List" ) );
        for ( const QVariant &v : value.toList() )
          e.appendChild( writeVariant( v, doc ) );
        break;
      }
      case QVariant::Invalid:
        e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "Invalid" ) );
        break;
      default:
        e.setAttribute( QStringLiteral( "type" ), QString::fromLatin1( value.typeName() ) );
        // A null scalar keeps its type but gets no value attribute, so a null int is not read back
        // as 0.
        if ( value.isNull() )
          e.setAttribute( QStringLiteral( "null" ), 1 );
        else
          e.setAttribute( QStringLiteral( "value" ), value.toString() );
        break;
    }
    return e;
  }

  // The inverse of writeVariant(), chosen by the type attribute. An option with type "int" and
  // value "5" becomes the integer 5; a Map or List without child options becomes an empty
  // container.
  QVariant readVariant( const QDomElement &e )
  {
    const QString type = e.attribute( QStringLiteral( "type" ) );
    if ( type == QLatin1String( "Map" ) )
    {
      QVariantMap map;
      for ( QDomElement c = e.firstChildElement( QStringLiteral( "option" ) ); !c.isNull(); c = c.nextSiblingElement( QStringLiteral( "option" ) ) )
        map.insert( c.attribute( QStringLiteral( "name" ) ), readVariant( c ) );
      return map;
    }
    if ( type == QLatin1String( "List" ) )
    {
      QVariantList list;
      for ( QDomElement c = e.firstChildElement( QStringLiteral( "option" ) ); !c.isNull(); c = c.nextSiblingElement( QStringLiteral( "option" ) ) )
        list.append( readVariant( c ) );
      return list;
    }
    const int typeId = QMetaType::type( type.toLatin1().constData() );
    // A type name that QMetaType does not know at run time gives an invalid variant, whatever the
    // value attribute holds.
    if ( type.isEmpty() || type == QLatin1String( "Invalid" ) || typeId == QMetaType::UnknownType )
      return QVariant();
    if ( e.attribute( QStringLiteral( "null" ) ).toInt() )
      return QVariant( static_cast<QVariant::Type>( typeId ) );
    QVariant v( e.attribute( QStringLiteral( "value" ) ) );
    // A failed convert() clears the variant, so the text is fetched from the attribute again: type
    // "int" with value "abc" gives the string "abc" instead of losing it.
    if ( typeId != QMetaType::QString && !v.convert( typeId ) )
      return QVariant( e.attribute( QStringLiteral( "value" ) ) );
    return v;
  }

  // Appends and never replaces, so the node should not hold this tag yet: childText() reads the
  // first match.
  void setText( QDomNode &node, QDomDocument &doc, const QString &tag, const QString &text )
  {
    QDomElement e = doc.createElement( tag );
    e.appendChild( doc.createTextNode( text ) );
    node.appendChild( e );
  }

  // The text alone is empty both for a missing element and for one without content. The found flag
  // separates the two, which lets readXml() keep a setting that is absent but clear one that was
  // written empty.
  QString childText( const QDomNode &node, const QString &tag, bool *found = nullptr )
  {
    const QDomElement e = node.firstChildElement( tag );
    if ( found )
      *found = !e.isNull();
    return e.text();
  }
}

OrvAttributeEditorElement *OrvEditFormConfig::attributeEditorElementFromDomElement( QDomElement &elem, QObject *parent )
{
  OrvAttributeEditorElement *newElement = nullptr;
  const QString name = elem.attribute( QStringLiteral( "name" ) );
  if ( elem.tagName() == QLatin1String( "attributeEditorContainer" ) )
  {
    OrvAttributeEditorContainer *container = new OrvAttributeEditorContainer( name, parent );
    bool ok = false;
    const int cc = elem.attribute( QStringLiteral( "columnCount" ) ).toInt( &ok );
    // At least one column is kept: "3" gives 3, while "0", "-2", a missing attribute or text that
    // is no number give 1.
    container->setColumnCount( ok ? qMax( 1, cc ) : 1 );
    container->setIsGroupBox( elem.attribute( QStringLiteral( "groupBox" ), QStringLiteral( "1" ) ).toInt() != 0 );
    // Without the enabled attribute toInt() gives 0, so the expression is kept but switched off.
    OrvOptionalExpression visibility( OrvExpression( elem.attribute( QStringLiteral( "visibilityExpression" ) ) ),
                                      elem.attribute( QStringLiteral( "visibilityExpressionEnabled" ) ).toInt() != 0 );
    container->setVisibilityExpression( visibility );
    // The container is passed as the parent of its children, so deleting it deletes its subtree.
    // Children with an unknown tag come back null and are left out.
    for ( QDomElement child = elem.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
    {
      if ( OrvAttributeEditorElement *e = attributeEditorElementFromDomElement( child, container ) )
        container->addChildElement( e );
    }
    newElement = container;
  }
  else if ( elem.tagName() == QLatin1String( "attributeEditorField" ) )
  {
    // The field by name when the fields know it, else by the stored index.
    int idx = mFields.indexFromName( name );
    // The name wins because indexes shift when fields are added or removed: with a stored index of
    // 5 and the name now found at 3, the element gets 3. With neither a known name nor an index
    // attribute it gets -1. The lookup uses mFields, so the fields should be set before the form
    // is read.
    if ( idx < 0 )
      idx = elem.attribute( QStringLiteral( "index" ), QStringLiteral( "-1" ) ).toInt();
    newElement = new OrvAttributeEditorField( name, idx, parent );
  }
  else if ( elem.tagName() == QLatin1String( "attributeEditorRelation" ) )
  {
    OrvAttributeEditorRelation *relation = new OrvAttributeEditorRelation( name, elem.attribute( QStringLiteral( "relation" ) ), parent );
    // Both buttons count as shown when their attribute is missing.
    relation->setShowLinkButton( elem.attribute( QStringLiteral( "showLinkButton" ), QStringLiteral( "1" ) ).toInt() != 0 );
    relation->setShowUnlinkButton( elem.attribute( QStringLiteral( "showUnlinkButton" ), QStringLiteral( "1" ) ).toInt() != 0 );
    newElement = relation;
  }
  // Applies to whichever element was made above; without the attribute the element keeps the label
  // setting it was constructed with.
  if ( newElement && elem.hasAttribute( QStringLiteral( "showLabel" ) ) )
    newElement->setShowLabel( elem.attribute( QStringLiteral( "showLabel" ) ).toInt() != 0 );
  return newElement;
}

// Each simple setting is assigned only when its element exists, so settings missing from the node
// keep their present values. The path of the UI file is assigned directly and not through
// setUiForm(), so it does not switch the layout; that is left to the editorlayout element.
void OrvEditFormConfig::readXml( const QDomNode &node )
{
  bool found = false;
  QString text = childText( node, QStringLiteral( "editform" ), &found );
  // The form and its Python file were written relative to the document's folder.
  if ( found )
    mUiFormPath = OrvFilePathContext::readPath( text );
  text = childText( node, QStringLiteral( "editforminit" ), &found );
  if ( found )
    mInitFunction = text;
  text = childText( node, QStringLiteral( "editforminitcodesource" ), &found );
  // Clamping keeps the cast inside the enum: "9" becomes 3, and "-1" or unreadable text becomes 0.
  // The upper bound is the last enumerator and has to grow with the enum, as does the one for
  // mSuppressForm below.
  if ( found )
    mInitCodeSource = static_cast<PythonInitCodeSource>( qBound( 0, text.toInt(), 3 ) );
  text = childText( node, QStringLiteral( "editforminitcode" ), &found );
  if ( found )
    mInitCode = text;
  text = childText( node, QStringLiteral( "editforminitfilepath" ), &found );
  if ( found )
    mInitFilePath = OrvFilePathContext::readPath( text );
  text = childText( node, QStringLiteral( "featformsuppress" ), &found );
  if ( found )
    mSuppressForm = static_cast<FeatureFormSuppress>( qBound( 0, text.toInt(), 2 ) );
  text = childText( node, QStringLiteral( "editorlayout" ), &found );
  if ( found )
  {
    // Text other than these two names, including an empty element, selects the generated layout.
    if ( text == QLatin1String( "uifilelayout" ) )
      mEditorLayout = UiFileLayout;
    else if ( text == QLatin1String( "tablayout" ) )
      mEditorLayout = TabLayout;
    else
      mEditorLayout = GeneratedLayout;
  }

  const QDomElement fieldsElem = node.firstChildElement( QStringLiteral( "fieldConfiguration" ) );
  // The per-field settings are replaced as a whole: a present but empty element clears them, a
  // missing one leaves them untouched. Names are not checked against mFields, so settings of a
  // field that is not there yet are kept as well.
  if ( !fieldsElem.isNull() )
  {
    mWidgetTypes.clear();
    mWidgetConfigs.clear();
    mReadOnly.clear();
    mNotNull.clear();
    mLabelOnTop.clear();
    mConstraints.clear();
    mConstraintsDescription.clear();
    for ( QDomElement f = fieldsElem.firstChildElement( QStringLiteral( "field" ) ); !f.isNull(); f = f.nextSiblingElement( QStringLiteral( "field" ) ) )
    {
      const QString name = f.attribute( QStringLiteral( "name" ) );
      if ( name.isEmpty() )
        continue;
      if ( f.hasAttribute( QStringLiteral( "widgetType" ) ) )
        mWidgetTypes.insert( name, f.attribute( QStringLiteral( "widgetType" ) ) );
      const QDomElement config = f.firstChildElement( QStringLiteral( "option" ) );
      // An option that is not a Map turns into an empty map here, and the field still gets an
      // entry.
      if ( !config.isNull() )
        mWidgetConfigs.insert( name, readVariant( config ).toMap() );
      // Flags are only ever added in this loop. If a name occurs twice, a later "0" does not undo
      // an earlier "1", whereas the later widget type or expression does replace the earlier one.
      if ( f.attribute( QStringLiteral( "readOnly" ) ).toInt() )
        mReadOnly.insert( name );
      if ( f.attribute( QStringLiteral( "notNull" ) ).toInt() )
        mNotNull.insert( name );
      if ( f.attribute( QStringLiteral( "labelOnTop" ) ).toInt() )
        mLabelOnTop.insert( name );
      if ( f.hasAttribute( QStringLiteral( "expression" ) ) )
        mConstraints.insert( name, f.attribute( QStringLiteral( "expression" ) ) );
      if ( f.hasAttribute( QStringLiteral( "expressionDescription" ) ) )
        mConstraintsDescription.insert( name, f.attribute( QStringLiteral( "expressionDescription" ) ) );
    }
  }

  const QDomElement formElem = node.firstChildElement( QStringLiteral( "attributeEditorForm" ) );
  // As with the fields, a missing element keeps the current tabs and an empty one clears them.
  if ( !formElem.isNull() )
  {
    // Elements read here belong to the configuration.
    mAttributeEditorElements.clear();
    for ( QDomElement e = formElem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    {
      addTab( attributeEditorElementFromDomElement( e, this ) );
    }
  }
}

void OrvEditFormConfig::writeXml( QDomNode &node ) const
{
  // New elements have to be created by the document that owns the node. QDomDocument copies share
  // their data, so this is the same document.
  QDomDocument doc = node.ownerDocument();
  setText( node, doc, QStringLiteral( "editform" ), OrvFilePathContext::writePath( mUiFormPath ) );
  setText( node, doc, QStringLiteral( "editforminit" ), mInitFunction );
  // The enum is stored as its number, so the enumerator values are part of the file format and
  // must not be renumbered. The same holds for featformsuppress.
  setText( node, doc, QStringLiteral( "editforminitcodesource" ), QString::number( mInitCodeSource ) );
  setText( node, doc, QStringLiteral( "editforminitfilepath" ), OrvFilePathContext::writePath( mInitFilePath ) );
  setText( node, doc, QStringLiteral( "editforminitcode" ), mInitCode );
  setText( node, doc, QStringLiteral( "featformsuppress" ), QString::number( mSuppressForm ) );
  // The layout is stored by name; readXml() compares with the same strings, so both places change
  // together.
  const char *layout = mEditorLayout == UiFileLayout ? "uifilelayout" : mEditorLayout == TabLayout ? "tablayout" : "generatedlayout";
  setText( node, doc, QStringLiteral( "editorlayout" ), QString::fromLatin1( layout ) );

  // A field is written when at least one container mentions it. With a widget type for "b" and a
  // read-only flag for "a", the list is "a", "b".
  QSet<QString> names;
  for ( const QString &n : mWidgetTypes.keys() ) names.insert( n );
  for ( const QString &n : mWidgetConfigs.keys() ) names.insert( n );
  for ( const QString &n : mConstraints.keys() ) names.insert( n );
  for ( const QString &n : mConstraintsDescription.keys() ) names.insert( n );
  names += mReadOnly;
  names += mNotNull;
  names += mLabelOnTop;
  QStringList sorted = names.values();
  // The order of a QSet is not stable between runs; sorting makes the same configuration give the
  // same XML.
  sorted.sort();
  QDomElement fieldsElem = doc.createElement( QStringLiteral( "fieldConfiguration" ) );
  for ( const QString &name : sorted )
  {
    QDomElement f = doc.createElement( QStringLiteral( "field" ) );
    f.setAttribute( QStringLiteral( "name" ), name );
    // Optional settings are written only when an entry exists, so reading does not create entries
    // for defaults. The three flags below are written for each listed field as 0 or 1.
    if ( mWidgetTypes.contains( name ) )
      f.setAttribute( QStringLiteral( "widgetType" ), mWidgetTypes.value( name ) );
    f.setAttribute( QStringLiteral( "readOnly" ), mReadOnly.contains( name ) ? 1 : 0 );
    f.setAttribute( QStringLiteral( "notNull" ), mNotNull.contains( name ) ? 1 : 0 );
    f.setAttribute( QStringLiteral( "labelOnTop" ), mLabelOnTop.contains( name ) ? 1 : 0 );
    if ( mConstraints.contains( name ) )
      f.setAttribute( QStringLiteral( "expression" ), mConstraints.value( name ) );
    if ( mConstraintsDescription.contains( name ) )
      f.setAttribute( QStringLiteral( "expressionDescription" ), mConstraintsDescription.value( name ) );
    if ( mWidgetConfigs.contains( name ) )
      f.appendChild( writeVariant( mWidgetConfigs.value( name ), doc ) );
    fieldsElem.appendChild( f );
  }
  node.appendChild( fieldsElem );

  QDomElement formElem = doc.createElement( QStringLiteral( "attributeEditorForm" ) );
  for ( const OrvAttributeEditorElement *element : mAttributeEditorElements )
  {
    if ( element )
      formElem.appendChild( element->toDomElement( doc ) );
  }
  node.appendChild( formElem );
}
