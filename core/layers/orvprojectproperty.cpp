/*
 * Stores a tree of named keys and typed values and moves it to and from XML. A key owns its
 * children through raw pointers in a hash, so replacing, removing or clearing deletes whole
 * subtrees and leaves pointers handed out earlier dangling. Reading and writing recurse from a key
 * into its children, and the presence of a "type" attribute alone decides whether an element
 * becomes a value or a key. Both directions share one escaping scheme for names that cannot serve
 * as element names.
 */
#include "layers/orvprojectproperty.h"

#include <QRegularExpression>
#include <QTextStream>
#include <QtDebug>

#include "layers/orvxmlvalueutils.h"

// One pointer shared by all properties; setting an observer replaces the previous one.
OrvProperty::DestructionObserver OrvProperty::sDestructionObserver = nullptr;

namespace
{
  const QString kEscapedKey = QStringLiteral( "orvo-key" );

  QString typeOf( const QVariant &value )
  {
    return value.isValid() ? QString::fromLatin1( value.typeName() ) : QString();
  }
}

// The derived part is already destroyed when the observer runs, so it may use the pointer only as
// an identity and must not call the pure virtual methods through it.
OrvProperty::~OrvProperty()
{
  if ( sDestructionObserver )
    sDestructionObserver( this );
}

void OrvProperty::setDestructionObserver( DestructionObserver observer )
{
  sDestructionObserver = observer;
}

// For example "scale_1" is used as it stands, while "my key", "1st" and "XmlData" become the
// escape element, the last because XML reserves names starting with "xml". The escape name is
// itself escaped, so a property called that still reads back under its own name.
QString OrvProperty::elementName( const QString &name )
{
  static const QRegularExpression plain( QStringLiteral( "^[A-Za-z_][A-Za-z0-9_.-]*$" ) );
  if ( name == kEscapedKey || name.startsWith( QLatin1String( "xml" ), Qt::CaseInsensitive ) || !plain.match( name ).hasMatch() )
    return kEscapedKey;
  return name;
}

QString OrvProperty::nameOfElement( const QDomElement &element )
{
  return element.tagName() == kEscapedKey ? element.attribute( QStringLiteral( "name" ) ) : element.tagName();
}

void OrvPropertyValue::dump( int tabs ) const
{
  const QString indent( tabs, QLatin1Char( '\t' ) );
  if ( mValue.type() == QVariant::StringList )
  {
    for ( const QString &s : mValue.toStringList() )
      qDebug().noquote() << indent << s;
  }
  else
    qDebug().noquote() << indent << mValue.toString();
}

namespace
{
  // A variant as the type attribute and text (or <value> children for
  // lists) of an element; false when the stored text does not convert.
  bool readVariant( const QDomElement &e, QVariant &out )
  {
    const QString typeName = e.attribute( QStringLiteral( "type" ) );
    // An invalid variant is written with an empty type, so this is a successful read and not an
    // error.
    if ( typeName.isEmpty() )
    {
      out = QVariant();
      return true;
    }
    if ( typeName == QLatin1String( "QStringList" ) )
    {
      QStringList values;
      for ( QDomElement v = e.firstChildElement( QStringLiteral( "value" ) ); !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "value" ) ) )
        values << v.text();
      out = values;
      return true;
    }
    if ( typeName == QLatin1String( "QVariantList" ) )
    {
      QVariantList values;
      bool ok = true;
      for ( QDomElement v = e.firstChildElement( QStringLiteral( "value" ) ); !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "value" ) ) )
      {
        QVariant item;
        // The item is read before ok is tested, so one bad item does not stop the rest. It is
        // stored as an invalid variant, which keeps the later items at their positions.
        ok = readVariant( v, item ) && ok;
        values << item;
      }
      out = values;
      return ok;
    }
    // The type name must be known to Qt's meta type system and the text must convert to it: "int"
    // with "12" gives 12, "int" with "abc" gives an invalid variant and false.
    const int type = QMetaType::type( typeName.toLatin1().constData() );
    QVariant v( e.text() );
    if ( type == QMetaType::UnknownType || !v.convert( type ) )
    {
      out = QVariant();
      return false;
    }
    out = v;
    return true;
  }

  void writeVariant( QDomElement &e, const QVariant &value, QDomDocument &doc )
  {
    // Written even for an invalid variant, since without the attribute the element would be read
    // back as a key.
    e.setAttribute( QStringLiteral( "type" ), typeOf( value ) );
    switch ( value.type() )
    {
      case QVariant::Invalid:
        break;
      case QVariant::StringList:
        for ( const QString &s : value.toStringList() )
        {
          QDomElement v = doc.createElement( QStringLiteral( "value" ) );
          v.appendChild( doc.createTextNode( s ) );
          e.appendChild( v );
        }
        break;
      case QVariant::List:
        for ( const QVariant &item : value.toList() )
        {
          QDomElement v = doc.createElement( QStringLiteral( "value" ) );
          // List items carry their own type, so a list may mix types and nest further lists.
          writeVariant( v, item, doc );
          e.appendChild( v );
        }
        break;
      case QVariant::Double:
        e.appendChild( doc.createTextNode( OrvXmlValueUtils::formatDouble( value.toDouble() ) ) );
        break;
      default:
        e.appendChild( doc.createTextNode( value.toString() ) );
        break;
    }
  }
}

bool OrvPropertyValue::readXML( QDomNode &keyNode )
{
  return readVariant( keyNode.toElement(), mValue );
}

bool OrvPropertyValue::writeXML( const QString &nodeName, QDomElement &element, QDomDocument &document )
{
  QDomElement valueElement = document.createElement( elementName( nodeName ) );
  // elementName() returns the escape name only when the real name cannot be used, so the tag tells
  // whether the "name" attribute is needed.
  if ( valueElement.tagName() == kEscapedKey )
    valueElement.setAttribute( QStringLiteral( "name" ), nodeName );
  writeVariant( valueElement, mValue, document );
  element.appendChild( valueElement );
  return true;
}

OrvPropertyKey::OrvPropertyKey( const QString &name )
  : mName( name )
{
}

OrvPropertyKey::OrvPropertyKey( const OrvPropertyKey &other )
  : OrvProperty( other )
  , mName( other.mName )
{
  copyChildrenOf( other );
}

OrvPropertyKey &OrvPropertyKey::operator=( const OrvPropertyKey &other )
{
  if ( this != &other )
  {
    // Copied first: other may be one of our own descendants.
    OrvPropertyKey copy( other );
    clearKeys();
    mName = copy.mName;
    // The copy is left with the emptied table, so its destructor deletes none of the children now
    // held here.
    mProperties.swap( copy.mProperties );
  }
  return *this;
}

OrvPropertyKey::~OrvPropertyKey()
{
  // Qualified because a virtual call in a destructor would not reach an override in a derived
  // class anyway.
  OrvPropertyKey::clearKeys();
}

// Adds deep copies without clearing first, so the table must be empty on entry. Keys recurse
// through the copy constructor, and values are rebuilt from their variant.
void OrvPropertyKey::copyChildrenOf( const OrvPropertyKey &other )
{
  for ( auto it = other.mProperties.constBegin(); it != other.mProperties.constEnd(); ++it )
  {
    if ( const OrvPropertyKey *key = dynamic_cast<const OrvPropertyKey *>( it.value() ) )
      mProperties.insert( it.key(), new OrvPropertyKey( *key ) );
    else if ( it.value()->isValue() )
      mProperties.insert( it.key(), new OrvPropertyValue( it.value()->value() ) );
  }
}

QVariant OrvPropertyKey::value() const
{
  // A key "a" holding a value child "a" of 5 returns 5; if that child is missing or is itself a
  // key, the result is an invalid variant.
  const OrvProperty *own = find( mName );
  return own && own->isValue() ? own->value() : QVariant();
}

OrvPropertyKey *OrvPropertyKey::addKey( const QString &keyName )
{
  // take() returns null for an unknown name, which delete accepts. Taking the old child out first
  // keeps the table from holding a deleted pointer while the destruction observer runs.
  delete mProperties.take( keyName );
  OrvPropertyKey *key = new OrvPropertyKey( keyName );
  mProperties.insert( keyName, key );
  return key;
}

OrvPropertyValue *OrvPropertyKey::setValue( const QString &name, const QVariant &value )
{
  delete mProperties.take( name );
  OrvPropertyValue *v = new OrvPropertyValue( value );
  mProperties.insert( name, v );
  return v;
}

void OrvPropertyKey::removeKey( const QString &keyName )
{
  delete mProperties.take( keyName );
}

void OrvPropertyKey::clearKeys()
{
  // Taken out of the table before deletion, so a destruction observer sees
  // a consistent tree.
  const QHash<QString, OrvProperty *> children = mProperties;
  mProperties.clear();
  qDeleteAll( children );
}

bool OrvPropertyKey::isLeaf() const
{
  if ( mProperties.isEmpty() )
    return true;
  return mProperties.count() == 1 && mProperties.constBegin().value()->isValue();
}

void OrvPropertyKey::dump( int tabs ) const
{
  const QString indent( tabs, QLatin1Char( '\t' ) );
  qDebug().noquote() << indent << "name: " << mName;
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    qDebug().noquote() << indent << it.key() << ( it.value()->isKey() ? ":" : "=" );
    it.value()->dump( tabs + 1 );
  }
}

// Replaces the children but leaves this key's own name alone. When two elements carry the same
// name the later one wins, because setValue() and addKey() replace. A child that fails to read
// stays in the tree and only turns the result to false.
bool OrvPropertyKey::readXML( QDomNode &keyNode )
{
  clearKeys();
  bool ok = true;
  for ( QDomElement e = keyNode.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    const QString name = nameOfElement( e );
    OrvProperty *child;
    if ( e.hasAttribute( QStringLiteral( "type" ) ) )
      child = setValue( name, QVariant() );
    else
      child = addKey( name );
    QDomNode node = e;
    ok = child->readXML( node ) && ok;
  }
  return ok;
}

bool OrvPropertyKey::writeXML( const QString &nodeName, QDomElement &element, QDomDocument &document )
{
  QDomElement keyElement = document.createElement( elementName( nodeName ) );
  if ( keyElement.tagName() == kEscapedKey )
    keyElement.setAttribute( QStringLiteral( "name" ), nodeName );
  bool ok = true;
  // Sorted, so the same tree always gives the same text.
  QStringList names = mProperties.keys();
  names.sort();
  for ( const QString &name : names )
    ok = mProperties.value( name )->writeXML( name, keyElement, document ) && ok;
  element.appendChild( keyElement );
  return ok;
}

// Names come in hash order, which is not stable, so a caller that needs an order must sort.
// Entries already in the list are kept.
void OrvPropertyKey::entryList( QStringList &entries ) const
{
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    if ( it.value()->isValue() )
      entries << it.key();
  }
}

void OrvPropertyKey::subkeyList( QStringList &entries ) const
{
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    if ( it.value()->isKey() )
      entries << it.key();
  }
}
