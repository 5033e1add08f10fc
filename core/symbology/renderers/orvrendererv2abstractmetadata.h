#ifndef ORVRENDERERV2ABSTRACTMETADATA_H
#define ORVRENDERERV2ABSTRACTMETADATA_H

#include <QDomElement>
#include <QFlags>
#include <QIcon>
#include <QString>

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvobjectwatch.h"

class OrvFeatureRendererV2;
class OrvStyleV2;
class OrvVectorLayer;
class QWidget;

/**
 * Describes a renderer type to the renderer registry: its name (the "type"
 * of saved renderers), the name shown to users, an icon, the layers it
 * suits, and how renderers of the type are made from saved XML and SLD.
 */
class ORVO_CORE_EXPORT OrvRendererV2AbstractMetadata
{
  public:
    enum LayerType
    {
      PointLayer = 1,
      LineLayer = 2,
      PolygonLayer = 4,
      All = PointLayer | LineLayer | PolygonLayer
    };
    Q_DECLARE_FLAGS( LayerTypes, LayerType )

    OrvRendererV2AbstractMetadata( const QString &name, const QString &visibleName, const QIcon &icon = QIcon() )
      : mName( name )
      , mVisibleName( visibleName )
      , mIcon( icon )
    {}
    virtual ~OrvRendererV2AbstractMetadata() { OrvObjectWatch::destroyed( this ); }

    QString name() const { return mName; }
    QString visibleName() const { return mVisibleName; }
    QIcon icon() const { return mIcon; }
    void setIcon( const QIcon &icon ) { mIcon = icon; }

    virtual LayerTypes compatibleLayerTypes() const { return All; }
    //! A new renderer read from a saved "renderer-v2" element; null when none can be made.
    virtual OrvFeatureRendererV2 *createRenderer( QDomElement &elem ) = 0;
    //! A new renderer read from an SLD "FeatureTypeStyle" element; null when the type reads no SLD.
    virtual OrvFeatureRendererV2 *createRendererFromSld( QDomElement &elem, Orvo::GeometryType geomType )
    {
      Q_UNUSED( elem );
      Q_UNUSED( geomType );
      return nullptr;
    }
    /**
     * A new configuration widget for \a renderer on \a layer, owned by the
     * caller. The core makes no widgets: only a subclass written in Python
     * gives one.
     */
    virtual QWidget *createRendererWidget( OrvVectorLayer *layer, OrvStyleV2 *style, OrvFeatureRendererV2 *renderer )
    {
      Q_UNUSED( layer );
      Q_UNUSED( style );
      Q_UNUSED( renderer );
      return nullptr;
    }

  protected:
    QString mName;
    QString mVisibleName;
    QIcon mIcon;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvRendererV2AbstractMetadata::LayerTypes )

typedef OrvFeatureRendererV2 *( *OrvRendererV2CreateFunc )( QDomElement & );
typedef OrvFeatureRendererV2 *( *OrvRendererV2CreateFromSldFunc )( QDomElement &, Orvo::GeometryType geomType );

//! Metadata of a renderer type whose factories are plain functions.
class ORVO_CORE_EXPORT OrvRendererV2Metadata : public OrvRendererV2AbstractMetadata
{
  public:
    OrvRendererV2Metadata( const QString &name, const QString &visibleName, OrvRendererV2CreateFunc pfCreate,
                           const QIcon &icon = QIcon(), OrvRendererV2CreateFromSldFunc pfCreateFromSld = nullptr,
                           LayerTypes layerTypes = All )
      : OrvRendererV2AbstractMetadata( name, visibleName, icon )
      , mCreateFunc( pfCreate )
      , mCreateFromSldFunc( pfCreateFromSld )
      , mLayerTypes( layerTypes )
    {}

    OrvFeatureRendererV2 *createRenderer( QDomElement &elem ) override { return mCreateFunc ? mCreateFunc( elem ) : nullptr; }
    OrvFeatureRendererV2 *createRendererFromSld( QDomElement &elem, Orvo::GeometryType geomType ) override
    {
      return mCreateFromSldFunc ? mCreateFromSldFunc( elem, geomType ) : nullptr;
    }
    LayerTypes compatibleLayerTypes() const override { return mLayerTypes; }

  protected:
    OrvRendererV2CreateFunc mCreateFunc;
    OrvRendererV2CreateFromSldFunc mCreateFromSldFunc;
    LayerTypes mLayerTypes;
};

#endif
