#ifndef ORVGEOMETRYVALIDATOR_H
#define ORVGEOMETRYVALIDATOR_H

#include <QAtomicInt>
#include <QMutex>
#include <QThread>

#include "geometry/orvgeometry.h"

/**
 * Checks a geometry for validity problems: rings that are not closed or too
 * short, duplicate nodes, self-intersections, holes outside their shell,
 * overlapping polygons, and what GEOS finds. Run as a thread it reports
 * each problem through errorFound(); validateGeometry() checks at once.
 * A check that fails (throws) is reported as an error of its own; errors()
 * may be read while the thread runs.
 */
class ORVO_CORE_EXPORT OrvGeometryValidator : public QThread
{
    Q_OBJECT

  public:
    //! Validates a copy of geometry (none for a null pointer). The errors
    //! found are collected in the validator; the list given is only read.
    OrvGeometryValidator( const OrvGeometry *geometry, QList<OrvGeometry::Error> *errors = nullptr );
    ~OrvGeometryValidator() override;

    void run() override;
    //! Asks a running check to finish early.
    void stop();
    //! Records one problem: appended to the errors and emitted.
    void addError( const OrvGeometry::Error &e );
    //! The errors found so far (and those given at construction).
    QList<OrvGeometry::Error> errors() const;

    static void validateGeometry( const OrvGeometry *g, QList<OrvGeometry::Error> &errors );

  signals:
    void errorFound( const OrvGeometry::Error & );

  private:
    void check();

    OrvGeometry mGeometry;
    mutable QMutex mErrorsMutex;
    QList<OrvGeometry::Error> mErrors;
    QAtomicInt mStop;
};

#endif
