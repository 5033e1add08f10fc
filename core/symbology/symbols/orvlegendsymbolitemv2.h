#ifndef ORVLEGENDSYMBOLITEMV2_H
#define ORVLEGENDSYMBOLITEMV2_H

#include <QList>
#include <QString>

#include "runtime/orvo_core_export.h"

class OrvSymbolV2;

/**
 * One entry of a renderer's legend: a copy of the symbol it shows, its label
 * and the rule key that names it, whether it can be switched off, the scale
 * range in which it applies and its place in a tree of entries.
 */
class ORVO_CORE_EXPORT OrvLegendSymbolItemV2
{
  public:
    OrvLegendSymbolItemV2();
    //! Keeps a copy of \a symbol (null for none).
    OrvLegendSymbolItemV2( OrvSymbolV2 *symbol, const QString &label, const QString &ruleKey, bool checkable = false,
                           int scaleMinDenom = -1, int scaleMaxDenom = -1, int level = 0, const QString &parentRuleKey = QString() );
    ~OrvLegendSymbolItemV2();
    OrvLegendSymbolItemV2( const OrvLegendSymbolItemV2 &other );
    OrvLegendSymbolItemV2 &operator=( const OrvLegendSymbolItemV2 &other );

    OrvSymbolV2 *symbol() const { return mSymbol; }
    QString label() const { return mLabel; }
    QString ruleKey() const { return mKey; }
    bool isCheckable() const { return mCheckable; }
    //! The symbol of the renderer that the entry was made from (not owned).
    OrvSymbolV2 *legacyRuleKey() const { return mOriginalSymbolPointer; }
    //! Whether the entry applies at the scale denominator (any scale for a range of -1, -1).
    bool isScaleOK( double scale ) const;
    int scaleMinDenom() const { return mScaleMinDenom; }
    int scaleMaxDenom() const { return mScaleMaxDenom; }
    int level() const { return mLevel; }
    QString parentRuleKey() const { return mParentKey; }
    //! Takes \a s over (null for none); the one held before is deleted.
    void setSymbol( OrvSymbolV2 *s );

  private:
    OrvSymbolV2 *mSymbol = nullptr;
    QString mLabel;
    QString mKey;
    bool mCheckable = false;
    OrvSymbolV2 *mOriginalSymbolPointer = nullptr;
    int mScaleMinDenom = -1;
    int mScaleMaxDenom = -1;
    int mLevel = 0;
    QString mParentKey;
};

typedef QList<OrvLegendSymbolItemV2> OrvLegendSymbolListV2;

#endif
