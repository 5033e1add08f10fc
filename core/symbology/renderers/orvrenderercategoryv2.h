#ifndef ORVRENDERERCATEGORYV2_H
#define ORVRENDERERCATEGORYV2_H

#include <memory>

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QVariant>

#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class OrvSymbolV2;

/**
 * One category of a categorized renderer: a value, the symbol drawn for
 * features of that value (owned: each copy has a symbol of its own), a
 * legend label and whether the category is drawn.
 */
class ORVO_CORE_EXPORT OrvRendererCategoryV2
{
  public:
    OrvRendererCategoryV2();
    //! Takes \a symbol over (null for none).
    OrvRendererCategoryV2( const QVariant &value, OrvSymbolV2 *symbol, const QString &label, bool render = true );
    OrvRendererCategoryV2( const OrvRendererCategoryV2 &cat );
    OrvRendererCategoryV2 &operator=( OrvRendererCategoryV2 cat );
    ~OrvRendererCategoryV2();

    QVariant value() const { return mValue; }
    OrvSymbolV2 *symbol() const { return mSymbol.get(); }
    QString label() const { return mLabel; }
    void setValue( const QVariant &value ) { mValue = value; }
    //! Takes \a s over; the symbol held before is deleted.
    void setSymbol( OrvSymbolV2 *s );
    void setLabel( const QString &label ) { mLabel = label; }
    bool renderState() const { return mRender; }
    void setRenderState( bool render ) { mRender = render; }
    QString dump() const;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const;

  protected:
    QVariant mValue;
    std::unique_ptr<OrvSymbolV2> mSymbol;
    QString mLabel;
    bool mRender = true;

    void swap( OrvRendererCategoryV2 &other );
};

typedef QList<OrvRendererCategoryV2> OrvCategoryList;

#endif
