#ifndef ORVCLASSIFIEDRENDERERV2_H
#define ORVCLASSIFIEDRENDERERV2_H

#include <memory>

#include <QHash>

#include "symbology/renderers/orvfeaturerendererv2.h"
#include "symbology/renderers/orvrotationandsizescale.h"

class OrvExpression;
class OrvVectorColorRampV2;

/**
 * What the renderers that sort features into classes by one attribute (a
 * field name or an expression) share: the attribute and its evaluation, the
 * source symbol and colour ramp the classes are made from, and the older
 * rotation and size scale of their markers, drawn through copies of the
 * class symbols. A subclass keeps the classes and lists their symbols.
 */
class ORVO_CORE_EXPORT OrvClassifiedRendererV2 : public OrvFeatureRendererV2
{
  public:
    ~OrvClassifiedRendererV2() override;

    OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    //! Prepares the attribute and starts every class symbol (and the copies the rotation and size scale draws through).
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    void stopRender( OrvRenderContext &context ) override;
    QStringList usedAttributes() override;
    OrvSymbolV2List symbols( OrvRenderContext &context ) override;
    QString legendClassificationAttribute() const override { return mAttrName; }

    QString classAttribute() const { return mAttrName; }
    void setClassAttribute( const QString &attr ) { mAttrName = attr; }

    OrvSymbolV2 *sourceSymbol() { return mSourceSymbol.get(); }
    //! Takes \a sym over.
    void setSourceSymbol( OrvSymbolV2 *sym );
    OrvVectorColorRampV2 *sourceColorRamp() { return mSourceColorRamp.get(); }
    //! Takes \a ramp over.
    void setSourceColorRamp( OrvVectorColorRampV2 *ramp );
    bool invertedColorRamp() const { return mInvertedColorRamp; }
    void setInvertedColorRamp( bool inverted ) { mInvertedColorRamp = inverted; }

    void setRotationField( const QString &fieldOrExpression ) override;
    QString rotationField() const override;
    void setSizeScaleField( const QString &fieldOrExpression );
    QString sizeScaleField() const;
    void setScaleMethod( OrvSymbolV2::ScaleMethod scaleMethod );
    OrvSymbolV2::ScaleMethod scaleMethod() const { return mScaleMethod; }
    //! Sets the renderer's scale method as read from its XML, leaving the symbols (which carry their own) as they are.
    void restoreScaleMethod( OrvSymbolV2::ScaleMethod scaleMethod ) { mScaleMethod = scaleMethod; }

  protected:
    OrvClassifiedRendererV2( const QString &type, const QString &attrName );

    //! The symbol of each class in order, null where a class has none (the classes are made the renderer's own).
    virtual OrvSymbolV2List classSymbols() = 0;

    //! The feature's value of the classification attribute.
    QVariant valueForFeature( OrvFeature &feature ) const;
    //! Colours the class symbols along the source ramp (reversed when \a inverted), the first class at its start.
    void colourAlongSourceRamp( bool inverted );
    //! Gives \a r copies of the source symbol and ramp, and the rotation and size scale.
    void copyClassificationTo( OrvClassifiedRendererV2 *r ) const;
    //! Appends the source symbol and ramp elements of renderer XML.
    void saveSources( QDomDocument &doc, QDomElement &rendererElem ) const;
    //! Reads the source symbol and ramp elements of renderer XML.
    void readSources( const QDomElement &rendererElem );

    QString mAttrName;
    std::unique_ptr<OrvSymbolV2> mSourceSymbol;
    std::unique_ptr<OrvVectorColorRampV2> mSourceColorRamp;
    bool mInvertedColorRamp = false;
    OrvRotationAndSizeScale mRotationAndSize;
    OrvSymbolV2::ScaleMethod mScaleMethod = OrvSymbolV2::ScaleDiameter;
    std::unique_ptr<OrvExpression> mExpression;
    int mAttrNum = -1;
    //! The render only counts features (a renderer scale of 0): classes that are not drawn count too.
    bool mCounting = false;
    QHash<OrvSymbolV2 *, OrvSymbolV2 *> mTempSymbols;
};

#endif
