#ifndef ORVSHAPEFILEREADER_H
#define ORVSHAPEFILEREADER_H

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

#include "geometry/orvabstractgeometryv2.h"
#include "providers/ogr/orvogrbox.h"
#include "providers/ogr/orvogrdirectreader.h"

/**
 * Reads a plain shapefile (.shp, .shx, .dbf) with ordinary buffered reads:
 * records in the order of the .shx, the shapes of the simple 2D kinds and
 * the attributes of text, number and date columns, straight from the bytes.
 * It answers only what it can answer exactly as the OGR driver would: every
 * record or value it cannot read that way is reported as such, and the
 * caller reads it through OGR.
 *
 * The files are read with pread(), never mapped: a file that another program
 * truncates meanwhile gives short reads, not a bus error.
 *
 * Its steps go through the records in order: record() is the one stepped to.
 */
class OrvShapefileReader : public OrvOgrDirectReader
{
  public:
    //! What a record or a value read into.
    enum Result
    {
      Done,       //!< read
      Deleted,    //!< the row is marked deleted: OGR skips it
      ThroughOgr, //!< not readable here exactly as OGR reads it
    };

    //! A box as the files store it: not normalized.
    using Box = OrvOgrBox;

    //! A column of the .dbf.
    struct Column
    {
      QByteArray name;
      char type = 0;
      int offset = 0;
      int width = 0;
      int decimals = 0;
    };

    OrvShapefileReader() = default;
    ~OrvShapefileReader() override;
    OrvShapefileReader( const OrvShapefileReader & ) = delete;
    OrvShapefileReader &operator=( const OrvShapefileReader & ) = delete;

    /**
     * Opens the shapefile at \a path (a .shp beside its .shx and .dbf) when
     * its headers are sound and agree with each other: false otherwise, and
     * for shape types other than point, polyline, polygon and multipoint.
     */
    bool open( const QString &path );
    void close();

    int recordCount() const { return mRecords; }
    //! The index of the record the last step went to.
    int record() const { return mRecord; }
    //! The shape type of the file's header (1, 3, 5 or 8).
    int shapeType() const { return mShapeType; }
    //! The bounds in the .shp header.
    const Box &headerBounds() const { return mBounds; }
    const QVector<Column> &columns() const { return mColumns; }

    /**
     * Reads row \a index of the .dbf; Deleted for a row marked deleted,
     * ThroughOgr when it cannot be read.
     */
    Result readRow( int index );

    /**
     * The value of \a column in the row read last, as \a type (String, Int,
     * LongLong, Double or Date), into \a value; ThroughOgr when its bytes are
     * not a clean value of that type. Text that is not plain ASCII is decoded
     * as UTF-8 when \a utf8 is set, as Latin-1 when \a latin1 is set, and
     * otherwise left to OGR.
     */
    Result value( int column, QVariant::Type type, bool utf8, bool latin1, QVariant &value ) const;

    /**
     * Reads the shape of record \a index into \a geometry (null for a null
     * shape). \a hasBox tells whether the record stores a bounding box (every
     * kind but points), given in \a box; \a envelope is the box of the
     * vertices. ThroughOgr for records that are corrupt or that OGR builds
     * differently (polygons of several rings, unclosed rings, parts of too
     * few points, NaN coordinates).
     */
    Result readShape( int index, std::unique_ptr<OrvAbstractGeometryV2> &geometry, bool &hasBox, Box &box, Box &envelope );

  protected:
    Step nextRow() override;
    void restart() override;

  private:
    //! A file read through a window that moves as records are asked for.
    class File
    {
      public:
        ~File();
        bool open( const QString &path );
        void close();
        qint64 size() const { return mSize; }
        //! \a length bytes at \a offset; null when the file has not got them.
        const char *read( qint64 offset, int length );

      private:
        int mFd = -1;
        qint64 mSize = 0;
        std::vector<char> mBuffer;
        qint64 mStart = 0;
        qint64 mLength = 0;
    };

    //! The companion of \a shp with extension \a ext (tried as written, then upper case).
    static QString companion( const QString &shp, const char *ext );

    File mShp;
    File mDbf;
    //! Offsets and content lengths of the records, in bytes, from the .shx.
    std::vector<qint64> mOffsets;
    std::vector<int> mLengths;
    int mRecords = 0;
    //! The record of the last step: -1 before the first.
    int mRecord = -1;
    int mShapeType = 0;
    Box mBounds;
    QVector<Column> mColumns;
    int mHeaderLength = 0;
    int mRecordLength = 0;
    const char *mRow = nullptr;
    std::vector<double> mPoints;
    std::vector<int> mStarts;
};

#endif
