#ifndef ORVWFSTRANSACTION_H
#define ORVWFSTRANSACTION_H

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QStringList>

#include "runtime/orvtypes.h"
#include "server/orvlayerstatekeeper.h"

class OrvGeometry;
class OrvLayerView;
class OrvRequestAccess;
class OrvVectorLayer;
class OrvWFSProjectParser;

/**
 * A WFS Transaction (Insert, Update, Delete) given as XML. Every action is
 * checked (the project opens the layer to it, the access control allows it
 * and each feature it touches) and applied in the layers' edit buffers
 * before anything is written; a refused or failing action writes nothing.
 * Then the edits are committed: those of layers of one data source all or
 * none, in one transaction of the source; layers of other sources each on
 * their own, so that a source refusing its edits leaves those of sources
 * written before, which the response names.
 */
class OrvWfsTransaction
{
  public:
    OrvWfsTransaction( const OrvWFSProjectParser &parser, OrvRequestAccess &access, const QString &version );
    ~OrvWfsTransaction();

    //! Runs \a xml; the transaction response. Throws a service exception for a request it cannot read.
    QByteArray execute( const QString &xml );
    //! Whether execute() wrote the edits of some layer.
    bool wroteData() const { return !mCommitted.isEmpty(); }

  private:
    //! The view of the layer \a typeName names, being edited; Refused when \a action is not allowed on it.
    const OrvLayerView &layerFor( const QString &typeName, const QString &action );
    //! The ids of the features of the view's layer an ogc:Filter selects.
    OrvFeatureIds selected( const OrvLayerView &view, const QDomElement &filter ) const;
    void insert( const QDomElement &element );
    void update( const QDomElement &element );
    void remove( const QDomElement &element );
    /**
     * The GML geometry \a gml in the CRS of \a layer, from the CRS its
     * srsName (or else \a actionSrsName) names; a service exception for an
     * unreadable geometry or an unknown CRS.
     */
    OrvGeometry *layerGeometry( QDomElement gml, const QString &actionSrsName, const OrvVectorLayer *layer ) const;
    //! Writes the edits of every edited layer; Refused when a data source refuses them.
    void commit();
    //! Writes the edits of \a layers (of one data source when more than one) all or none.
    void commitTogether( const QList<OrvVectorLayer *> &layers );
    //! Commits \a layer's edits; the ids its inserted features were written with are noted in mInserted.
    bool commitLayer( OrvVectorLayer *layer );
    //! The features inserted into \a layers are not written after all (their source's transaction was rolled back).
    void forgetInserted( const QList<OrvVectorLayer *> &layers );
    //! The transaction response; \a locator names what failed (WFS 1.1.0's Action locator) when it did not succeed.
    QByteArray response( bool success, const QString &refusal, const QString &locator ) const;
    //! The ogc:FeatureId of each feature written by the Insert counted \a insert (by every Insert when it is -1).
    void appendInsertedIds( QDomDocument &doc, QDomElement &parent, int insert ) const;

    const OrvWFSProjectParser &mParser;
    OrvRequestAccess &mAccess;
    QString mVersion;
    //! Narrows the edited layers to their views (undone after the edits are done with).
    OrvLayerStateKeeper mKeeper;
    //! The layers edited, in the order of their first edit.
    QList<OrvVectorLayer *> mEdited;
    //! The layers whose edits were written.
    QList<OrvVectorLayer *> mCommitted;
    struct Counts
    {
      int inserted = 0;
      int updated = 0;
      int deleted = 0;
    };
    QHash<OrvVectorLayer *, Counts> mCounts;
    //! The features inserted, in order: their ids in the edit buffer until they are written, then those the data source gave them.
    struct Inserted
    {
      OrvVectorLayer *layer = nullptr;
      OrvFeatureId id = 0;
      QString handle;
      //! The Insert of the transaction that added it, counted from 0.
      int insert = 0;
      bool written = false;
      //! Whether a later Delete of the transaction took it out again (it is not written, and has no id of the source).
      bool deleted = false;
    };
    //! Whether the response names \a inserted: it was written, or taken out again by a transaction whose edits of its layer were written.
    bool answered( const Inserted &inserted ) const;
    QList<Inserted> mInserted;
    //! The Inserts of the transaction read so far.
    int mInserts = 0;
};

#endif
