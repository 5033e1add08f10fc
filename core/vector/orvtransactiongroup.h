#ifndef ORVTRANSACTIONGROUP_H
#define ORVTRANSACTIONGROUP_H

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

#include "runtime/orvo_core_export.h"

#include "vector/orvvectorlayereditbuffer.h"

class OrvTransaction;
class OrvVectorLayer;

/**
 * Layers of one database connection edited together: when one of them
 * starts editing, all do, inside one transaction; when one commits or
 * rolls back, all do, and the transaction ends with them. A commit the
 * database refuses is reported through commitError(); the transaction is
 * rolled back, and every layer goes on editing in a new one with all the
 * edits it had, so nothing is lost.
 */
class ORVO_CORE_EXPORT OrvTransactionGroup : public QObject
{
    Q_OBJECT

  public:
    explicit OrvTransactionGroup( QObject *parent = nullptr );
    ~OrvTransactionGroup() override;

    /**
     * Adds \a layer: the first layer sets the group's connection and
     * provider; a layer of another connection or provider, or one whose
     * provider has no transactions, is refused (false).
     */
    bool addLayer( OrvVectorLayer *layer );
    QSet<OrvVectorLayer *> layers() const { return mLayers; }
    //! True when a layer of the group has edits not yet committed.
    bool modified() const;
    QString connString() const { return mConnString; }
    QString providerKey() const { return mProviderKey; }
    bool isEmpty() const { return mLayers.isEmpty(); }

  signals:
    void commitError( const QString &msg );

  private:
    void onEditingStarted();
    void onBeforeCommit();
    void onBeforeRollBack();
    void onEditingStopped();
    void layerDestroyed( QObject *layer );
    //! Creates and begins the group's transaction; false with \a error set when it cannot.
    bool beginTransaction( QString &error );
    void endTransaction();
    //! Keeps a copy of every layer's uncommitted edits.
    void keepEdits();
    //! Puts the kept edits back into the layers, editing again in a new transaction.
    void restoreEdits();
    //! After a refused commit that left the transaction running: every layer edits in it again.
    void resumeEditing( const QString &error );
    //! Writes the edits of the undo commands of \a savepoints (oldest first) into the new transaction.
    void writeAgain( const QStringList &savepoints );

    struct Edits
    {
      OrvFeatureMap addedFeatures;
      OrvFeatureIds deletedFeatureIds;
      OrvChangedAttributesMap changedAttributeValues;
      OrvGeometryMap changedGeometries;
      QList<OrvField> addedAttributes;
      OrvAttributeList deletedAttributeIds;
      OrvFieldNameMap renamedAttributes;
    };
    QHash<OrvVectorLayer *, Edits> mKeptEdits;

    QSet<OrvVectorLayer *> mLayers;
    QString mConnString;
    QString mProviderKey;
    std::unique_ptr<OrvTransaction> mTransaction;
    //! Set while the group itself starts or stops its layers' editing.
    bool mBusy = false;
    enum class Ending { None, Commit, RollBack };
    Ending mEnding = Ending::None;
};

#endif
