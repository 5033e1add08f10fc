#ifndef ORVSYMBOLLAYERV2REGISTRY_H
#define ORVSYMBOLLAYERV2REGISTRY_H

#include <QMap>
#include <QStringList>

#include "symbology/symbols/orvsymbolv2.h"

class QDomElement;
class QWidget;
class OrvSymbolLayerV2;
class OrvVectorLayer;

//! What the registry knows of a symbol layer type: its names, its kind, and how to make one.
class ORVO_CORE_EXPORT OrvSymbolLayerV2AbstractMetadata
{
  public:
    OrvSymbolLayerV2AbstractMetadata( const QString &name, const QString &visibleName, OrvSymbolV2::SymbolType type )
      : mName( name ), mVisibleName( visibleName ), mType( type ) {}
    virtual ~OrvSymbolLayerV2AbstractMetadata() = default;

    QString name() const { return mName; }
    QString visibleName() const { return mVisibleName; }
    OrvSymbolV2::SymbolType type() const { return mType; }

    //! A new layer from properties, owned by the caller (null when none can be made).
    virtual OrvSymbolLayerV2 *createSymbolLayer( const OrvStringMap &map ) = 0;
    /**
     * A new editing widget for a layer of the type, owned by the caller. The
     * core makes no widgets: only a subclass written in Python gives one.
     */
    virtual QWidget *createSymbolLayerWidget( OrvVectorLayer *layer )
    {
      Q_UNUSED( layer );
      return nullptr;
    }
    virtual OrvSymbolLayerV2 *createSymbolLayerFromSld( QDomElement & ) { return nullptr; }

  protected:
    QString mName;
    QString mVisibleName;
    OrvSymbolV2::SymbolType mType;
};

typedef OrvSymbolLayerV2 *( *OrvSymbolLayerV2CreateFunc )( const OrvStringMap & );
typedef OrvSymbolLayerV2 *( *OrvSymbolLayerV2CreateFromSldFunc )( QDomElement & );

//! Metadata of a native layer type, made from its factories.
class ORVO_CORE_EXPORT OrvSymbolLayerV2Metadata : public OrvSymbolLayerV2AbstractMetadata
{
  public:
    OrvSymbolLayerV2Metadata( const QString &name, const QString &visibleName, OrvSymbolV2::SymbolType type,
                              OrvSymbolLayerV2CreateFunc pfCreate, OrvSymbolLayerV2CreateFromSldFunc pfCreateFromSld = nullptr )
      : OrvSymbolLayerV2AbstractMetadata( name, visibleName, type ), mCreateFunc( pfCreate ), mCreateFromSldFunc( pfCreateFromSld ) {}

    OrvSymbolLayerV2 *createSymbolLayer( const OrvStringMap &map ) override { return mCreateFunc ? mCreateFunc( map ) : nullptr; }
    OrvSymbolLayerV2 *createSymbolLayerFromSld( QDomElement &elem ) override { return mCreateFromSldFunc ? mCreateFromSldFunc( elem ) : nullptr; }

  protected:
    OrvSymbolLayerV2CreateFunc mCreateFunc;
    OrvSymbolLayerV2CreateFromSldFunc mCreateFromSldFunc;
};

/**
 * The symbol layer types by name. The registry owns its metadata; a type
 * whose name is taken already is refused (and its metadata deleted).
 */
class ORVO_CORE_EXPORT OrvSymbolLayerV2Registry
{
  public:
    OrvSymbolLayerV2Registry();
    ~OrvSymbolLayerV2Registry();

    static OrvSymbolLayerV2Registry *instance();

    OrvSymbolLayerV2AbstractMetadata *symbolLayerMetadata( const QString &name ) const;
    //! Takes metadata over; false (metadata deleted) for null or a name that is taken.
    bool addSymbolLayerType( OrvSymbolLayerV2AbstractMetadata *metadata );
    //! A new layer of the named type, owned by the caller; null for an unknown name.
    OrvSymbolLayerV2 *createSymbolLayer( const QString &name, const OrvStringMap &properties = OrvStringMap() ) const;
    OrvSymbolLayerV2 *createSymbolLayerFromSld( const QString &name, QDomElement &element ) const;
    QStringList symbolLayersForType( OrvSymbolV2::SymbolType type );
    //! A new layer of the default type of a symbol kind (null when there is none).
    static OrvSymbolLayerV2 *defaultSymbolLayer( OrvSymbolV2::SymbolType type );

  private:
    OrvSymbolLayerV2Registry( const OrvSymbolLayerV2Registry & ) = delete;
    QMap<QString, OrvSymbolLayerV2AbstractMetadata *> mMetadata;
    QStringList mOrder;
};

#endif
