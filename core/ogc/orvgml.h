#ifndef ORVGML_H
#define ORVGML_H

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * Reads the features of one type from GML 2 or 3 data: their attributes
 * (converted to the given fields; xsi:nil gives a null), their ids, the type
 * and extent of their geometries and the CRS named by srsName. Coordinates
 * of a CRS whose axis order is latitude first (named by URN or URL) are
 * swapped to x (easting, longitude) first; srsDimension is honoured.
 */
class ORVO_CORE_EXPORT OrvGml : public QObject
{
    Q_OBJECT

  public:
    OrvGml( const QString &typeName, const QString &geometryAttribute, const OrvFields &fields );
    ~OrvGml() override;

    //! Reads data; 0 on success, 1 when the data cannot be read (the reason goes to the message log).
    int getFeatures( const QByteArray &data, Orvo::WkbType *wkbType, OrvRectangle *extent = nullptr );
    //! Reads a file (path or file: URL) or an http(s) URL; credentials only go to the server when it asks.
    int getFeaturesUri( const QString &uri, Orvo::WkbType *wkbType, OrvRectangle *extent = nullptr,
                        const QString &userName = QString(), const QString &password = QString(), const QString &authcfg = QString() );

    QMap<qint64, OrvFeature *> featuresMap() const { return mFeatures; }
    QMap<qint64, QString> idsMap() const { return mIdMap; }
    OrvCoordinateReferenceSystem crs() const { return mCrs; }

  signals:
    void dataReadProgress( int progress );
    void totalStepsUpdate( int totalSteps );
    void dataProgressAndSteps( int progress, int totalSteps );

  private:
    void clear();
    //! Reads the features' geometries from a document that getFeatures() has
    //! read through and checked.
    void readGeometries( const QByteArray &data );

    QString mTypeName;
    QString mGeometryAttribute;
    OrvFields mFields;
    QMap<qint64, OrvFeature *> mFeatures;
    QMap<qint64, QString> mIdMap;
    OrvCoordinateReferenceSystem mCrs;
};

#endif
