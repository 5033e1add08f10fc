#ifndef ORVVECTORLAYEREDITPASSTHROUGH_H
#define ORVVECTORLAYEREDITPASSTHROUGH_H

#include "orvo_core_export.h"
#include "orvvectorlayereditbuffer.h"

/**
 * An edit buffer that buffers nothing: each edit is checked as the buffer
 * checks it, then written straight through the provider (for providers
 * whose edits sit in a transaction of their own). Undo is not possible.
 */
class ORVO_CORE_EXPORT OrvVectorLayerEditPassthrough : public OrvVectorLayerEditBuffer
{
    Q_OBJECT

  public:
    explicit OrvVectorLayerEditPassthrough( OrvVectorLayer *layer );

    bool isModified() const override;
    bool addFeature( OrvFeature &f ) override;
    bool addFeatures( OrvFeatureList &features ) override;
    bool deleteFeature( OrvFeatureId fid ) override;
    bool deleteFeatures( const OrvFeatureIds &fids ) override;
    bool changeGeometry( OrvFeatureId fid, OrvGeometry *geom ) override;
    bool changeAttributeValue( OrvFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue = QVariant() ) override;
    bool changeAttributeValues( OrvFeatureId fid, const OrvAttributeMap &newValues, const OrvAttributeMap &oldValues ) override;
    bool addAttribute( const OrvField &field ) override;
    bool deleteAttribute( int attr ) override;
    bool renameAttribute( int attr, const QString &newName ) override;
    bool commitChanges( QStringList &commitErrors ) override;
    void rollBack() override;

  private:
    //! Whether the provider took the last edit; records the change of state.
    bool written( bool ok );
    bool mModified = false;
};

#endif
