/*
 * Keeps the data-defined and custom properties of a layout object, moves them to and from XML, and
 * evaluates a data-defined one on demand. One map holds the definitions: the setter and the XML
 * reader fill it, the XML writer and the evaluation read it. Definitions are changed in place and
 * freed here only by the destructor, so a pointer handed out stays good while the object lives.
 * NoProperty and AllProperties are markers that get no entry from this code.
 */
#include "composer/orvcomposerobject.h"

#include "composer/orvcomposition.h"
#include "expressions/orvdatadefined.h"
#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"

#include <QSet>

#include <memory>

namespace
{
  // The XML names of the properties, by value.
  const char *const sPropertyNames[] =
  {
    "noProperty", "allProperties", "testProperty", "dataDefinedPaperSize", "dataDefinedPaperWidth",
    "dataDefinedPaperHeight", "dataDefinedNumPages", "dataDefinedPaperOrientation", "dataDefinedPageNumber",
    "dataDefinedPositionX", "dataDefinedPositionY", "dataDefinedWidth", "dataDefinedHeight", "dataDefinedRotation",
    "dataDefinedTransparency", "dataDefinedBlendMode", "dataDefinedExcludeExports", "dataDefinedMapRotation",
    "dataDefinedMapScale", "dataDefinedMapXMin", "dataDefinedMapYMin", "dataDefinedMapXMax", "dataDefinedMapYMax",
    "dataDefinedMapAtlasMargin", "dataDefinedMapLayers", "dataDefinedMapStylePreset", "dataDefinedSource",
    "dataDefinedSourceUrl",
  };
  // Taken from the table, so the bounds checks follow it as it grows. A name's position is its
  // enum value: PictureSource is 26 and finds "dataDefinedSource", so a new name must stand at its
  // enumerator's place.
  const int sPropertyCount = int( sizeof( sPropertyNames ) / sizeof( sPropertyNames[0] ) );
}

QString OrvComposerObject::propertyXmlName( DataDefinedProperty property )
{
  return property >= 0 && property < sPropertyCount ? QString::fromLatin1( sPropertyNames[property] ) : QString();
}

// Compares whole names, case included. An unknown name gives NoProperty, which readXML() skips.
OrvComposerObject::DataDefinedProperty OrvComposerObject::propertyFromXmlName( const QString &name )
{
  for ( int i = 0; i < sPropertyCount; ++i )
    if ( name == QLatin1String( sPropertyNames[i] ) )
      return static_cast<DataDefinedProperty>( i );
  return NoProperty;
}

// No QObject parent is passed on: the composition is only remembered, and Qt's parent link does
// not delete this object with it.
OrvComposerObject::OrvComposerObject( OrvComposition *composition )
  : QObject( nullptr )
  , mComposition( composition )
{
}

OrvComposerObject::~OrvComposerObject()
{
  // The map holds plain pointers, so the definitions have to be deleted here.
  qDeleteAll( mDataDefinedProperties );
}

bool OrvComposerObject::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement ddElem = doc.createElement( QStringLiteral( "dataDefinedProperties" ) );
  for ( auto it = mDataDefinedProperties.constBegin(); it != mDataDefinedProperties.constEnd(); ++it )
  {
    // Definitions at their defaults are left out; readXML() resets whatever it finds no element
    // for.
    if ( !it.value() || it.value()->hasDefaultValues() )
      continue;
    ddElem.appendChild( it.value()->toXmlElement( doc, propertyXmlName( it.key() ) ) );
  }
  // Appended even when no definition was written, so the element can be empty.
  elem.appendChild( ddElem );
  mCustomProperties.writeXml( elem, doc );
  return true;
}

bool OrvComposerObject::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  Q_UNUSED( doc )
  if ( itemElem.isNull() )
    return false;
  // The properties become those read. One not read is reset, not deleted:
  // callers may hold the definitions this object hands out.
  QSet<DataDefinedProperty> read;
  // Without this element the loop runs zero times and every definition already held is reset.
  const QDomElement ddElem = itemElem.firstChildElement( QStringLiteral( "dataDefinedProperties" ) );
  for ( QDomElement e = ddElem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    const DataDefinedProperty property = propertyFromXmlName( e.tagName() );
    // Skips unknown tags (0) and the "allProperties" marker (1) in one test, which relies on those
    // two being the lowest enum values.
    if ( property <= AllProperties )
      continue;
    // An existing definition is filled again rather than replaced, which keeps its address. Two
    // elements with one tag therefore share a definition, and the later is applied last.
    OrvDataDefined *dd = mDataDefinedProperties.value( property );
    if ( !dd )
    {
      dd = new OrvDataDefined();
      mDataDefinedProperties.insert( property, dd );
    }
    dd->setFromXmlElement( e );
    read.insert( property );
  }
  for ( auto it = mDataDefinedProperties.begin(); it != mDataDefinedProperties.end(); ++it )
  {
    // Assigns through the pointer, so the entry and its address stay.
    if ( !read.contains( it.key() ) && it.value() )
      *it.value() = OrvDataDefined();
  }
  mCustomProperties.readXml( itemElem );
  return true;
}

OrvDataDefined *OrvComposerObject::dataDefinedProperty( DataDefinedProperty property ) const
{
  return mDataDefinedProperties.value( property );
}

void OrvComposerObject::setDataDefinedProperty( DataDefinedProperty property, bool active, bool useExpression, const QString &expression, const QString &field )
{
  if ( property <= AllProperties )
    return;
  // Updates in place for the same reason as readXML(). Nothing is evaluated or repainted here: the
  // caller refreshes, as the picture item does.
  if ( OrvDataDefined *dd = mDataDefinedProperties.value( property ) )
  {
    dd->setActive( active );
    dd->setUseExpression( useExpression );
    dd->setExpressionString( expression );
    dd->setField( field );
  }
  else
  {
    mDataDefinedProperties.insert( property, new OrvDataDefined( active, useExpression, expression, field ) );
  }
}

void OrvComposerObject::setCustomProperty( const QString &key, const QVariant &value )
{
  mCustomProperties.setValue( key, value );
}

QVariant OrvComposerObject::customProperty( const QString &key, const QVariant &defaultValue ) const
{
  return mCustomProperties.value( key, defaultValue );
}

void OrvComposerObject::removeCustomProperty( const QString &key )
{
  mCustomProperties.remove( key );
}

QStringList OrvComposerObject::customProperties() const
{
  return mCustomProperties.keys();
}

OrvExpressionContext *OrvComposerObject::createExpressionContext() const
{
  // The composition supplies the context when there is one; the two scopes below serve an object
  // without it.
  if ( mComposition )
    return mComposition->createExpressionContext();
  OrvExpressionContext *context = new OrvExpressionContext();
  context->appendScope( OrvExpressionContextUtils::globalScope() );
  context->appendScope( OrvExpressionContextUtils::projectScope() );
  return context;
}

void OrvComposerObject::repaint()
{
}

// Does nothing at this level; derived items override it to act on the property.
void OrvComposerObject::refreshDataDefinedProperty( DataDefinedProperty property, const OrvExpressionContext *context )
{
  Q_UNUSED( property )
  Q_UNUSED( context )
}

// The value comes from an expression or from a field of the context's current feature.
// expressionValue is written only just before true is returned, so a failure leaves the caller's
// value as it was.
bool OrvComposerObject::dataDefinedEvaluate( DataDefinedProperty property, QVariant &expressionValue, const OrvExpressionContext &context ) const
{
  OrvDataDefined *dd = mDataDefinedProperties.value( property );
  if ( !dd || !dd->isActive() )
    return false;

  std::unique_ptr<OrvExpressionContext> own;
  const OrvExpressionContext *ctx = &context;
  // own keeps the replacement alive until the method returns, as ctx is only a plain pointer.
  if ( context.scopeCount() == 0 )
  {
    own.reset( createExpressionContext() );
    ctx = own.get();
  }

  if ( dd->useExpression() )
  {
    // Preparation is done once and reused by later calls; a failed one is tried again next time.
    if ( !dd->expressionIsPrepared() && !dd->prepareExpression( *ctx ) )
      return false;
    OrvExpression *expression = dd->expression();
    if ( !expression )
      return false;
    // Held in a local first, because the error is known only after evaluating.
    const QVariant value = expression->evaluate( ctx );
    if ( expression->hasEvalError() )
      return false;
    expressionValue = value;
    return true;
  }

  const OrvFeature *feature = ctx->currentFeature();
  if ( !feature || dd->field().isEmpty() )
    return false;
  const QVariant value = feature->attribute( dd->field() );
  // An invalid attribute counts as a failure, while a null of a valid type is passed on as a
  // value.
  if ( !value.isValid() )
    return false;
  expressionValue = value;
  return true;
}
