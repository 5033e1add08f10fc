#ifndef ORVPOSTGRESSHAREDDATA_H
#define ORVPOSTGRESSHAREDDATA_H

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "providers/postgres/orvpostgresconn.h"
#include "providers/postgres/orvpostgresparams.h"

/**
 * What the provider and its feature sources share about one table: the
 * quoted names, the fields and their types, the feature id key, the
 * subset, the id map of keys that are not integers, and the connection
 * of a transaction the layer takes part in. A source keeps it alive for
 * its iterators after the provider is gone.
 */
class OrvPostgresSharedData
{
  public:
    //! How feature ids come from the table's key.
    enum KeyKind
    {
      KeyNone, //!< no key: ids are row numbers of each read, and the table cannot be edited
      KeyInt,  //!< one int2/int4/int8 column: the value is the id
      KeyMap,  //!< other keys: each key gets an id on first sight, kept for the provider's life
    };

    QString connInfo;
    QString schema;
    QString table;
    QString quotedTable;
    QString geometryColumn;
    bool geography = false;
    int srid = 0;
    OrvFields fields;
    QVector<Oid> fieldTypes;
    KeyKind keyKind = KeyNone;
    QStringList keyColumns;
    QString subset;
    //! The rows of the geometry kind a layer opened with a type takes from a column of every kind ("" for all).
    QString kindCondition;

    //! The condition every read of the layer's rows meets: the subset and the kind ("" for none).
    QString rowCondition() const;
    //! The geometry column in SQL as a geometry (a geography column cast to one).
    QString geometryExpression() const;

    //! The id of a key read as text values; a new id for a new key.
    OrvFeatureId idForKey( const QStringList &key );
    //! The key of \a fid; empty when the id was never given out.
    QStringList keyForId( OrvFeatureId fid ) const;

    /**
     * The SQL condition selecting the row of \a fid ("pk" = $1), its
     * values added to \a params; empty when the id is unknown.
     */
    QString whereKey( OrvFeatureId fid, OrvPostgresParams &params ) const;

    //! A copy with other fields (after a change of the table's columns); ids and key map carry over.
    std::shared_ptr<OrvPostgresSharedData> withFields( const OrvFields &newFields, const QVector<Oid> &newTypes ) const;

    //! The connection of the transaction the layer is in; null when it reads on its own.
    OrvPostgresConnPtr transactionConn() const;
    void setTransactionConn( const OrvPostgresConnPtr &conn );

  private:
    //! Ids of keys that are not integers, shared by every copy of the record.
    struct IdMap
    {
      QMutex mutex;
      QHash<QString, OrvFeatureId> keyToId;
      QHash<OrvFeatureId, QStringList> idToKey;
      OrvFeatureId nextId = 1;
    };
    std::shared_ptr<IdMap> mKeyMap = std::make_shared<IdMap>();
    mutable QMutex mMutex;
    OrvPostgresConnPtr mTransactionConn;
};

typedef std::shared_ptr<OrvPostgresSharedData> OrvPostgresSharedDataPtr;

#endif
