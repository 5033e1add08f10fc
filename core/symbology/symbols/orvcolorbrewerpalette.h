#ifndef ORVCOLORBREWERPALETTE_H
#define ORVCOLORBREWERPALETTE_H

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QStringList>

#include "runtime/orvo_core_export.h"

/**
 * The ColorBrewer colour schemes, kept as one palette text: lines of
 * "scheme-count-colour colour ...". The text is read from
 * share/orvo/resources/colorbrewer-schemes.txt on first use and may be
 * replaced; it is copied in and out under a lock, so readers on other
 * threads always see a whole text.
 */
class ORVO_CORE_EXPORT OrvColorBrewerPalette
{
  public:
    //! A copy of the palette text; a null byte array when there is none.
    static QByteArray brewerString();
    //! Replaces the palette text by a copy of text (a null array: no text).
    static void setBrewerString( const QByteArray &text );

    //! Scheme names, each once, in the order of their first line.
    static QStringList listSchemes();
    //! Colour counts of the lines of a scheme, in line order (0 for a count that does not read).
    static QList<int> listSchemeVariants( const QString &schemeName );
    //! Colours of the lines of a scheme with the given count, each as read by the non-strict colour parser.
    static QList<QColor> listSchemeColors( const QString &schemeName, int colors );
};

#endif
