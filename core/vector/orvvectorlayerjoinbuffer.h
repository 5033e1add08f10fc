#ifndef ORVVECTORLAYERJOINBUFFER_H
#define ORVVECTORLAYERJOINBUFFER_H

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QVector>

#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"
#include "vector/orvvectorjoininfo.h"

class OrvMapLayer;
class OrvVectorLayer;

typedef QList<OrvVectorJoinInfo> OrvVectorJoinList;

/**
 * The joins of a vector layer: adds and removes them, appends their fields
 * to the layer's fields, tells which join a joined field comes from, builds
 * the memory caches of cached joins, and reads and writes the joins as XML.
 *
 * A joined field is named by the join's prefix and the join layer's field
 * name; a null prefix stands for the join layer's name and an underscore.
 *
 * The layer's readers (feature sources made on any thread) take copies of
 * the joins and fill the memory caches while the main thread adds, removes
 * or dirties joins: the list is read and changed under a lock held only to
 * copy or change it, never while a join layer is read (which may call
 * Python), and a cache is read from the join layer outside the lock and
 * kept only when its join was not dirtied meanwhile.
 */
class ORVO_CORE_EXPORT OrvVectorLayerJoinBuffer : public QObject
{
    Q_OBJECT

  public:
    explicit OrvVectorLayerJoinBuffer( OrvVectorLayer *layer = nullptr );
    ~OrvVectorLayerJoinBuffer() override;

    /**
     * Adds a join; false when the same join is there already, or when it
     * would close a cycle of joins (see closesCycle()). A cached join fills
     * its cache.
     */
    bool addJoin( const OrvVectorJoinInfo &joinInfo );
    /**
     * Whether a join to the layer \a joinLayerId would close a cycle: that
     * layer is this buffer's layer, or its joins, followed through the
     * layers of the registry, lead back to it. A layer's fields and features
     * would then take in their own again without end.
     */
    bool closesCycle( const QString &joinLayerId ) const;
    //! Removes the joins to \a joinLayerId; false when there is none.
    bool removeJoin( const QString &joinLayerId );
    //! Appends the joined fields to \a fields.
    void updateFields( OrvFields &fields );
    //! Builds the memory cache of every cached join.
    void createJoinCaches();
    void writeXml( QDomNode &layer_node, QDomDocument &document ) const;
    /**
     * Reads the joins of \a layer_node in place of the buffer's. A join
     * that would close a cycle is left out, and a message saying so goes to
     * \a errors (and to the message log).
     */
    void readXml( const QDomNode &layer_node, QStringList *errors = nullptr );
    bool containsJoins() const;
    //! A copy of the joins (with their caches as they now are).
    OrvVectorJoinList vectorJoins() const;
    /**
     * The join that the field \a index of \a fields comes from, and in
     * \a sourceFieldIndex the index of the field in the join layer; null
     * when the field is not joined. The pointer is into the buffer's list:
     * for the main thread, until joins are next added or removed.
     */
    const OrvVectorJoinInfo *joinForFieldIndex( int index, const OrvFields &fields, int &sourceFieldIndex ) const;
    //! Index in \a fields of the first field of \a info; -1 when none.
    int joinedFieldsOffset( const OrvVectorJoinInfo *info, const OrvFields &fields ) const;
    //! Indexes in \a joinLayer's fields of the names in \a joinFieldsSubset.
    static QVector<int> joinSubsetIndices( OrvVectorLayer *joinLayer, const QStringList &joinFieldsSubset );
    //! The join layer's field indexes that \a info adds to the layer, in order.
    static QVector<int> joinedFieldIndices( const OrvVectorJoinInfo &info, OrvVectorLayer *joinLayer );
    //! The name a joined field takes.
    static QString joinedFieldName( const OrvVectorJoinInfo &info, OrvVectorLayer *joinLayer, const QString &name );
    //! A new buffer with the same joins, for the same layer; the caller owns it.
    OrvVectorLayerJoinBuffer *clone() const;

  signals:
    void joinedFieldsChanged();

  private slots:
    void joinedLayerUpdatedFields();
    //! The join layer's rows changed: its caches are read again when next used.
    void joinedLayerDataChanged();

  private:
    /**
     * Reads the rows of \a joinInfo's join layer into \a cache; false with
     * \a error set when the join layer cannot be read to its end.
     */
    static bool readJoinLayer( const OrvVectorJoinInfo &joinInfo, QHash<QString, OrvAttributes> &cache, int &joinField, QString &error );
    //! Marks the caches of the joins to \a joinLayerId (every join when empty) dirty.
    void markDirty( const QString &joinLayerId );
    void connectJoinLayer( const OrvVectorJoinInfo &joinInfo );
    //! Takes up the joins to \a added, a layer that has just come into the registry.
    void joinLayerAdded( OrvMapLayer *added );

    OrvVectorLayer *mLayer = nullptr;
    //! Guards mVectorJoins.
    mutable QMutex mMutex;
    OrvVectorJoinList mVectorJoins;
};

#endif
