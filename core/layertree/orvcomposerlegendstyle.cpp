#include "layertree/orvcomposerlegendstyle.h"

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
  return QString();
}

OrvComposerLegendStyle::Style OrvComposerLegendStyle::styleFromName( const QString &styleName )
{
  for ( Style s : { Hidden, Title, Group, Subgroup, Symbol, SymbolLabel } )
  {
    if ( styleName == OrvComposerLegendStyle::styleName( s ) )
      return s;
  }
  return Undefined;
}
