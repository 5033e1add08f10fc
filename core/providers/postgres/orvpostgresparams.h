#ifndef ORVPOSTGRESPARAMS_H
#define ORVPOSTGRESPARAMS_H

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <libpq-fe.h>

/**
 * The bound parameters of one statement ($1, $2...): values travel apart
 * from the SQL text, so no value can change what a statement does. Text
 * values go in text format, bytes (geometries as WKB, bytea) in binary.
 */
class OrvPostgresParams
{
  public:
    //! Type ids of the parameters that need one; 0 lets the server infer it.
    enum TypeOid : Oid
    {
      Unknown = 0,
      Bool = 16,
      Bytea = 17,
      Int8 = 20,
      Text = 25,
      Float8 = 701,
    };

    //! Adds a value and returns its placeholder ("$3"); a null or invalid value is SQL NULL.
    QString add( const QVariant &value, Oid type = Unknown );
    //! Adds a text value; refused (false in ok()) when it holds a NUL character.
    QString addText( const QString &value, Oid type = Unknown );
    //! Adds raw bytes in binary format.
    QString addBytes( const QByteArray &value, Oid type = Bytea );
    QString addNull( Oid type = Unknown );

    int count() const { return mValues.size(); }
    //! False once a value could not be bound (a NUL in a text value).
    bool ok() const { return mOk; }
    QString error() const { return mError; }

    //! Arrays in the form PQexecParams takes; valid while this object lives.
    const Oid *types() const { return mTypes.constData(); }
    const char *const *values() const;
    const int *lengths() const { return mLengths.constData(); }
    const int *formats() const { return mFormats.constData(); }

  private:
    QString push( const QByteArray &value, bool null, Oid type, int format );

    QVector<QByteArray> mValues;
    QVector<Oid> mTypes;
    QVector<int> mLengths;
    QVector<int> mFormats;
    QVector<bool> mNull;
    mutable QVector<const char *> mPointers;
    bool mOk = true;
    QString mError;
};

#endif
