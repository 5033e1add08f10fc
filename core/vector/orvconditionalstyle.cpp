/*
 * Tests values against rule expressions, merges the styles that match into one look, and stores
 * styles as XML. matchingConditionalStyles() keeps the order of its list and compressStyles()
 * prefers earlier styles, so the order of a list is its priority. The setters mark a style valid;
 * a default-constructed one is not, which is how matchingConditionalStyle() reports that nothing
 * matched. The layer's styles, one list for rows and one for each field, are written and read
 * through the XML methods of the single style.
 */
#include "vector/orvconditionalstyle.h"

#include <QDomElement>
#include <QPainter>

#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"

OrvConditionalStyle::OrvConditionalStyle()
{
}

OrvConditionalStyle::OrvConditionalStyle( const QString &rule )
{
  setRule( rule );
}

bool OrvConditionalStyle::matches( const QVariant &value, OrvExpressionContext &context ) const
{
  if ( mRule.trimmed().isEmpty() )
    return false;
  OrvExpression exp( mRule );
  if ( exp.hasParserError() )
    return false;
  // Works on a copy, so that the scope holding @value does not stay in the caller's context.
  OrvExpressionContext ruleContext( context );
  OrvExpressionContextScope *scope = new OrvExpressionContextScope();
  scope->setVariable( QStringLiteral( "value" ), value );
  ruleContext << scope;
  const QVariant result = exp.evaluate( &ruleContext );
  if ( exp.hasEvalError() || result.isNull() )
    return false;
  // Text matches unless it is empty or "0"; the text "false" thus matches, which
  // QVariant::toBool() would deny. Other types go to toBool() below, where the number 0 is no
  // match.
  if ( result.type() == QVariant::String )
    return !result.toString().isEmpty() && result.toString() != QLatin1String( "0" );
  return result.toBool();
}

QPixmap OrvConditionalStyle::renderPreview() const
{
  QImage image( 64, 32, QImage::Format_ARGB32_Premultiplied );
  image.fill( validBackgroundColor() ? mBackColor : QColor( Qt::transparent ) );
  QPainter painter( &image );
  painter.setFont( mFont );
  painter.setPen( validTextColor() ? mTextColor : QColor( Qt::black ) );
  // A 16 pixel icon is drawn 8 pixels from the top, (32 - 16) / 2, and the text starts at 18, 2
  // pixels to its right; without an icon the text starts at 0.
  const QImage icon = iconImage();
  if ( !icon.isNull() )
    painter.drawImage( 0, ( 32 - icon.height() ) / 2, icon );
  painter.drawText( QRect( icon.isNull() ? 0 : icon.width() + 2, 0, 64, 32 ), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral( "abc123" ) );
  painter.end();
  return QPixmap::fromImage( image );
}

QString OrvConditionalStyle::displayText() const
{
  // Both texts are filled in by one arg() call, so a %2 inside the name stays as it is, where
  // chained calls would replace it.
  return mName.isEmpty() ? mRule : QStringLiteral( "%1 \n%2" ).arg( mName, mRule );
}

bool OrvConditionalStyle::validBackgroundColor() const
{
  // A fully transparent colour counts as none, so compressStyles() goes on to the next style for
  // it.
  return mBackColor.isValid() && mBackColor.alpha() != 0;
}

bool OrvConditionalStyle::validTextColor() const
{
  return mTextColor.isValid() && mTextColor.alpha() != 0;
}

QList<OrvConditionalStyle> OrvConditionalStyle::matchingConditionalStyles( const QList<OrvConditionalStyle> &styles, const QVariant &value, OrvExpressionContext &context )
{
  QList<OrvConditionalStyle> matching;
  for ( const OrvConditionalStyle &style : styles )
  {
    if ( style.matches( value, context ) )
      matching.append( style );
  }
  return matching;
}

OrvConditionalStyle OrvConditionalStyle::matchingConditionalStyle( const QList<OrvConditionalStyle> &styles, const QVariant &value, OrvExpressionContext &context )
{
  for ( const OrvConditionalStyle &style : styles )
  {
    if ( style.matches( value, context ) )
      return style;
  }
  return OrvConditionalStyle();
}

// Each part is taken from the first style that offers it. If the first style has red text and no
// background, and the second blue text on yellow, the result is red text on yellow in the first
// one's font. Rule and name stay empty, so the result itself matches no value.
OrvConditionalStyle OrvConditionalStyle::compressStyles( const QList<OrvConditionalStyle> &styles )
{
  OrvConditionalStyle style;
  bool haveBack = false;
  bool haveText = false;
  bool haveFont = false;
  bool haveSymbol = false;
  for ( const OrvConditionalStyle &s : styles )
  {
    // There is no mark for a font that was set, so the first valid style gives its font even when
    // that is the default one.
    if ( !haveFont && s.isValid() )
    {
      style.setFont( s.font() );
      haveFont = true;
    }
    if ( !haveBack && s.validBackgroundColor() )
    {
      style.setBackgroundColor( s.backgroundColor() );
      haveBack = true;
    }
    if ( !haveText && s.validTextColor() )
    {
      style.setTextColor( s.textColor() );
      haveText = true;
    }
    if ( !haveSymbol && s.symbol() )
    {
      style.setSymbol( s.symbol() );
      haveSymbol = true;
    }
  }
  return style;
}

bool OrvConditionalStyle::writeXml( QDomNode &node, QDomDocument &doc ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "style" ) );
  e.setAttribute( QStringLiteral( "rule" ), mRule );
  e.setAttribute( QStringLiteral( "name" ), mName );
  // HexArgb keeps the alpha, which plain name() leaves out: half-transparent red is written as
  // #80ff0000. An invalid colour is written empty, as its name would read back as black.
  e.setAttribute( QStringLiteral( "background_color" ), mBackColor.isValid() ? mBackColor.name( QColor::HexArgb ) : QString() );
  e.setAttribute( QStringLiteral( "text_color" ), mTextColor.isValid() ? mTextColor.name( QColor::HexArgb ) : QString() );
  QDomElement font = doc.createElement( QStringLiteral( "font" ) );
  font.setAttribute( QStringLiteral( "description" ), mFont.toString() );
  e.appendChild( font );
  writeSymbolXml( e, doc );
  node.appendChild( e );
  return true;
}

bool OrvConditionalStyle::readXml( const QDomNode &node )
{
  const QDomElement e = node.toElement();
  if ( e.isNull() || e.tagName() != QLatin1String( "style" ) )
    return false;
  setRule( e.attribute( QStringLiteral( "rule" ) ) );
  setName( e.attribute( QStringLiteral( "name" ) ) );
  const QString back = e.attribute( QStringLiteral( "background_color" ) );
  mBackColor = back.isEmpty() ? QColor() : QColor( back );
  const QString text = e.attribute( QStringLiteral( "text_color" ) );
  mTextColor = text.isEmpty() ? QColor() : QColor( text );
  const QDomElement font = e.firstChildElement( QStringLiteral( "font" ) );
  if ( !font.isNull() )
  {
    // Parsed into a separate font, so that a missing or unreadable description keeps the current
    // one.
    QFont f;
    if ( f.fromString( font.attribute( QStringLiteral( "description" ) ) ) )
      mFont = f;
  }
  readSymbolXml( e );
  return true;
}

// Layer styles

void OrvConditionalLayerStyles::setFieldStyles( const QString &fieldName, const QList<OrvConditionalStyle> &styles )
{
  mFieldStyles.insert( fieldName, styles );
}

QList<OrvConditionalStyle> OrvConditionalLayerStyles::fieldStyles( const QString &fieldName )
{
  // value() gives an empty list for an unknown field and adds no entry for it.
  return mFieldStyles.value( fieldName );
}

bool OrvConditionalLayerStyles::readXml( const QDomNode &node )
{
  const QDomElement condNode = node.firstChildElement( QStringLiteral( "conditionalstyles" ) );
  if ( condNode.isNull() )
    return false;
  // Cleared only once the element is found: without it the styles in use stay, with it nothing old
  // is mixed with what is read.
  mRowStyles.clear();
  mFieldStyles.clear();
  const QDomElement rows = condNode.firstChildElement( QStringLiteral( "rowstyles" ) );
  for ( QDomElement s = rows.firstChildElement( QStringLiteral( "style" ) ); !s.isNull(); s = s.nextSiblingElement( QStringLiteral( "style" ) ) )
  {
    OrvConditionalStyle style;
    if ( style.readXml( s ) )
      mRowStyles.append( style );
  }
  const QDomElement fields = condNode.firstChildElement( QStringLiteral( "fieldstyles" ) );
  for ( QDomElement f = fields.firstChildElement( QStringLiteral( "fieldstyle" ) ); !f.isNull(); f = f.nextSiblingElement( QStringLiteral( "fieldstyle" ) ) )
  {
    QList<OrvConditionalStyle> styles;
    for ( QDomElement s = f.firstChildElement( QStringLiteral( "style" ) ); !s.isNull(); s = s.nextSiblingElement( QStringLiteral( "style" ) ) )
    {
      OrvConditionalStyle style;
      if ( style.readXml( s ) )
        styles.append( style );
    }
    // A later element with the same field name replaces the earlier list.
    mFieldStyles.insert( f.attribute( QStringLiteral( "fieldname" ) ), styles );
  }
  return true;
}

bool OrvConditionalLayerStyles::writeXml( QDomNode &node, QDomDocument &doc ) const
{
  QDomElement stylesElem = doc.createElement( QStringLiteral( "conditionalstyles" ) );
  QDomElement rows = doc.createElement( QStringLiteral( "rowstyles" ) );
  for ( const OrvConditionalStyle &style : mRowStyles )
    style.writeXml( rows, doc );
  stylesElem.appendChild( rows );
  QDomElement fields = doc.createElement( QStringLiteral( "fieldstyles" ) );
  // A QHash has no fixed key order; sorted names make equal styles give the same XML each time.
  QStringList names = mFieldStyles.keys();
  names.sort();
  for ( const QString &name : names )
  {
    QDomElement f = doc.createElement( QStringLiteral( "fieldstyle" ) );
    f.setAttribute( QStringLiteral( "fieldname" ), name );
    for ( const OrvConditionalStyle &style : mFieldStyles.value( name ) )
      style.writeXml( f, doc );
    fields.appendChild( f );
  }
  stylesElem.appendChild( fields );
  node.appendChild( stylesElem );
  return true;
}
