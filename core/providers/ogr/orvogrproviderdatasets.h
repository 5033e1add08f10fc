#ifndef ORVOGRPROVIDERDATASETS_H
#define ORVOGRPROVIDERDATASETS_H

#include <memory>

#include <QString>
#include <QStringList>

struct OrvOgrSharedDataset;

/**
 * The data sets that the providers of one database file (GeoPackage,
 * SQLite) share: one per file and open mode, opened by the first provider
 * of the file and closed when the last one lets it go, so that n layers of
 * a file cost one data set (its catalogue read once, one connection) where
 * each opened its own. Every use of one holds its mutex. Iterators read
 * through data sets of their own (OrvOgrDatasetPool), so that reading on
 * several threads needs no lock of these.
 *
 * A shared data set is handed out only while it shows the file as it is:
 * one whose file was replaced at its path (another inode), or to which
 * another connection (of this process or another) committed since its
 * catalogue was read (SQLite's data version), is left to the providers that
 * hold it, and the next provider gets a new one. A provider that must see
 * the file as it now is (after a rollback, a reload, the end of a
 * transaction) asks for one opened since the file was last marked changed:
 * the first such request opens a new one, which the providers asking after
 * it share. Files of other drivers are not shared.
 */
class OrvOgrProviderDatasets
{
  public:
    /**
     * A data set of \a path opened for update or read-only: the one the
     * file's providers share, or a new one. With \a fresh, one opened since
     * changed() was last called for the file. One opened with the driver's
     * \a openOptions is the caller's own, not shared. Null when it cannot
     * be opened (GDAL's error tells why).
     */
    static std::shared_ptr<OrvOgrSharedDataset> acquire( const QString &path, bool update, bool fresh,
                                                         const QStringList &openOptions = QStringList() );

    /**
     * A data set of \a path to read the catalogue of: the one the file's
     * providers share for update when there is one, else a shared
     * read-only one. Null when it cannot be opened.
     */
    static std::shared_ptr<OrvOgrSharedDataset> forReading( const QString &path );

    //! Notes that \a path was changed in ways its shared data sets may not show.
    static void changed( const QString &path );
};

#endif
