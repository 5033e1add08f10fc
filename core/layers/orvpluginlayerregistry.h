#ifndef ORVPLUGINLAYERREGISTRY_H
#define ORVPLUGINLAYERREGISTRY_H

#include <QMap>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvPluginLayer;

/**
 * A kind of plug-in layer: its name, and the factory of its layers.
 */
class ORVO_CORE_EXPORT OrvPluginLayerType
{
  public:
    explicit OrvPluginLayerType( const QString &name );
    virtual ~OrvPluginLayerType() = default;

    QString name() const { return mName; }

    //! A new layer of this kind, or null; the caller owns it.
    virtual OrvPluginLayer *createLayer();
    //! A new layer of this kind on the data source \a uri, or null (types that take sources make them).
    virtual OrvPluginLayer *createLayer( const QString &uri );
    //! Shows the properties of \a layer to the user; false when nothing was shown.
    virtual bool showLayerProperties( OrvPluginLayer *layer );

  private:
    QString mName;
};

/**
 * The plug-in layer types of the process, by name.
 */
class ORVO_CORE_EXPORT OrvPluginLayerRegistry
{
  public:
    static OrvPluginLayerRegistry *instance();

    QStringList pluginLayerTypes() const { return mPluginLayerTypes.keys(); }

    /**
     * Adds \a type, which the registry then owns. A null type or one whose
     * name is taken is refused (false) and stays the caller's.
     */
    bool addPluginLayerType( OrvPluginLayerType *type );
    //! Deletes the type \a typeName; its layers leave the layer registry first.
    bool removePluginLayerType( const QString &typeName );
    OrvPluginLayerType *pluginLayerType( const QString &typeName ) const { return mPluginLayerTypes.value( typeName ); }

    /**
     * A new layer of the type \a typeName (on \a uri when given), owned by
     * the caller; null for an unknown type or when the type made none.
     */
    OrvPluginLayer *createLayer( const QString &typeName, const QString &uri = QString() );

  private:
    OrvPluginLayerRegistry() = default;
    ~OrvPluginLayerRegistry();

    QMap<QString, OrvPluginLayerType *> mPluginLayerTypes;
};

#endif
