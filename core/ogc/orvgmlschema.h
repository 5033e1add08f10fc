#ifndef ORVGMLSCHEMA_H
#define ORVGMLSCHEMA_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include "types/orverror.h"
#include "feature/orvfield.h"
#include "runtime/orvo_core_export.h"

/**
 * What describes one feature class of a GML schema: its name, its path in
 * the document, its fields and the names of its geometry properties.
 */
class ORVO_CORE_EXPORT OrvGmlFeatureClass
{
  public:
    OrvGmlFeatureClass() = default;
    OrvGmlFeatureClass( const QString &name, const QString &path );

    QList<OrvField> &fields() { return mFields; }
    const QList<OrvField> &fields() const { return mFields; }
    //! Index of the field with this name, -1 when there is none.
    int fieldIndex( const QString &name ) const;
    QString path() const { return mPath; }
    QStringList &geometryAttributes() { return mGeometryAttributes; }
    const QStringList &geometryAttributes() const { return mGeometryAttributes; }

  private:
    QString mName;
    QString mPath;
    QList<OrvField> mFields;
    QStringList mGeometryAttributes;
};

/**
 * The feature classes of GML data, read from an XML schema (parseXSD) or
 * guessed from the data itself (guessSchema). Properties typed with GML
 * geometry property types are geometry attributes; the others become fields
 * (integers, reals, dates and date-times keep their type, the rest are
 * strings). What cannot be read is reported in error().
 */
class ORVO_CORE_EXPORT OrvGmlSchema : public QObject
{
    Q_OBJECT

  public:
    OrvGmlSchema();

    bool parseXSD( const QByteArray &xml );
    bool guessSchema( const QByteArray &data );

    QStringList typeNames() const;
    QList<OrvField> fields( const QString &typeName );
    QStringList geometryAttributes( const QString &typeName );
    OrvError error() const { return mError; }

    //! The feature classes, by type name.
    QMap<QString, OrvGmlFeatureClass> featureClasses() const { return mFeatureClassMap; }

    //! True for the local name of a GML geometry element ("Point", "MultiSurface", ...).
    static bool isGeometryElement( const QString &localName );

  private:
    QMap<QString, OrvGmlFeatureClass> mFeatureClassMap;
    OrvError mError;
};

#endif
