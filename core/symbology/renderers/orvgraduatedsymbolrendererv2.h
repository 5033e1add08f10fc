#ifndef ORVGRADUATEDSYMBOLRENDERERV2_H
#define ORVGRADUATEDSYMBOLRENDERERV2_H

#include "symbology/renderers/orvclassifiedrendererv2.h"
#include "symbology/renderers/orvrendererrangev2.h"
#include "symbology/renderers/orvrendererrangev2labelformat.h"

class OrvVectorColorRampV2;

/**
 * Draws each feature with the symbol of the class (range) that its value of
 * the classification attribute (a field or an expression) falls in. Values
 * that are not numbers, and values outside every class, are not drawn.
 * Classes are computed from a layer's values by equal interval, quantile,
 * natural breaks (Jenks), standard deviation or pretty breaks.
 */
class ORVO_CORE_EXPORT OrvGraduatedSymbolRendererV2 : public OrvClassifiedRendererV2
{
  public:
    enum Mode
    {
      EqualInterval,
      Quantile,
      Jenks,
      StdDev,
      Pretty,
      Custom
    };
    enum GraduatedMethod
    {
      GraduatedColor = 0,
      GraduatedSize = 1
    };

    OrvGraduatedSymbolRendererV2( const QString &attrName = QString(), const OrvRangeList &ranges = OrvRangeList() );
    ~OrvGraduatedSymbolRendererV2() override;

    OrvSymbolV2 *originalSymbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    QString dump() const override;
    OrvGraduatedSymbolRendererV2 *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element ) const override;
    void toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props ) const override;
    int capabilities() override { return SymbolLevels | RotationField | Filter; }

    const OrvRangeList &ranges() const { return mRanges; }

    bool updateRangeSymbol( int rangeIndex, OrvSymbolV2 *symbol );
    bool updateRangeLabel( int rangeIndex, const QString &label );
    bool updateRangeUpperValue( int rangeIndex, double value );
    bool updateRangeLowerValue( int rangeIndex, double value );
    bool updateRangeRenderState( int rangeIndex, bool render );

    //! A new class from the last upper bound (0 for the first) to it plus 100, drawn with a copy of \a symbol.
    void addClass( OrvSymbolV2 *symbol );
    void addClassRange( const OrvRendererRangeV2 &range );
    void addClassLowerUpper( double lower, double upper );
    //! Adds a break inside the class that holds it, splitting that class in two.
    void addBreak( double breakValue, bool updateSymbols = true );
    bool deleteClass( int idx );
    void deleteAllClasses();
    bool moveClass( int from, int to );
    bool rangesOverlap() const;
    bool rangesHaveGaps() const;
    void sortByValue( Qt::SortOrder order = Qt::AscendingOrder );
    void sortByLabel( Qt::SortOrder order = Qt::AscendingOrder );

    Mode mode() const { return mMode; }
    void setMode( Mode mode ) { mMode = mode; }
    //! Recomputes the classes from the layer's values (the symbols from the source symbol, coloured or sized).
    void updateClasses( OrvVectorLayer *vlayer, Mode mode, int nclasses );
    //! The numbers the classification attribute gives for the layer's features.
    QList<double> getDataValues( OrvVectorLayer *vlayer );

    OrvRendererRangeV2LabelFormat labelFormat() const { return mLabelFormat; }
    void setLabelFormat( const OrvRendererRangeV2LabelFormat &labelFormat, bool updateRanges = false );
    void calculateLabelPrecision( bool updateRanges = true );

    //! A new renderer with classes computed from the layer (takes \a symbol and \a ramp over).
    static OrvGraduatedSymbolRendererV2 *createRenderer( OrvVectorLayer *vlayer, const QString &attrName, int classes, Mode mode,
        OrvSymbolV2 *symbol, OrvVectorColorRampV2 *ramp, bool inverted = false,
        const OrvRendererRangeV2LabelFormat &legendFormat = OrvRendererRangeV2LabelFormat() );

    static OrvFeatureRendererV2 *create( QDomElement &element );
    QDomElement save( QDomDocument &doc ) override;

    OrvLegendSymbolListV2 legendSymbolItemsV2() const override;
    QSet<QString> legendKeysForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    bool legendSymbolItemsCheckable() const override { return true; }
    bool legendSymbolItemChecked( const QString &key ) override;
    void checkLegendSymbolItem( const QString &key, bool state = true ) override;
    void setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol ) override;

    //! Takes \a ramp over (null: the source ramp) and recolours the classes along it.
    void updateColorRamp( OrvVectorColorRampV2 *ramp = nullptr, bool inverted = false );
    //! Gives every class a copy of \a sym, keeping its colour or size (\a sym stays the caller's).
    void updateSymbols( OrvSymbolV2 *sym );
    void setSymbolSizes( double minSize, double maxSize );
    double minSymbolSize() const { return mMinSymbolSize; }
    double maxSymbolSize() const { return mMaxSymbolSize; }
    GraduatedMethod graduatedMethod() const { return mGraduatedMethod; }
    void setGraduatedMethod( GraduatedMethod method ) { mGraduatedMethod = method; }

    //! The symbol of the class of value (kept by the renderer); null when no drawn class holds it.
    OrvSymbolV2 *symbolForValue( double value );
    QString legendKeyForValue( double value ) const;

    static OrvGraduatedSymbolRendererV2 *convertFromRenderer( const OrvFeatureRendererV2 *renderer );

  protected:
    OrvRangeList mRanges;
    Mode mMode = Custom;
    OrvRendererRangeV2LabelFormat mLabelFormat;
    GraduatedMethod mGraduatedMethod = GraduatedColor;
    double mMinSymbolSize = 1.0;
    double mMaxSymbolSize = 5.0;

    OrvSymbolV2List classSymbols() override;
    int rangeIndexForValue( double value ) const;
};

#endif
