#ifndef ORVPOINTSEQUENCECURVEV2_H
#define ORVPOINTSEQUENCECURVEV2_H

#include <QVector>

#include "geometry/orvcurvev2.h"

/**
 * Common base of the curves stored as one sequence of points (line strings
 * and circular strings): the coordinates live in four implicitly shared
 * arrays (x, y, z, m), and everything that only reads or rewrites that
 * sequence is done here. How consecutive points are joined (straight
 * segments or arcs) is left to the subclasses.
 */
class ORVO_CORE_EXPORT OrvPointSequenceCurveV2 : public OrvCurveV2
{
  public:
    ~OrvPointSequenceCurveV2() override;

    //! The point at index i; a default point for an index outside the curve.
    OrvPointV2 pointN( int i ) const;
    //! Replaces the points; the curve takes the dimension of the first one.
    void setPoints( const QList<OrvPointV2> &points );

    void clear() override;

    bool fromWkb( OrvConstWkbPtr wkb ) override;
    bool fromWkt( const QString &wkt ) override;
    int wkbSize() const override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;

    OrvPointV2 startPoint() const override;
    OrvPointV2 endPoint() const override;
    int numPoints() const override { return mX.size(); }
    void points( QList<OrvPointV2> &pts ) const override;

    void transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d = OrvCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t ) override;
    bool moveVertex( OrvVertexId position, const OrvPointV2 &newPos ) override;

    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;

    //! Reads the curve's content from a parsed WKT node (no type check).
    bool fromWktNode( const OrvGeometryUtils::WktNode &node );
    //! Reads point count and points (after the header) stored with the
    //! dimension of type.
    void readPoints( OrvConstWkbPtr &wkb, OrvWKBTypes::Type type );
    //! Writes point count and points (no header).
    void writePoints( OrvWkbWriter &w ) const;
    QVector<OrvPointV2> pointVector() const;
    /**
     * Replaces the points by the given coordinate arrays (z and m empty when
     * the points have none; otherwise as long as x). The curve takes the
     * dimension they give. False, changing nothing, when the sizes differ.
     */
    bool setCoordinates( QVector<double> x, QVector<double> y, QVector<double> z = QVector<double>(), QVector<double> m = QVector<double>() );
    //! The x and y coordinates in order, numPoints() of each (for fast reading).
    const double *xData() const { return mX.constData(); }
    const double *yData() const { return mY.constData(); }

  protected:
    //! baseType is the flat type of the subclass (the type of an empty curve).
    explicit OrvPointSequenceCurveV2( OrvWKBTypes::Type baseType );
    OrvPointSequenceCurveV2( const OrvPointSequenceCurveV2 &other ) = default;
    OrvPointSequenceCurveV2 &operator=( const OrvPointSequenceCurveV2 &other );

    //! Reverses the order of the points in place.
    void reversePoints();
    //! Bounding box of the points themselves; a null-sized box when empty.
    OrvRectangle pointsBoundingBox() const;
    //! Inserts pt (with this curve's dimension) before index i.
    void insertPoint( int i, const OrvPointV2 &pt );
    //! Removes count points from index i.
    void removePoints( int i, int count = 1 );

    QVector<double> mX;
    QVector<double> mY;
    QVector<double> mZ;
    QVector<double> mM;

  private:
    //! The type of this curve for points of the given dimension.
    OrvWKBTypes::Type typeWithDimension( bool hasZ, bool hasM, bool is25D ) const;

    OrvWKBTypes::Type mBaseType;
};

#endif
