#ifndef ORVLEGENDSETTINGS_H
#define ORVLEGENDSETTINGS_H

#include <QColor>
#include <QFont>
#include <QMap>
#include <QSizeF>
#include <QStringList>

#include "runtime/orvo_core_export.h"
#include "layertree/orvcomposerlegendstyle.h"

class QPainter;
class QRectF;

/**
 * Everything that lays out and draws a legend: title, wrapping, colours,
 * spacing and sizes in millimetres, columns, raster borders, a text style
 * per kind of entry, and the scale of the map the legend belongs to.
 *
 * The text functions measure and draw in millimetres: a painter given to
 * drawText() draws one unit per millimetre.
 */
class ORVO_CORE_EXPORT OrvLegendSettings
{
  public:
    OrvLegendSettings();
    //! A copy with a style map of its own, so a style that rstyle() handed out stays with its settings.
    OrvLegendSettings( const OrvLegendSettings &other );
    OrvLegendSettings &operator=( const OrvLegendSettings &other );

    void setTitle( const QString &t ) { mTitle = t; }
    QString title() const { return mTitle; }

    Qt::AlignmentFlag titleAlignment() const { return mTitleAlignment; }
    void setTitleAlignment( Qt::AlignmentFlag alignment ) { mTitleAlignment = alignment; }

    //! The style of \a s (a default style when none is stored).
    OrvComposerLegendStyle style( OrvComposerLegendStyle::Style s ) const { return mStyleMap.value( s ); }
    //! The stored style of \a s, added first when there is none.
    OrvComposerLegendStyle &rstyle( OrvComposerLegendStyle::Style s ) { return mStyleMap[s]; }
    void setStyle( OrvComposerLegendStyle::Style s, const OrvComposerLegendStyle &style );

    double boxSpace() const { return mBoxSpace; }
    void setBoxSpace( double s ) { mBoxSpace = s; }

    void setWrapChar( const QString &t ) { mWrapChar = t; }
    QString wrapChar() const { return mWrapChar; }

    double columnSpace() const { return mColumnSpace; }
    void setColumnSpace( double s ) { mColumnSpace = s; }

    int columnCount() const { return mColumnCount; }
    void setColumnCount( int c ) { mColumnCount = c; }

    bool splitLayer() const { return mSplitLayer; }
    void setSplitLayer( bool s ) { mSplitLayer = s; }

    bool equalColumnWidth() const { return mEqualColumnWidth; }
    void setEqualColumnWidth( bool s ) { mEqualColumnWidth = s; }

    QColor fontColor() const { return mFontColor; }
    void setFontColor( const QColor &c ) { mFontColor = c; }

    QSizeF symbolSize() const { return mSymbolSize; }
    void setSymbolSize( QSizeF s ) { mSymbolSize = s; }

    bool drawRasterBorder() const { return mRasterSymbolBorder; }
    void setDrawRasterBorder( bool enabled ) { mRasterSymbolBorder = enabled; }

    QColor rasterBorderColor() const { return mRasterBorderColor; }
    void setRasterBorderColor( const QColor &color ) { mRasterBorderColor = color; }

    double rasterBorderWidth() const { return mRasterBorderWidth; }
    void setRasterBorderWidth( double width ) { mRasterBorderWidth = width; }

    QSizeF wmsLegendSize() const { return mWmsLegendSize; }
    void setWmsLegendSize( QSizeF s ) { mWmsLegendSize = s; }

    double lineSpacing() const { return mLineSpacing; }
    void setLineSpacing( double s ) { mLineSpacing = s; }

    double mmPerMapUnit() const { return mMmPerMapUnit; }
    void setMmPerMapUnit( double mmPerMapUnit ) { mMmPerMapUnit = mmPerMapUnit; }

    bool useAdvancedEffects() const { return mUseAdvancedEffects; }
    void setUseAdvancedEffects( bool use ) { mUseAdvancedEffects = use; }

    double mapScale() const { return mMapScale; }
    void setMapScale( double scale ) { mMapScale = scale; }

    int dpi() const { return mDpi; }
    void setDpi( int dpi ) { mDpi = dpi; }

    //! \a stringToSplit cut at every occurrence of the wrap text (whole when it is empty).
    QStringList splitStringForWrapping( const QString &stringToSplit ) const;

    //! Draws \a text with its baseline starting at (\a x, \a y).
    void drawText( QPainter *p, double x, double y, const QString &text, const QFont &font ) const;
    //! Draws \a text inside \a rect with the alignments and Qt::TextFlag \a flags.
    void drawText( QPainter *p, const QRectF &rect, const QString &text, const QFont &font,
                   Qt::AlignmentFlag halignment = Qt::AlignLeft, Qt::AlignmentFlag valignment = Qt::AlignTop,
                   int flags = Qt::TextWordWrap ) const;

    //! \a font with a pixel size standing for its point size, scaled up for exact measures.
    QFont scaledFontPixelSize( const QFont &font ) const;
    //! The size in millimetres of a font of \a pointSize points.
    double pixelFontSize( double pointSize ) const;
    double textWidthMillimeters( const QFont &font, const QString &text ) const;
    //! The height of \a c in \a font, in millimetres.
    double fontHeightCharacterMM( const QFont &font, QChar c ) const;
    double fontAscentMillimeters( const QFont &font ) const;
    double fontDescentMillimeters( const QFont &font ) const;

  private:
    QString mTitle;
    Qt::AlignmentFlag mTitleAlignment = Qt::AlignLeft;
    QString mWrapChar;
    QColor mFontColor;
    double mBoxSpace = 2;
    QSizeF mSymbolSize;
    QSizeF mWmsLegendSize;
    double mLineSpacing = 1;
    double mColumnSpace = 2;
    int mColumnCount = 1;
    bool mSplitLayer = false;
    bool mEqualColumnWidth = false;
    bool mRasterSymbolBorder = true;
    QColor mRasterBorderColor;
    double mRasterBorderWidth = 0;
    QMap<OrvComposerLegendStyle::Style, OrvComposerLegendStyle> mStyleMap;
    double mMmPerMapUnit = 1;
    bool mUseAdvancedEffects = true;
    double mMapScale = 1;
    int mDpi = 96;
};

#endif
