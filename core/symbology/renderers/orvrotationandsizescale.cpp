/*
 * Keeps two optional expressions, one for a marker's angle and one for its size factor, where a
 * null pointer means that the setting is off. The setters store an expression only if it parses,
 * so the other methods test for null and not for parser errors. apply() evaluates both for a
 * feature and writes the results into a temporary marker, always starting from the values of the
 * source marker. The remaining methods pass the expressions on to attribute lists, SLD properties
 * and renderer XML.
 */
#include "symbology/renderers/orvrotationandsizescale.h"

#include <algorithm>
#include <cmath>

#include <QDomDocument>
#include <QDomElement>

#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

namespace
{
  // Returns null both for empty text and for text with a parser error. A setter given such text
  // therefore drops the expression it held before.
  std::unique_ptr<OrvExpression> parsed( const QString &fieldOrExpression )
  {
    std::unique_ptr<OrvExpression> e( fieldOrExpression.isEmpty() ? nullptr : OrvSymbolLayerV2Utils::fieldOrExpressionToExpression( fieldOrExpression ) );
    if ( e && e->hasParserError() )
      e.reset();
    return e;
  }

  std::unique_ptr<OrvExpression> copied( const std::unique_ptr<OrvExpression> &e )
  {
    return std::unique_ptr<OrvExpression>( e ? new OrvExpression( *e ) : nullptr );
  }

  // Null gives an empty string, which is also the text that switches a setting off, so the result
  // can be handed back to a setter.
  QString fieldText( const std::unique_ptr<OrvExpression> &e )
  {
    return e ? OrvSymbolLayerV2Utils::fieldOrExpressionFromExpression( e.get() ) : QString();
  }
}

// Defined here and not in the header, as is the destructor: the header only declares
// OrvExpression, and unique_ptr needs the complete type to delete it.
OrvRotationAndSizeScale::OrvRotationAndSizeScale() = default;

OrvRotationAndSizeScale::OrvRotationAndSizeScale( const OrvRotationAndSizeScale &other )
  : mRotation( copied( other.mRotation ) )
  , mSizeScale( copied( other.mSizeScale ) )
{
}

OrvRotationAndSizeScale &OrvRotationAndSizeScale::operator=( const OrvRotationAndSizeScale &other )
{
  if ( this != &other )
  {
    mRotation = copied( other.mRotation );
    mSizeScale = copied( other.mSizeScale );
  }
  return *this;
}

OrvRotationAndSizeScale::~OrvRotationAndSizeScale() = default;

void OrvRotationAndSizeScale::setRotationField( const QString &fieldOrExpression )
{
  mRotation = parsed( fieldOrExpression );
}

QString OrvRotationAndSizeScale::rotationField() const
{
  return fieldText( mRotation );
}

void OrvRotationAndSizeScale::setSizeScaleField( const QString &fieldOrExpression )
{
  mSizeScale = parsed( fieldOrExpression );
}

QString OrvRotationAndSizeScale::sizeScaleField() const
{
  return fieldText( mSizeScale );
}

int OrvRotationAndSizeScale::renderHints() const
{
  return ( mRotation ? OrvSymbolV2::DataDefinedRotation : 0 ) | ( mSizeScale ? OrvSymbolV2::DataDefinedSizeScale : 0 );
}

void OrvRotationAndSizeScale::prepare( const OrvFields &fields )
{
  if ( mRotation )
    mRotation->prepare( fields );
  if ( mSizeScale )
    mSizeScale->prepare( fields );
}

void OrvRotationAndSizeScale::addUsedAttributes( QSet<QString> &attributes ) const
{
  for ( const OrvExpression *e : { mRotation.get(), mSizeScale.get() } )
  {
    if ( e )
    {
      for ( const QString &c : e->referencedColumns() )
        attributes.insert( c );
    }
  }
}

void OrvRotationAndSizeScale::apply( OrvSymbolV2 *temp, const OrvSymbolV2 *original, OrvSymbolV2::ScaleMethod method, const OrvFeature &feature ) const
{
  // Both types are checked before the casts below, which are valid only for marker symbols.
  if ( !temp || !original || temp->type() != OrvSymbolV2::Marker || original->type() != OrvSymbolV2::Marker )
    return;
  OrvMarkerSymbolV2 *marker = static_cast<OrvMarkerSymbolV2 *>( temp );
  const OrvMarkerSymbolV2 *source = static_cast<const OrvMarkerSymbolV2 *>( original );
  const OrvFields fields = feature.fields() ? *feature.fields() : OrvFields();
  if ( mRotation )
  {
    const QVariant v = mRotation->evaluate( &feature, fields );
    // A null result falls back to the source's angle. Without this the copy would keep the angle
    // it already had, such as that of a feature drawn before.
    marker->setAngle( v.isValid() && !v.isNull() ? v.toDouble() : source->angle() );
  }
  if ( mSizeScale )
  {
    const QVariant v = mSizeScale->evaluate( &feature, fields );
    double factor = v.isValid() && !v.isNull() ? v.toDouble() : 1.0;
    // For ScaleArea the factor applies to the area: factor 4 on size 3 gives size 6, twice as wide
    // and four times the area. Negative factors become 0 first, as their square root would be NaN.
    if ( method == OrvSymbolV2::ScaleArea )
      factor = std::sqrt( std::max( 0.0, factor ) );
    // Computed from the source's size and not from the copy's, so repeated calls on one copy do
    // not multiply up.
    marker->setSize( source->size() * factor );
  }
}

void OrvRotationAndSizeScale::addSldProperties( OrvStringMap &props ) const
{
  if ( mRotation )
    props[QStringLiteral( "angle" )] = mRotation->expression();
  if ( mSizeScale )
    props[QStringLiteral( "scale" )] = mSizeScale->expression();
}

void OrvRotationAndSizeScale::writeXml( QDomDocument &doc, QDomElement &rendererElem, OrvSymbolV2::ScaleMethod method ) const
{
  // Both elements are written even when the settings are off, just without "field". The scale
  // method is thus saved without a size scale too.
  QDomElement rotationElem = doc.createElement( QStringLiteral( "rotation" ) );
  if ( mRotation )
    rotationElem.setAttribute( QStringLiteral( "field" ), fieldText( mRotation ) );
  rendererElem.appendChild( rotationElem );
  QDomElement sizeScaleElem = doc.createElement( QStringLiteral( "sizescale" ) );
  if ( mSizeScale )
    sizeScaleElem.setAttribute( QStringLiteral( "field" ), fieldText( mSizeScale ) );
  sizeScaleElem.setAttribute( QStringLiteral( "scalemethod" ), OrvSymbolLayerV2Utils::encodeScaleMethod( method ) );
  rendererElem.appendChild( sizeScaleElem );
}

bool OrvRotationAndSizeScale::rotationFromXml( const QDomElement &rendererElem, QString &field )
{
  // A missing "rotation" element needs no test of its own: Qt returns a null element, whose
  // attribute is an empty string.
  field = rendererElem.firstChildElement( QStringLiteral( "rotation" ) ).attribute( QStringLiteral( "field" ) );
  return !field.isEmpty();
}

bool OrvRotationAndSizeScale::sizeScaleFromXml( const QDomElement &rendererElem, QString &field, OrvSymbolV2::ScaleMethod &method )
{
  const QDomElement sizeScaleElem = rendererElem.firstChildElement( QStringLiteral( "sizescale" ) );
  if ( sizeScaleElem.isNull() )
    return false;
  // The field may be empty while the result is still true, so that the caller restores the scale
  // method on its own.
  field = sizeScaleElem.attribute( QStringLiteral( "field" ) );
  method = OrvSymbolLayerV2Utils::decodeScaleMethod( sizeScaleElem.attribute( QStringLiteral( "scalemethod" ) ) );
  return true;
}
