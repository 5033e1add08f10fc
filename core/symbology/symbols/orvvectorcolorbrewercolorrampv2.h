#ifndef ORVVECTORCOLORBREWERCOLORRAMPV2_H
#define ORVVECTORCOLORBREWERCOLORRAMPV2_H

#include <QColor>
#include <QList>

#include "symbology/symbols/orvvectorcolorrampv2.h"

#define DEFAULT_COLORBREWER_SCHEMENAME "Spectral"
#define DEFAULT_COLORBREWER_COLORS 5

/**
 * The colours of one ColorBrewer scheme at one colour count. A position
 * from 0 to 1 picks the nearest of the colours (the classes of the scheme
 * are not blended); a scheme or count that the palette lacks gives no
 * colours, and then an invalid colour for every position.
 */
class ORVO_CORE_EXPORT OrvVectorColorBrewerColorRampV2 : public OrvVectorColorRampV2
{
  public:
    OrvVectorColorBrewerColorRampV2( const QString &schemeName = DEFAULT_COLORBREWER_SCHEMENAME,
                                     int colors = DEFAULT_COLORBREWER_COLORS );

    static OrvVectorColorRampV2 *create( const OrvStringMap &properties = OrvStringMap() );

    double value( int index ) const override;
    QColor color( double value ) const override;
    QString type() const override { return QStringLiteral( "colorbrewer" ); }
    OrvVectorColorBrewerColorRampV2 *clone() const override;
    OrvStringMap properties() const override;
    //! The colour count setting, whether or not the palette has that variant.
    int count() const override { return mColors; }

    QString schemeName() const { return mSchemeName; }
    int colors() const { return mColors; }
    void setSchemeName( const QString &schemeName ) { mSchemeName = schemeName; loadPalette(); }
    void setColors( int colors ) { mColors = colors; loadPalette(); }
    void loadPalette();

    static QStringList listSchemeNames();
    static QList<int> listSchemeVariants( const QString &schemeName );

  protected:
    QString mSchemeName;
    int mColors;
    QList<QColor> mPalette;
};

#endif
