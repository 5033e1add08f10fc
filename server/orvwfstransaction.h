#ifndef ORVWFSTRANSACTION_H
#define ORVWFSTRANSACTION_H

#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QStringList>

#include "runtime/orvtypes.h"

class OrvAccessControl;
class OrvVectorLayer;
class OrvWFSProjectParser;

/**
 * A WFS Transaction (Insert, Update, Delete) given as XML. Every action is
 * checked (the project opens the layer to it, the access control allows it
 * and each feature it touches) and applied in the layers' edit buffers
 * before anything is written; then each layer's edits are committed, all
 * or nothing for the layer. A refused or failing action writes nothing.
 */
class OrvWfsTransaction
{
  public:
    OrvWfsTransaction( const OrvWFSProjectParser &parser, const OrvAccessControl *accessControl, const QString &version );
    ~OrvWfsTransaction();

    //! Runs \a xml; the transaction response. Throws a service exception for a request it cannot read.
    QByteArray execute( const QString &xml );

  private:
    OrvVectorLayer *layerFor( const QString &typeName, const QString &action );
    //! The ids of the features of \a layer an ogc:Filter selects.
    OrvFeatureIds selected( OrvVectorLayer *layer, const QDomElement &filter ) const;
    void insert( const QDomElement &element );
    void update( const QDomElement &element );
    void remove( const QDomElement &element );
    QByteArray response( bool success, const QString &message ) const;

    const OrvWFSProjectParser &mParser;
    const OrvAccessControl *mAccessControl = nullptr;
    QString mVersion;
    QList<OrvVectorLayer *> mEdited;
    QStringList mInsertedIds;
    int mUpdated = 0;
    int mDeleted = 0;
    //! Features inserted, per layer, in the order of the request (their ids are known once committed).
    QHash<OrvVectorLayer *, int> mInsertCounts;
};

#endif
