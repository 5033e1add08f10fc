#ifndef ORVDELIMITEDTEXTSOURCE_H
#define ORVDELIMITEDTEXTSOURCE_H

#include <memory>

#include <QMutex>
#include <QPair>
#include <QVector>

#include "crs/orvcoordinatereferencesystem.h"
#include "providers/delimitedtext/orvdelimitedtextfile.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "types/orvrectangle.h"
#include "providers/orvspatialindex.h"
#include "types/orvo.h"

/**
 * What a delimited text provider learns of its file when it opens it,
 * shared with its feature sources: the reading options, the fields, where
 * each record starts, the geometry columns, the extent, and the spatial
 * index once a rectangle request has asked for it.
 *
 * Feature ids are the 1-based numbers of the valid records.
 */
class OrvDelimitedTextSource
{
  public:
    QString path;
    OrvDelimitedTextFile::Options options;
    bool useHeader = true;
    //! The decimal point of the numbers (of the coordinates too).
    QChar decimalPoint = QLatin1Char( '.' );
    OrvFields fields;
    //! Per field: its column in the file.
    QVector<int> fieldColumns;
    int xColumn = -1;
    int yColumn = -1;
    int wktColumn = -1;
    OrvCoordinateReferenceSystem crs;
    Orvo::WkbType geometryType = Orvo::WKBNoGeometry;
    OrvRectangle extent;
    //! Byte offset of every valid record, by feature id - 1.
    QVector<qint64> offsets;
    //! The file's size and time when it was read.
    QPair<qint64, qint64> stamp;

    //! The size and modification time (ms) of the file at \a path now.
    static QPair<qint64, qint64> stampOf( const QString &path );

    bool hasGeometry() const { return xColumn >= 0 || wktColumn >= 0; }

    /**
     * Fills \a f from the fields of one record: id, attributes (all of
     * them, or those of \a attributes when not empty) and, with
     * \a geometry, its geometry (none when the columns do not hold one).
     */
    void makeFeature( const QStringList &record, OrvFeatureId id, bool geometry, const OrvAttributeList &attributes,
                      OrvFeature &f ) const;
    //! The point of a record of x and y columns; false when it has none.
    bool pointOf( const QStringList &record, double &x, double &y ) const;
    //! The geometry of one record; null when it has none.
    OrvGeometry *geometryOf( const QStringList &record ) const;

    //! The spatial index of the features, built by the first call.
    OrvSpatialIndex *spatialIndex( const std::shared_ptr<OrvDelimitedTextSource> &self );

  private:
    QMutex mIndexMutex;
    std::unique_ptr<OrvSpatialIndex> mIndex;
};

#endif
