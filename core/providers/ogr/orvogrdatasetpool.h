#ifndef ORVOGRDATASETPOOL_H
#define ORVOGRDATASETPOOL_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gdal.h>

/**
 * Data sets that feature iterators opened and let go, kept open for the next
 * iterator over the same file: opening a GeoPackage costs milliseconds, far
 * more than a small request. A data set is used by one iterator at a time.
 * One kept is handed out again only while every file it reads (the file,
 * a SQLite write-ahead log or journal, a shapefile's tables, indexes, code
 * page and projection, and whatever else the driver lists) has the same
 * identity, size, modification and change time, and a SQLite database the
 * same change counter and schema cookie, as when the data set was opened;
 * otherwise it is closed and a new one opened, so that writes by this
 * process or another are seen, also where the writer set the file's time
 * back. Local files only; other sources are opened each time. Thread-safe.
 *
 * SQLite-based files (GeoPackage, SpatiaLite) get a page cache of up to
 * SQLITE_CACHE_MB: a map read through a spatial index visits the table's
 * pages out of order, and with SQLite's default 2 MB cache most of them are
 * read again from the file for every feature. A data set kept for the next
 * iterator keeps its cache warm.
 */
class OrvOgrDatasetPool
{
  public:
    /**
     * A read-only data set of \a path (through \a driver when it is not
     * empty, with its \a openOptions): one kept that is still current and
     * was opened with the same options, or a new one. Null when it
     * cannot be opened. Of the data sets kept, one last used to read
     * \a layer comes first: its page cache holds that layer's pages, so
     * readers of several layers of one file on several threads each find
     * their own layer's pages where they left them. Give it back with
     * give() or close it.
     */
    static GDALDatasetH take( const QString &path, const QByteArray &driver, const QString &layer = QString(),
                              const QStringList &openOptions = QStringList() );

    /**
     * Gives back \a ds, which take() returned for \a path, \a driver and \a openOptions. The
     * caller has reset the filters, ignored fields and reading of the layers
     * it used, \a layer the last it read. The data set is kept, or closed
     * when the pool is full or the file is not a local one.
     */
    static void give( const QString &path, const QByteArray &driver, GDALDatasetH ds, const QString &layer = QString(),
                      const QStringList &openOptions = QStringList() );

    /**
     * What a reader noted under \a key about the data set \a ds, which
     * take() handed out: it lives as long as the data set stays open, kept
     * or handed out again, and goes with it. Empty when nothing was noted
     * (or the data set is not a local file's).
     */
    static QByteArray note( GDALDatasetH ds, const QString &key );
    //! Notes \a value under \a key about \a ds (see note()); a data set holds a few notes, the latest.
    static void setNote( GDALDatasetH ds, const QString &key, const QByteArray &value );
};

#endif
