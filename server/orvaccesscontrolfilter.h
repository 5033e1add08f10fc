#ifndef ORVACCESSCONTROLFILTER_H
#define ORVACCESSCONTROLFILTER_H

#include <QMultiMap>
#include <QString>
#include <QStringList>

#include "server/orvo_server_export.h"

class OrvFeature;
class OrvMapLayer;
class OrvServerInterface;
class OrvVectorLayer;

/**
 * Rules a server plug-in sets on layers and features: which layers may be
 * read or edited, which attributes are shown, which features are seen (a
 * filter expression and a subset string), which features may be edited,
 * and the key under which answers made with these rules may be cached. The
 * defaults allow everything and filter nothing.
 */
class ORVO_SERVER_EXPORT OrvAccessControlFilter
{
  public:
    struct LayerPermissions
    {
      bool canRead = false;
      bool canUpdate = false;
      bool canInsert = false;
      bool canDelete = false;
    };

    explicit OrvAccessControlFilter( OrvServerInterface *serverInterface ) : mServerInterface( serverInterface ) {}
    virtual ~OrvAccessControlFilter() = default;

    OrvServerInterface *serverInterface() const { return mServerInterface; }

    //! An expression that the features of \a layer must meet; empty for none.
    virtual QString layerFilterExpression( const OrvVectorLayer *layer ) const;
    //! A subset string (a condition in the provider's own language) that narrows \a layer; empty for none.
    virtual QString layerFilterSubsetString( const OrvVectorLayer *layer ) const;
    virtual LayerPermissions layerPermissions( const OrvMapLayer *layer ) const;
    //! The attributes of \a layer that may be shown, out of \a attributes.
    virtual QStringList authorizedLayerAttributes( const OrvVectorLayer *layer, const QStringList &attributes ) const;
    virtual bool allowToEdit( const OrvVectorLayer *layer, const OrvFeature &feature ) const;
    virtual QString cacheKey() const;

  private:
    OrvServerInterface *mServerInterface = nullptr;
};

typedef QMultiMap<int, OrvAccessControlFilter *> OrvAccessControlFilterMap;

#endif
