#ifndef ORVRENDERERRANGEV2_H
#define ORVRENDERERRANGEV2_H

#include <memory>

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class OrvSymbolV2;

/**
 * One class of a graduated renderer: the values from lower to upper (both
 * included), the symbol drawn for them (owned: each copy has a symbol of
 * its own), a legend label and whether the class is drawn.
 */
class ORVO_CORE_EXPORT OrvRendererRangeV2
{
  public:
    OrvRendererRangeV2();
    //! Takes \a symbol over (null for none).
    OrvRendererRangeV2( double lowerValue, double upperValue, OrvSymbolV2 *symbol, const QString &label, bool render = true );
    OrvRendererRangeV2( const OrvRendererRangeV2 &range );
    ~OrvRendererRangeV2();
    OrvRendererRangeV2 &operator=( OrvRendererRangeV2 range );

    bool operator<( const OrvRendererRangeV2 &other ) const;

    double lowerValue() const { return mLowerValue; }
    double upperValue() const { return mUpperValue; }
    OrvSymbolV2 *symbol() const { return mSymbol.get(); }
    QString label() const { return mLabel; }
    //! Takes \a s over; the symbol held before is deleted.
    void setSymbol( OrvSymbolV2 *s );
    void setLabel( const QString &label ) { mLabel = label; }
    void setLowerValue( double lowerValue ) { mLowerValue = lowerValue; }
    void setUpperValue( double upperValue ) { mUpperValue = upperValue; }
    bool renderState() const { return mRender; }
    void setRenderState( bool render ) { mRender = render; }
    QString dump() const;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props, bool firstRange = false ) const;
    //! Exchanges the contents of the two ranges.
    void swap( OrvRendererRangeV2 &other );

  protected:
    double mLowerValue = 0;
    double mUpperValue = 0;
    std::unique_ptr<OrvSymbolV2> mSymbol;
    QString mLabel;
    bool mRender = true;
};

typedef QList<OrvRendererRangeV2> OrvRangeList;

#endif
