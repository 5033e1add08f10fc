#ifndef ORVFONTUTILS_H
#define ORVFONTUTILS_H

#include <QFont>
#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class QDomDocument;
class QDomElement;

/**
 * Font utilities: whether a family or font is on the system, named styles
 * (bold, italic, "Bold Italic" ...) and their untranslated names, a font as
 * CSS and as XML, and the standard test fonts.
 *
 * The fonts of the system are those of Qt's font database (fontconfig), which
 * a GUI application must exist to read: without one nothing is on the system.
 * The standard test family is one of the system's (DejaVu Sans where it is
 * installed, else the family fontconfig gives for sans-serif); its styles
 * "Roman", "Bold", "Oblique" and "Bold Oblique" are found by weight and slant
 * whatever the family calls them.
 */
class ORVO_CORE_EXPORT OrvFontUtils
{
  public:
    static bool fontMatchOnSystem( const QFont &f );
    static bool fontFamilyOnSystem( const QString &family );
    static bool fontFamilyHasStyle( const QString &family, const QString &style );
    /**
     * Whether \a family is on the system, case aside, or the same family from
     * another foundry ("Family [Foundry]"). \a chosen gets the system's name
     * of the family found; \a match is true only for the very family.
     */
    static bool fontFamilyMatchOnSystem( const QString &family, QString *chosen = nullptr, bool *match = nullptr );
    /**
     * Gives \a f the weight and slant of the named style of its family. With
     * \a fallback, a style the family lacks is read as bold and/or italic by
     * its words. False when the font was left unchanged.
     */
    static bool updateFontViaStyle( QFont &f, const QString &fontstyle, bool fallback = false );
    static QString standardTestFontFamily();
    static bool loadStandardTestFonts( const QStringList &loadstyles );
    static QFont getStandardTestFont( const QString &style = "Roman", int pointsize = 12 );
    static QDomElement toXmlElement( const QFont &font, QDomDocument &document, const QString &elementName );
    static bool setFromXmlElement( QFont &font, const QDomElement &element );
    static bool setFromXmlChildNode( QFont &font, const QDomElement &element, const QString &childNode );
    static QString translateNamedStyle( const QString &namedStyle );
    static QString untranslateNamedStyle( const QString &namedStyle );
    static QString asCSS( const QFont &font, double pointToPixelMultiplier = 1.0 );
};

#endif
