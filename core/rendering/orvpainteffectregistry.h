#ifndef ORVPAINTEFFECTREGISTRY_H
#define ORVPAINTEFFECTREGISTRY_H

#include <QMap>
#include <QStringList>

#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class QDomElement;
class OrvPaintEffect;
class OrvPaintEffectWidget;

/**
 * Describes one type of paint effect for the registry: its name (the
 * effect's type()), a name for users, and how to make an effect of it.
 */
class ORVO_CORE_EXPORT OrvPaintEffectAbstractMetadata
{
  public:
    OrvPaintEffectAbstractMetadata( const QString &name, const QString &visibleName );
    OrvPaintEffectAbstractMetadata( const OrvPaintEffectAbstractMetadata &other ) = default;
    virtual ~OrvPaintEffectAbstractMetadata() = default;

    QString name() const { return mName; }
    QString visibleName() const { return mVisibleName; }

    //! A new effect of this type read from \a map (null when none can be made).
    virtual OrvPaintEffect *createPaintEffect( const OrvStringMap &map ) = 0;
    //! A new settings widget for effects of this type (none here: widgets belong to the user interface).
    virtual OrvPaintEffectWidget *createWidget() { return nullptr; }

  protected:
    QString mName;
    QString mVisibleName;
};

typedef OrvPaintEffect *( *OrvPaintEffectCreateFunc )( const OrvStringMap & );

//! Metadata of an effect type of this library: a plain function makes its effects.
class ORVO_CORE_EXPORT OrvPaintEffectMetadata : public OrvPaintEffectAbstractMetadata
{
  public:
    OrvPaintEffectMetadata( const QString &name, const QString &visibleName, OrvPaintEffectCreateFunc createFunc );
    OrvPaintEffect *createPaintEffect( const OrvStringMap &map ) override;

  private:
    OrvPaintEffectCreateFunc mCreateFunc = nullptr;
};

/**
 * The paint effect types by name. The shared registry (instance()) knows
 * every effect type of this library from the start; types added to it are
 * owned by it. A registry made apart starts with the same types.
 */
class ORVO_CORE_EXPORT OrvPaintEffectRegistry
{
  public:
    OrvPaintEffectRegistry();
    virtual ~OrvPaintEffectRegistry();

    static OrvPaintEffectRegistry *instance();

    //! The metadata of the type called \a name (null when there is none); kept by the registry.
    OrvPaintEffectAbstractMetadata *effectMetadata( const QString &name ) const;
    //! Takes \a metadata over; false when it is null or its name is taken (the metadata is then deleted).
    bool addEffectType( OrvPaintEffectAbstractMetadata *metadata );
    //! A new effect of the type called \a name, read from \a properties (null for an unknown name).
    OrvPaintEffect *createEffect( const QString &name, const OrvStringMap &properties = OrvStringMap() ) const;
    //! A new effect read from an "effect" element (null when its type is unknown).
    OrvPaintEffect *createEffect( const QDomElement &element ) const;
    //! The names of the registered types, in the order they were added.
    QStringList effects() const;

    /**
     * Adds a type that every registry starts with, the shared one included
     * (a name is added once). The built-in effects are added this way by
     * OrvBuiltins::registerAll().
     */
    static void addBuiltinType( const QString &name, const QString &visibleName, OrvPaintEffectCreateFunc createFunc );

    //! A new stack of the effects a layer starts with: only its draw-source effect is enabled.
    static OrvPaintEffect *defaultStack();
    //! True when \a effect is a stack that draws just as defaultStack() does.
    static bool isDefaultStack( OrvPaintEffect *effect );

  private:
    OrvPaintEffectRegistry( const OrvPaintEffectRegistry & ) = delete;
    OrvPaintEffectRegistry &operator=( const OrvPaintEffectRegistry & ) = delete;

    QMap<QString, OrvPaintEffectAbstractMetadata *> mMetadata;
    QStringList mOrder;
};

#endif
