#ifndef ORVEFFECTSTACK_H
#define ORVEFFECTSTACK_H

#include <QList>

#include "rendering/orvpainteffect.h"

/**
 * An effect made of other effects, which it owns, applied in list order:
 * each one renders the current source; a Modifier's or ModifyAndRender's
 * result becomes the source of the effects after it, and the results of
 * Render and ModifyAndRender effects are drawn, first effect at the bottom.
 */
class ORVO_CORE_EXPORT OrvEffectStack : public OrvPaintEffect
{
  public:
    OrvEffectStack() = default;
    //! A copy with copies of the other stack's effects.
    OrvEffectStack( const OrvEffectStack &other );
    //! A stack holding a copy of \a effect.
    explicit OrvEffectStack( const OrvPaintEffect &effect );
    ~OrvEffectStack() override;
    OrvEffectStack &operator=( const OrvEffectStack &other );

    static OrvPaintEffect *create( const OrvStringMap &map );

    QString type() const override { return QStringLiteral( "effectStack" ); }
    OrvEffectStack *clone() const override;
    OrvStringMap properties() const override;
    void readProperties( const OrvStringMap &props ) override;
    //! Appends an "effect" element holding an element for each effect of the stack.
    bool saveProperties( QDomDocument &doc, QDomElement &element ) const override;
    //! Reads the stack's settings and effects from its "effect" element (the effects held before are dropped).
    bool readProperties( const QDomElement &element ) override;
    bool hasNestedElements() const override { return true; }

    //! Takes \a effect over and puts it on top.
    void appendEffect( OrvPaintEffect *effect );
    //! Takes \a effect over and puts it at \a index (0 to count()); false (the effect stays the caller's) for another index.
    bool insertEffect( int index, OrvPaintEffect *effect );
    //! Takes \a effect over in place of the effect at \a index, which is deleted; false (\a effect stays the caller's) for a bad index.
    bool changeEffect( int index, OrvPaintEffect *effect );
    //! Removes the effect at \a index and gives it to the caller (null for a bad index).
    OrvPaintEffect *takeEffect( int index );
    //! The effect at \a index, kept by the stack (null for a bad index).
    OrvPaintEffect *effect( int index ) const;
    QList<OrvPaintEffect *> *effectList() { return &mEffectList; }
    int count() const { return mEffectList.count(); }

  protected:
    void draw( OrvRenderContext &context ) override;
    QRectF boundingRect( const QRectF &rect, const OrvRenderContext &context ) const override;

  private:
    void clearStack();

    QList<OrvPaintEffect *> mEffectList;
};

#endif
