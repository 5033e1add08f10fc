#ifndef ORVRASTERTRANSPARENCY_H
#define ORVRASTERTRANSPARENCY_H

#include <QList>

#include "runtime/orvo_core_export.h"

class QDomDocument;
class QDomElement;

/**
 * Transparency rules of a raster renderer: cell values in a range, or
 * red, green and blue triples, that are drawn partly or wholly
 * transparent. Each rule gives a transparency in percent.
 */
class ORVO_CORE_EXPORT OrvRasterTransparency
{
  public:
    struct TransparentThreeValuePixel
    {
      double red = 0;
      double green = 0;
      double blue = 0;
      double percentTransparent = 0;
    };

    struct TransparentSingleValuePixel
    {
      double min = 0;
      double max = 0;
      double percentTransparent = 0;
    };

    OrvRasterTransparency() = default;

    QList<TransparentSingleValuePixel> transparentSingleValuePixelList() const { return mTransparentSingleValuePixelList; }
    QList<TransparentThreeValuePixel> transparentThreeValuePixelList() const { return mTransparentThreeValuePixelList; }
    void setTransparentSingleValuePixelList( const QList<TransparentSingleValuePixel> &list ) { mTransparentSingleValuePixelList = list; }
    void setTransparentThreeValuePixelList( const QList<TransparentThreeValuePixel> &list ) { mTransparentThreeValuePixelList = list; }

    //! Replaces the single-value rules by one making value wholly transparent.
    void initializeTransparentPixelList( double value );
    //! Replaces the three-value rules by one making the triple wholly transparent.
    void initializeTransparentPixelList( double red, double green, double blue );

    /**
     * The alpha (0 to 255) of a cell value: globalTransparency reduced by
     * the last single-value rule whose range holds the value (within a
     * relative 1e-9 at the bounds); globalTransparency when none does.
     */
    int alphaValue( double value, int globalTransparency = 255 ) const;
    //! As above for a triple, by the last three-value rule that matches it.
    int alphaValue( double red, double green, double blue, int globalTransparency = 255 ) const;

    //! Whether there is no rule.
    bool isEmpty() const;

    //! Writes a "rasterTransparency" element with the rules under parent.
    void writeXML( QDomDocument &doc, QDomElement &parent ) const;
    //! Reads the rules from a "rasterTransparency" element or its parent; malformed entries are skipped.
    void readXML( const QDomElement &elem );

  private:
    QList<TransparentThreeValuePixel> mTransparentThreeValuePixelList;
    QList<TransparentSingleValuePixel> mTransparentSingleValuePixelList;
};

#endif
