#ifndef ORVCOMPOSERLEGENDSTYLE_H
#define ORVCOMPOSERLEGENDSTYLE_H

#include <QDomDocument>
#include <QDomElement>
#include <QFont>
#include <QMap>

#include "runtime/orvo_core_export.h"

/**
 * The text style of one kind of legend entry (title, group, subgroup,
 * symbol, symbol label): a font and a margin in millimetres on each side.
 */
class ORVO_CORE_EXPORT OrvComposerLegendStyle
{
  public:
    enum Style
    {
      Undefined,
      Hidden,
      Title,
      Group,
      Subgroup,
      Symbol,
      SymbolLabel
    };

    enum Side
    {
      Top,
      Bottom,
      Left,
      Right
    };

    OrvComposerLegendStyle();

    QFont font() const { return mFont; }
    QFont &rfont() { return mFont; }
    void setFont( const QFont &font ) { mFont = font; }

    //! The margin on \a side in millimetres (0 when none was set).
    double margin( Side side ) const { return mMarginMap.value( side ); }
    void setMargin( Side side, double margin ) { mMarginMap[side] = margin; }
    //! Sets the same margin on every side.
    void setMargin( double margin );

    //! The margins by side; what a copy of the style takes with its font.
    QMap<Side, double> marginMap() const { return mMarginMap; }
    void setMarginMap( const QMap<Side, double> &margins ) { mMarginMap = margins; }

    //! Appends a "style" element named \a name with the font and margins to \a elem.
    void writeXML( const QString &name, QDomElement &elem, QDomDocument &doc ) const;
    //! Reads the font and margins of a "style" element that writeXML() wrote.
    void readXML( const QDomElement &elem, const QDomDocument &doc );

    //! The style's name as written to files ("title", "group", ...).
    static QString styleName( Style s );
    //! The style's name as shown to users ("Title", "Group", ...).
    static QString styleLabel( Style s );
    //! The style named \a styleName, Undefined for an unknown name.
    static Style styleFromName( const QString &styleName );

  private:
    QFont mFont;
    QMap<Side, double> mMarginMap;
};

#endif
