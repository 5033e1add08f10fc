/*
 * Holds the font and margins of a legend style and turns style values into text. styleName() gives
 * the fixed names that styleFromName() reads back, while styleLabel() gives translated text for
 * display. writeXML() adds a "style" child to the element it gets, but readXML() expects that
 * "style" element itself. The name attribute is not read back here, so the caller has to match it
 * to a style.
 */
#include "layertree/orvcomposerlegendstyle.h"

#include <QObject>

OrvComposerLegendStyle::OrvComposerLegendStyle()
{
  mMarginMap[Top] = 0;
  mMarginMap[Bottom] = 0;
  mMarginMap[Left] = 0;
  mMarginMap[Right] = 0;
}

void OrvComposerLegendStyle::setMargin( double margin )
{
  mMarginMap[Top] = margin;
  mMarginMap[Bottom] = margin;
  mMarginMap[Left] = margin;
  mMarginMap[Right] = margin;
}

QString OrvComposerLegendStyle::styleName( Style s )
{
  switch ( s )
  {
    case Undefined:
      return QString();
    case Hidden:
      return QStringLiteral( "hidden" );
    case Title:
      return QStringLiteral( "title" );
    case Group:
      return QStringLiteral( "group" );
    case Subgroup:
      return QStringLiteral( "subgroup" );
    case Symbol:
      return QStringLiteral( "symbol" );
    case SymbolLabel:
      return QStringLiteral( "symbolLabel" );
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new enumerator is not handled.
  return QString();
}

OrvComposerLegendStyle::Style OrvComposerLegendStyle::styleFromName( const QString &styleName )
{
  // Searching through styleName() keeps the names in one place, but a new style must also be added
  // to this list. The match is case-sensitive: "title" gives Title and "TITLE" gives Undefined.
  for ( Style s : { Hidden, Title, Group, Subgroup, Symbol, SymbolLabel } )
  {
    // Qualified because the parameter hides the function of the same name.
    if ( styleName == OrvComposerLegendStyle::styleName( s ) )
      return s;
  }
  return Undefined;
}

QString OrvComposerLegendStyle::styleLabel( Style s )
{
  switch ( s )
  {
    case Undefined:
      return QObject::tr( "Undefined" );
    case Hidden:
      return QObject::tr( "Hidden" );
    case Title:
      return QObject::tr( "Title" );
    case Group:
      return QObject::tr( "Group" );
    case Subgroup:
      return QObject::tr( "Subgroup" );
    case Symbol:
      return QObject::tr( "Symbol" );
    case SymbolLabel:
      return QObject::tr( "Symbol label" );
  }
  return QString();
}

void OrvComposerLegendStyle::writeXML( const QString &name, QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return;
  QDomElement styleElem = doc.createElement( QStringLiteral( "style" ) );
  styleElem.setAttribute( QStringLiteral( "name" ), name );
  styleElem.setAttribute( QStringLiteral( "font" ), mFont.toString() );
  styleElem.setAttribute( QStringLiteral( "marginTop" ), QString::number( margin( Top ) ) );
  styleElem.setAttribute( QStringLiteral( "marginBottom" ), QString::number( margin( Bottom ) ) );
  styleElem.setAttribute( QStringLiteral( "marginLeft" ), QString::number( margin( Left ) ) );
  styleElem.setAttribute( QStringLiteral( "marginRight" ), QString::number( margin( Right ) ) );
  elem.appendChild( styleElem );
}

void OrvComposerLegendStyle::readXML( const QDomElement &elem, const QDomDocument &doc )
{
  Q_UNUSED( doc )
  if ( elem.isNull() )
    return;
  // A missing font attribute leaves the current font as it is.
  if ( elem.hasAttribute( QStringLiteral( "font" ) ) )
    mFont.fromString( elem.attribute( QStringLiteral( "font" ) ) );
  const QList<QPair<Side, QString>> sides = { { Top, QStringLiteral( "marginTop" ) }, { Bottom, QStringLiteral( "marginBottom" ) },
    { Left, QStringLiteral( "marginLeft" ) }, { Right, QStringLiteral( "marginRight" ) } };
  for ( const auto &side : sides )
  {
    bool ok = false;
    const double value = elem.attribute( side.second ).toDouble( &ok );
    if ( ok )
      mMarginMap[side.first] = value;
  }
}
