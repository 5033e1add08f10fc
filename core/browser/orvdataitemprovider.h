#ifndef ORVDATAITEMPROVIDER_H
#define ORVDATAITEMPROVIDER_H

#include <QList>
#include <QMutex>
#include <QString>

#include "runtime/orvo_core_export.h"

class OrvDataItem;

/**
 * Makes browser items for paths: the directory item asks each registered
 * provider for an item for each of its entries.
 */
class ORVO_CORE_EXPORT OrvDataItemProvider
{
  public:
    virtual ~OrvDataItemProvider() = default;

    virtual QString name() = 0;
    //! OrvDataProvider::DataCapability bits: which kinds of path the provider takes (File, Dir...).
    virtual int capabilities() = 0;
    //! A new item for \a path (the caller owns it), or null.
    virtual OrvDataItem *createDataItem( const QString &path, OrvDataItem *parentItem ) = 0;

    /**
     * Whether createDataItem() may run on a population worker (and be given
     * a null parent there). Providers of the core library say so; any
     * other provider, one written in Python among them, is asked on the
     * directory item's own thread.
     */
    virtual bool worksOnAnyThread() const { return false; }
};

/**
 * The providers the browser asks for items, in the order they were added.
 * The file providers of the core library come first. The registry owns its
 * providers: one it is given stays alive until the library closes, also
 * after it was removed (a directory may be asking it on a worker).
 */
class ORVO_CORE_EXPORT OrvDataItemProviderRegistry
{
  public:
    static OrvDataItemProviderRegistry *instance();

    //! Adds \a provider (null and providers held already are ignored).
    void addProvider( OrvDataItemProvider *provider );
    //! Takes \a provider out of the list; it is kept until the library closes.
    void removeProvider( OrvDataItemProvider *provider );
    QList<OrvDataItemProvider *> providers() const;

  private:
    OrvDataItemProviderRegistry();
    ~OrvDataItemProviderRegistry();
    OrvDataItemProviderRegistry( const OrvDataItemProviderRegistry & ) = delete;
    OrvDataItemProviderRegistry &operator=( const OrvDataItemProviderRegistry & ) = delete;

    mutable QMutex mMutex;
    QList<OrvDataItemProvider *> mProviders;
    QList<OrvDataItemProvider *> mRemoved;
};

#endif // ORVDATAITEMPROVIDER_H
