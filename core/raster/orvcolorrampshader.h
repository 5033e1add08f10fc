#ifndef ORVCOLORRAMPSHADER_H
#define ORVCOLORRAMPSHADER_H

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "raster/orvrastershaderfunction.h"

class QDomDocument;
class QDomElement;

/**
 * Colours values from a table of items, each a value with a colour and a
 * label. Items are kept in the order given and looked up by value:
 *
 * - INTERPOLATED: between two neighbouring item values, red, green, blue
 *   and alpha are interpolated linearly; below the lowest value the first
 *   colour, above the highest the last.
 * - DISCRETE: a value takes the colour of the first item whose value is at
 *   least the value (each item closes a class from above); above the
 *   highest value the last colour.
 * - EXACT: only values equal to an item value (within a relative 1e-9)
 *   are coloured.
 *
 * With clip on, values outside the item values get no colour in the
 * interpolated mode, and values above the highest item value none in the
 * discrete mode (whose first class reaches down without end).
 */
class ORVO_CORE_EXPORT OrvColorRampShader : public OrvRasterShaderFunction
{
  public:
    enum ColorRamp_TYPE
    {
      INTERPOLATED,
      DISCRETE,
      EXACT
    };

    struct ColorRampItem
    {
      ColorRampItem() = default;
      ColorRampItem( double val, const QColor &col, const QString &lbl = QString() )
        : label( lbl ), value( val ), color( col ) {}

      QString label;
      double value = 0;
      QColor color;

      bool operator<( const ColorRampItem &other ) const { return value < other.value; }
    };

    explicit OrvColorRampShader( double minimumValue = 0.0, double maximumValue = 255.0 );

    QList<ColorRampItem> colorRampItemList() const { return mColorRampItemList.toList(); }
    void setColorRampItemList( const QList<ColorRampItem> &items );

    ColorRamp_TYPE colorRampType() const { return mColorRampType; }
    //! "INTERPOLATED", "DISCRETE" or "EXACT".
    QString colorRampTypeAsQString() const;
    void setColorRampType( ColorRamp_TYPE type );
    //! Sets the type by its name (case-insensitive); an unknown name gives INTERPOLATED.
    void setColorRampType( const QString &type );

    bool clip() const { return mClip; }
    void setClip( bool clip ) { mClip = clip; }

    bool shade( double value, int *red, int *green, int *blue, int *alpha ) override;
    //! Passes the quadruple through, as the base class does.
    bool shade( double red, double green, double blue, double alpha,
                int *returnRed, int *returnGreen, int *returnBlue, int *returnAlpha ) override;

    //! One entry per item, in item order: the label, or the value when it has none.
    void legendSymbologyItems( OrvRasterLegendItemList &items ) const override;

    //! Writes a "colorrampshader" element with the type, clip flag and items under parent.
    void writeXML( QDomDocument &doc, QDomElement &parent ) const;
    //! Restores a shader written by writeXML(); elem is the "colorrampshader" element.
    void readXML( const QDomElement &elem );

  private:
    //! Index into mColorRampItemList of the item that colours value, or -1.
    int itemFor( double value ) const;
    void sortItems();

    QVector<ColorRampItem> mColorRampItemList;
    ColorRamp_TYPE mColorRampType = INTERPOLATED;
    //! Item indexes in ascending order of value (the table may be given in any order).
    QList<int> mSortedIndex;
    //! The lowest and highest item values (NaN without items).
    double mLowestValue;
    double mHighestValue;
    //! Whether the items were given in ascending order already.
    bool mItemsSorted = true;
    bool mClip = false;
};

#endif
