#ifndef ORVCATEGORIZEDSYMBOLRENDERERV2_H
#define ORVCATEGORIZEDSYMBOLRENDERERV2_H

#include <QHash>

#include "symbology/renderers/orvclassifiedrendererv2.h"
#include "symbology/renderers/orvrenderercategoryv2.h"

class OrvVectorColorRampV2;

/**
 * Draws each feature with the symbol of the category of its value of the
 * classification attribute (a field name or an expression). A category
 * whose value is empty or null takes every value no other category has.
 * Values are matched by their text.
 */
class ORVO_CORE_EXPORT OrvCategorizedSymbolRendererV2 : public OrvClassifiedRendererV2
{
  public:
    OrvCategorizedSymbolRendererV2( const QString &attrName = QString(), const OrvCategoryList &categories = OrvCategoryList() );
    ~OrvCategorizedSymbolRendererV2() override;

    OrvSymbolV2 *originalSymbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    QString dump() const override;
    OrvCategorizedSymbolRendererV2 *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element ) const override;
    void toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props ) const override;
    int capabilities() override { return SymbolLevels | RotationField | Filter; }
    QString filter( const OrvFields &fields = OrvFields() ) override;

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


    static OrvFeatureRendererV2 *create( QDomElement &element );
    QDomElement save( QDomDocument &doc ) override;

    OrvLegendSymbolListV2 legendSymbolItemsV2() const override;
    QSet<QString> legendKeysForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    bool legendSymbolItemsCheckable() const override { return true; }
    bool legendSymbolItemChecked( const QString &key ) override;
    void setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol ) override;
    void checkLegendSymbolItem( const QString &key, bool state = true ) override;

    //! Takes \a ramp over and recolours the categories along it.
    void updateColorRamp( OrvVectorColorRampV2 *ramp, bool inverted = false );
    //! Gives every category a copy of \a sym in the category's colour (\a sym stays the caller's).
    void updateSymbols( OrvSymbolV2 *sym );

    //! Rebuilds the lookup of symbols by value (after the categories were edited directly).
    void rebuildHash();

    //! A new categorized renderer from \a renderer: a copy of one, else one whose source symbol is the renderer's first symbol.
    static OrvCategorizedSymbolRendererV2 *convertFromRenderer( const OrvFeatureRendererV2 *renderer );

  protected:
    OrvCategoryList mCategories;
    QHash<QString, OrvSymbolV2 *> mSymbolHash;
    //! What symbolForValue() answered for whole-number values, so that a
    //! number is turned into text once (cleared with the hash).
    QHash<qlonglong, OrvSymbolV2 *> mIntegerSymbols;

    OrvSymbolV2List classSymbols() override;
    //! The index of the category that takes the value, -1 for none.
    int matchingCategory( const QVariant &value ) const;

  private:
    //! symbolForValue() through the value's text.
    OrvSymbolV2 *symbolForText( const QVariant &value );
};

#endif
