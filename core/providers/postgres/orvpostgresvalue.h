#ifndef ORVPOSTGRESVALUE_H
#define ORVPOSTGRESVALUE_H

#include <QString>
#include <QVariant>

#include <libpq-fe.h>

/**
 * Reading values of the binary result format, and the field types they
 * become. Columns of a type not read here are selected as text.
 */
namespace OrvPostgresValue
{
  //! Type ids of the built-in types read in binary.
  enum BuiltinOid : Oid
  {
    BoolOid = 16,
    ByteaOid = 17,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
  };

  //! Whether values of \a type are read in binary (else the column is selected as text).
  bool readsBinary( Oid type );
  //! The field type a column of \a type becomes.
  QVariant::Type variantType( Oid type );
  //! Decodes one binary value of \a type; text for a type selected as text.
  QVariant decode( Oid type, const char *data, int length, QVariant::Type fieldType );

  //! A big-endian integer of the binary format.
  qint64 readInt64( const char *data );
  qint32 readInt32( const char *data );
}

#endif
