#ifndef ORVFIELD_H
#define ORVFIELD_H

#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include "runtime/orvo_core_export.h"

class OrvFieldPrivate;

//! The attribute values of one feature, in field order.
typedef QVector<QVariant> OrvAttributes;

/**
 * One attribute field: name, value type, provider type name, length,
 * precision, comment, alias and default value expression. Implicitly
 * shared.
 */
class ORVO_CORE_EXPORT OrvField
{
  public:
    OrvField( const QString &name = QString(), QVariant::Type type = QVariant::Invalid, const QString &typeName = QString(),
              int len = 0, int prec = 0, const QString &comment = QString() );
    OrvField( const OrvField &other );
    OrvField &operator=( const OrvField &other );
    virtual ~OrvField();

    bool operator==( const OrvField &other ) const;
    bool operator!=( const OrvField &other ) const;

    QString name() const;
    //! The alias when there is one, else the name.
    QString displayName() const;
    QVariant::Type type() const;
    QString typeName() const;
    int length() const;
    int precision() const;
    QString comment() const;
    QString alias() const;
    QString defaultValueExpression() const;
    //! True for integer and floating point types.
    bool isNumeric() const;

    void setName( const QString &name );
    void setType( QVariant::Type type );
    void setTypeName( const QString &typeName );
    void setLength( int len );
    void setPrecision( int precision );
    void setComment( const QString &comment );
    void setAlias( const QString &alias );
    void setDefaultValueExpression( const QString &expression );

    //! The value as text for a user: "NULL" for nulls, decimals per the precision for doubles.
    QString displayString( const QVariant &v ) const;

    /**
     * Converts \a v in place to the field's type. A null value becomes a
     * null of the field's type. Returns false, leaving \a v unchanged, when
     * the value cannot be represented in the field's type (text that is no
     * number, a number outside an integer type's range).
     */
    bool convertCompatible( QVariant &v ) const;

    /**
     * As above; where the value stands for no value of the field's type,
     * \a error names the field and the value as Python's repr() writes it
     * ("field n: 'abc' is not a 32-bit integer"). Every write of a value
     * into a field (the edit buffer, each provider's writes, the file
     * writer) takes its value through this conversion.
     */
    bool convertCompatible( QVariant &v, QString *error ) const;

  private:
    QSharedDataPointer<OrvFieldPrivate> d;
};

Q_DECLARE_METATYPE( OrvField )

#endif
