#ifndef ORVCOORDINATETRANSFORM_H
#define ORVCOORDINATETRANSFORM_H

#include <QMutex>
#include <QObject>
#include <QPolygonF>
#include <QString>
#include <QVector>

#include "crs/orvcoordinatereferencesystem.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "types/orvrectangle.h"

class QDomDocument;
class QDomNode;

/**
 * Transforms coordinates from a source CRS to a destination CRS and back,
 * with PROJ. Coordinates are always given and returned longitude/easting
 * first, whatever the axis order of the CRS definitions.
 *
 * Failures (a point outside a projection's domain, non-finite input, no
 * transformation between the CRSs) throw OrvCsException with PROJ's message.
 * While either CRS is invalid the transform passes coordinates through.
 * A transform may be used from several threads; its calls are serialised.
 */
class ORVO_CORE_EXPORT OrvCoordinateTransform : public QObject
{
    Q_OBJECT

  public:
    enum TransformDirection
    {
      ForwardTransform,
      ReverseTransform
    };

    OrvCoordinateTransform();
    OrvCoordinateTransform( const OrvCoordinateReferenceSystem &theSource, const OrvCoordinateReferenceSystem &theDest );
    //! From internal CRS ids.
    OrvCoordinateTransform( long theSourceSrsId, long theDestSrsId );
    //! From two WKT definitions.
    OrvCoordinateTransform( const QString &theSourceWkt, const QString &theDestWkt );
    //! From a CRS number of \a theSourceCRSType and a destination WKT.
    OrvCoordinateTransform( long theSourceSrid, const QString &theDestWkt,
                            OrvCoordinateReferenceSystem::CrsType theSourceCRSType = OrvCoordinateReferenceSystem::PostgisCrsId );
    ~OrvCoordinateTransform() override;

    //! A new transform between the same CRSs with the same datum transforms.
    OrvCoordinateTransform *clone() const;

    void setSourceCrs( const OrvCoordinateReferenceSystem &theCRS );
    void setDestCRS( const OrvCoordinateReferenceSystem &theCRS );
    //! Sets the destination CRS by internal id.
    void setDestCRSID( long theCRSID );

    OrvCoordinateReferenceSystem sourceCrs() const { return mSourceCRS; }
    OrvCoordinateReferenceSystem destCRS() const { return mDestCRS; }

    OrvPoint transform( const OrvPoint &p, TransformDirection direction = ForwardTransform ) const;
    OrvPoint transform( double x, double y, TransformDirection direction = ForwardTransform ) const;
    //! The rectangle spanned by the two transformed corners.
    OrvRectangle transform( const OrvRectangle &theRect, TransformDirection direction = ForwardTransform ) const;

    /**
     * The bounding box of the transformed rectangle, from points densified
     * along its edges. A box that crosses the antimeridian in a geographic
     * destination spans all longitudes, or with \a handle180Crossover runs
     * east past 180 degrees.
     */
    OrvRectangle transformBoundingBox( const OrvRectangle &theRect, TransformDirection direction = ForwardTransform,
                                       bool handle180Crossover = false ) const;

    void transformInPlace( double &x, double &y, double &z, TransformDirection direction = ForwardTransform ) const;
    //! Transforms the three arrays in place; \a z may be empty (heights of zero).
    void transformInPlace( QVector<double> &x, QVector<double> &y, QVector<double> &z,
                           TransformDirection direction = ForwardTransform ) const;
    void transformPolygon( QPolygonF &poly, TransformDirection direction = ForwardTransform ) const;
    //! Transforms \a numPoint coordinates held in the three arrays, in place.
    void transformCoords( int numPoint, double *x, double *y, double *z, TransformDirection direction = ForwardTransform ) const;

    bool isInitialised() const { return mInitialisedFlag; }
    bool isShortCircuited() const { return mShortCircuit; }

    //! Builds the transformation from the current CRSs and datum transforms.
    void initialise();

    //! Reads a transform written by writeXML() (the element itself or its parent).
    bool readXML( const QDomNode &theNode );
    //! Appends a "coordinatetransform" element to \a theNode.
    bool writeXML( QDomNode &theNode, QDomDocument &theDoc ) const;

    //! PROJ definition of the datum transformation with this EPSG number ("" when unknown).
    static QString datumTransformString( int datumTransform );

    /**
     * Facts about the datum transformation with this EPSG number: its number,
     * the PROJ definitions of its source and target CRSs, its remarks and
     * scope, whether it is the preferred (first) transformation between its
     * CRSs and whether it is deprecated. False when there is none.
     */
    static bool datumTransformCrsInfo( int datumTransform, int &epsgNr, QString &srcProjection, QString &dstProjection,
                                       QString &remarks, QString &scope, bool &preferred, bool &deprecated );

    int sourceDatumTransform() const { return mSourceDatumTransform; }
    void setSourceDatumTransform( int dt ) { mSourceDatumTransform = dt; }
    int destinationDatumTransform() const { return mDestinationDatumTransform; }
    void setDestinationDatumTransform( int dt ) { mDestinationDatumTransform = dt; }

  signals:
    //! Emitted when coordinates that cannot be transformed (not finite) are given.
    void invalidTransformInput() const;

  private:
    void transformArrays( int count, double *x, double *y, double *z, TransformDirection direction ) const;
    //! Whether the direction takes projected coordinates into longitudes and latitudes in degrees.
    bool intoLongitudes( TransformDirection direction ) const;
    void release();

    bool mShortCircuit = false;
    bool mInitialisedFlag = false;
    OrvCoordinateReferenceSystem mSourceCRS;
    OrvCoordinateReferenceSystem mDestCRS;

    mutable QMutex mMutex;
    struct pj_ctx *mContext = nullptr;
    struct PJconsts *mTransform = nullptr;
    QString mInitError;

    int mSourceDatumTransform = -1;
    int mDestinationDatumTransform = -1;
};

#endif
