#ifndef ORVFIELDS_H
#define ORVFIELDS_H

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QStringList>

#include "feature/orvfield.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "runtime/orvtypes.h"

class OrvFieldsPrivate;

/**
 * The ordered fields of a layer or feature, with where each one comes
 * from. Implicitly shared.
 */
class ORVO_CORE_EXPORT OrvFields : public OrvWatchedValue
{
  public:
    enum FieldOrigin
    {
      OriginUnknown = 0,
      OriginProvider = 1,
      OriginJoin = 2,
      OriginEdit = 3,
      OriginExpression = 4,
    };

    OrvFields();
    OrvFields( const OrvFields &other );
    OrvFields &operator=( const OrvFields &other );
    virtual ~OrvFields();

    //! Exchanges the fields of this list and \a other. \note not available in Python bindings
    void swap( OrvFields &other ) noexcept { d.swap( other.d ); }

    void clear();
    /**
     * Appends a field. Refused (false) when the name is empty or a field of
     * that name exists already.
     */
    bool append( const OrvField &field, FieldOrigin origin = OriginProvider, int originIndex = -1 );
    //! Appends a field computed by an expression.
    bool appendExpressionField( const OrvField &field, int originIndex );
    //! Removes the field at \a fieldIdx; out-of-range indexes are ignored.
    void remove( int fieldIdx );
    //! Appends the fields of \a other that this list has not got yet.
    void extend( const OrvFields &other );

    bool isEmpty() const;
    int count() const;
    int size() const;
    bool exists( int i ) const;

    //! The field at \a i; \a i must be in range.
    OrvField at( int i ) const;
    OrvField field( int fieldIdx ) const;
    //! The field named \a name (a default field when there is none).
    OrvField field( const QString &name ) const;
    const OrvField &operator[]( int i ) const;
    OrvField &operator[]( int i );

    FieldOrigin fieldOrigin( int fieldIdx ) const;
    int fieldOriginIndex( int fieldIdx ) const;

    //! Index of the field named exactly \a fieldName, or -1.
    int indexFromName( const QString &fieldName ) const;
    //! Index of the field named \a fieldName, ignoring case when there is no exact match; -1 when none.
    int fieldNameIndex( const QString &fieldName ) const;

    OrvAttributeList allAttributesList() const;
    QList<OrvField> toList() const;
    QStringList names() const;

    //! An icon that shows the kind of value of the field at \a fieldIdx.
    QIcon iconForField( int fieldIdx ) const;

    //! True when both lists share one copy of their data (the same list, unchanged since it was copied).
    bool sharesDataWith( const OrvFields &other ) const { return d.constData() == other.d.constData(); }

    bool operator==( const OrvFields &other ) const;
    bool operator!=( const OrvFields &other ) const;

  private:
    QSharedDataPointer<OrvFieldsPrivate> d;
};

Q_DECLARE_METATYPE( OrvFields )

#endif
