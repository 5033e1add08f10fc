#ifndef ORVCATEGORIZEDSYMBOLRENDERERV2_H
#define ORVCATEGORIZEDSYMBOLRENDERERV2_H

#include <memory>

#include <QHash>

#include "symbology/renderers/orvfeaturerendererv2.h"
#include "symbology/renderers/orvrenderercategoryv2.h"
#include "symbology/renderers/orvrotationandsizescale.h"

class OrvExpression;
class OrvVectorColorRampV2;

/**
 * Draws each feature with the symbol of the category of its value of the
 * classification attribute (a field name or an expression). A category
 * whose value is empty or null takes every value no other category has.
 * Values are matched by their text.
 */
class ORVO_CORE_EXPORT OrvCategorizedSymbolRendererV2 : public OrvFeatureRendererV2
{
  public:
    OrvCategorizedSymbolRendererV2( const QString &attrName = QString(), const OrvCategoryList &categories = OrvCategoryList() );
    ~OrvCategorizedSymbolRendererV2() override;

    OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    OrvSymbolV2 *originalSymbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    void stopRender( OrvRenderContext &context ) override;
    QStringList usedAttributes() override;
    QString dump() const override;
    OrvCategorizedSymbolRendererV2 *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element ) const override;
    void toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props ) const override;
    int capabilities() override { return SymbolLevels | RotationField | Filter; }
    QString filter( const OrvFields &fields = OrvFields() ) override;
    OrvSymbolV2List symbols( OrvRenderContext &context ) override;

    //! The category's symbol for the value (kept by the renderer); null when none takes it.
    OrvSymbolV2 *symbolForValue( const QVariant &value );
    //! The marker that stands, in the renderer's lookup, for categories that are not drawn.
    static OrvSymbolV2 *skipRender();

    const OrvCategoryList &categories() const { return mCategories; }
    int categoryIndexForValue( const QVariant &val );
    int categoryIndexForLabel( const QString &val );
    bool updateCategoryValue( int catIndex, const QVariant &value );
    //! Takes \a symbol over (deleted when the index is out of range).
    bool updateCategorySymbol( int catIndex, OrvSymbolV2 *symbol );
    bool updateCategoryLabel( int catIndex, const QString &label );
    bool updateCategoryRenderState( int catIndex, bool render );
    void addCategory( const OrvRendererCategoryV2 &category );
    bool deleteCategory( int catIndex );
    void deleteAllCategories();
    //! Moves a category; false when either index is out of range.
    bool moveCategory( int from, int to );
    void sortByValue( Qt::SortOrder order = Qt::AscendingOrder );
    void sortByLabel( Qt::SortOrder order = Qt::AscendingOrder );

    QString classAttribute() const { return mAttrName; }
    void setClassAttribute( const QString &attr ) { mAttrName = attr; }

    static OrvFeatureRendererV2 *create( QDomElement &element );
    QDomElement save( QDomDocument &doc ) override;

    OrvLegendSymbolListV2 legendSymbolItemsV2() const override;
    QSet<QString> legendKeysForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    bool legendSymbolItemsCheckable() const override { return true; }
    bool legendSymbolItemChecked( const QString &key ) override;
    void setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol ) override;
    void checkLegendSymbolItem( const QString &key, bool state = true ) override;
    QString legendClassificationAttribute() const override { return classAttribute(); }

    OrvSymbolV2 *sourceSymbol() { return mSourceSymbol.get(); }
    //! Takes \a sym over.
    void setSourceSymbol( OrvSymbolV2 *sym );
    OrvVectorColorRampV2 *sourceColorRamp() { return mSourceColorRamp.get(); }
    //! Takes \a ramp over.
    void setSourceColorRamp( OrvVectorColorRampV2 *ramp );
    bool invertedColorRamp() const { return mInvertedColorRamp; }
    void setInvertedColorRamp( bool inverted ) { mInvertedColorRamp = inverted; }
    //! Takes \a ramp over and recolours the categories along it.
    void updateColorRamp( OrvVectorColorRampV2 *ramp, bool inverted = false );
    //! Gives every category a copy of \a sym in the category's colour (\a sym stays the caller's).
    void updateSymbols( OrvSymbolV2 *sym );

    void setRotationField( const QString &fieldOrExpression ) override;
    QString rotationField() const override;
    void setSizeScaleField( const QString &fieldOrExpression );
    QString sizeScaleField() const;
    void setScaleMethod( OrvSymbolV2::ScaleMethod scaleMethod );
    OrvSymbolV2::ScaleMethod scaleMethod() const { return mScaleMethod; }

    //! Rebuilds the lookup of symbols by value (after the categories were edited directly).
    void rebuildHash();

    //! A new categorized renderer from \a renderer: a copy of one, else one whose source symbol is the renderer's first symbol.
    static OrvCategorizedSymbolRendererV2 *convertFromRenderer( const OrvFeatureRendererV2 *renderer );

  protected:
    QString mAttrName;
    OrvCategoryList mCategories;
    std::unique_ptr<OrvSymbolV2> mSourceSymbol;
    std::unique_ptr<OrvVectorColorRampV2> mSourceColorRamp;
    bool mInvertedColorRamp = false;
    OrvRotationAndSizeScale mRotationAndSize;
    OrvSymbolV2::ScaleMethod mScaleMethod = OrvSymbolV2::ScaleDiameter;
    std::unique_ptr<OrvExpression> mExpression;
    int mAttrNum = -1;
    bool mCounting = false;
    QHash<QString, OrvSymbolV2 *> mSymbolHash;
    //! What symbolForValue() answered for whole-number values, so that a
    //! number is turned into text once (cleared with the hash).
    QHash<qlonglong, OrvSymbolV2 *> mIntegerSymbols;
    QHash<OrvSymbolV2 *, OrvSymbolV2 *> mTempSymbols;

    QVariant valueForFeature( OrvFeature &feature ) const;
    //! The index of the category that takes the value, -1 for none.
    int matchingCategory( const QVariant &value ) const;

  private:
    //! symbolForValue() through the value's text.
    OrvSymbolV2 *symbolForText( const QVariant &value );
};

#endif
