// A project whose autoTransaction() is on edits the layers of one database
// connection together: each vector layer whose provider takes part in
// transactions joins the group of its connection as it enters the layer
// registry. Turned off, the groups go; a group whose layers are being edited
// stays until its editing has ended, so that no edit is rolled back by the
// switch.
#include "layers/orvmaplayerregistry.h"
#include "layers/orvproject.h"
#include "providers/orvtransaction.h"
#include "vector/orvtransactiongroup.h"
#include "vector/orvvectorlayer.h"

#include <QHash>
#include <QPointer>

namespace
{
  class AutoTransactionGroups : public QObject
  {
    public:
      static AutoTransactionGroups *instance()
      {
        static AutoTransactionGroups *groups = new AutoTransactionGroups;  // left to the process's end, as the registry
        return groups;
      }

      void setOn( bool on )
      {
        dropIdle();
        if ( on == mOn )
          return;
        mOn = on;
        OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
        if ( on )
        {
          connect( registry, &OrvMapLayerRegistry::layersAdded, this, &AutoTransactionGroups::addLayers );
          addLayers( registry->mapLayers().values() );
          return;
        }
        disconnect( registry, &OrvMapLayerRegistry::layersAdded, this, &AutoTransactionGroups::addLayers );
        for ( const QPointer<OrvTransactionGroup> &group : qAsConst( mGroups ) )
          if ( group )
            mRetiring << group;
        mGroups.clear();
        dropIdle();
      }

    private:
      static QString keyOf( OrvVectorLayer *layer )
      {
        return layer->providerType() + QLatin1Char( '\n' ) + OrvTransaction::connectionKey( layer->providerType(), layer->source() );
      }

      void addLayers( const QList<OrvMapLayer *> &layers )
      {
        dropIdle();
        for ( OrvMapLayer *mapLayer : layers )
        {
          OrvVectorLayer *layer = qobject_cast<OrvVectorLayer *>( mapLayer );
          if ( !layer || !layer->isValid() || !OrvTransaction::supportsTransaction( layer ) )
            continue;
          QPointer<OrvTransactionGroup> &group = mGroups[keyOf( layer )];
          if ( !group )
            group = new OrvTransactionGroup( this );
          group->addLayer( layer );
        }
      }

      static bool editing( const OrvTransactionGroup *group )
      {
        for ( OrvVectorLayer *layer : group->layers() )
          if ( layer->isEditable() )
            return true;
        return false;
      }

      /**
       * Deletes the groups of a setting turned off whose layers are not
       * being edited; one still edited stays (its transaction holds the
       * edits) until a later change of the setting or of the registry finds
       * it idle. Never called from a signal of a group's own layers.
       */
      void dropIdle()
      {
        for ( int i = mRetiring.size() - 1; i >= 0; --i )
        {
          OrvTransactionGroup *group = mRetiring.at( i );
          if ( !group )
            mRetiring.removeAt( i );
          else if ( !editing( group ) )
          {
            mRetiring.removeAt( i );
            delete group;
          }
        }
      }

      bool mOn = false;
      QHash<QString, QPointer<OrvTransactionGroup>> mGroups;
      QList<QPointer<OrvTransactionGroup>> mRetiring;
  };

  void handleAutoTransaction( OrvProject *, bool on )
  {
    AutoTransactionGroups::instance()->setOn( on );
  }

  const bool sAutoTransactionRegistered = ( OrvProject::setAutoTransactionHandler( handleAutoTransaction ), true );
}
