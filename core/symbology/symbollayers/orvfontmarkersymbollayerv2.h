#ifndef ORVFONTMARKERSYMBOLLAYERV2_H
#define ORVFONTMARKERSYMBOLLAYERV2_H

#include <QBrush>
#include <QChar>
#include <QPainterPath>
#include <QPen>

#include "symbology/symbollayers/orvoutlinedmarker.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"

#define DEFAULT_FONTMARKER_FONT "Dingbats"
#define DEFAULT_FONTMARKER_CHR QChar('A')
#define DEFAULT_FONTMARKER_SIZE 4.2333333333333325
#define DEFAULT_FONTMARKER_COLOR QColor(Qt::black)
#define DEFAULT_FONTMARKER_BORDERCOLOR QColor(Qt::white)
#define DEFAULT_FONTMARKER_JOINSTYLE Qt::MiterJoin
#define DEFAULT_FONTMARKER_ANGLE 0

/**
 * A marker drawing one character of a font. The size is the font's em
 * height; the glyph's drawn outline is centred on the point, turned
 * clockwise by the angle, filled with the layer's colour and outlined in
 * the outline colour when the outline width is above zero. A family the
 * system lacks falls back to a font it has. Glyphs need a GUI application:
 * without one the marker draws nothing.
 */
class ORVO_CORE_EXPORT OrvFontMarkerSymbolLayerV2 : public OrvOutlinedMarker<OrvMarkerSymbolLayerV2>
{
  public:
    OrvFontMarkerSymbolLayerV2( const QString &fontFamily = DEFAULT_FONTMARKER_FONT, QChar chr = DEFAULT_FONTMARKER_CHR,
                                double pointSize = DEFAULT_FONTMARKER_SIZE, const QColor &color = DEFAULT_FONTMARKER_COLOR,
                                double angle = DEFAULT_FONTMARKER_ANGLE );
    OrvFontMarkerSymbolLayerV2( const OrvFontMarkerSymbolLayerV2 &other ) = default;
    OrvFontMarkerSymbolLayerV2 &operator=( const OrvFontMarkerSymbolLayerV2 &other ) = default;

    //! A layer from properties(); malformed values take the defaults.
    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD Graphic whose Mark is named "ttf://<family>#0x<code>" (null otherwise).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "FontMarker" ); }
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    void renderPoint( QPointF point, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvFontMarkerSymbolLayerV2 *clone() const override;
    void writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    QRectF bounds( QPointF point, OrvSymbolV2RenderContext &context ) override;

    QString fontFamily() const { return mFontFamily; }
    void setFontFamily( const QString &family ) { mFontFamily = family; }
    QChar character() const { return mChr; }
    void setCharacter( QChar ch ) { mChr = ch; }
    QColor outlineColor() const override { return mOutlineColor; }
    void setOutlineColor( const QColor &color ) override { mOutlineColor = color; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }

  private:
    //! The glyph's outline for text, em height 1, its drawn box centred on the origin.
    QPainterPath glyphPath( const QString &text ) const;
    //! Where and how large the glyph is drawn for the current feature, as a transform of glyphPath().
    QTransform glyphTransform( QPointF point, OrvSymbolV2RenderContext &context ) const;
    double outlineWidthPainter( OrvSymbolV2RenderContext &context ) const;

    QString mFontFamily;
    QChar mChr;
    QColor mOutlineColor = DEFAULT_FONTMARKER_BORDERCOLOR;
    Qt::PenJoinStyle mPenJoinStyle = DEFAULT_FONTMARKER_JOINSTYLE;
    QPainterPath mGlyph;
    QPen mPen;
    QBrush mBrush;
};

#endif
