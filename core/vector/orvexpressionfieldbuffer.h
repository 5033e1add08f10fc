#ifndef ORVEXPRESSIONFIELDBUFFER_H
#define ORVEXPRESSIONFIELDBUFFER_H

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QMutex>
#include <QString>

#include "expressions/orvexpression.h"
#include "feature/orvfield.h"
#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"

/**
 * A layer's expression fields: virtual fields whose values an expression
 * computes from each feature. Readers on other threads copy the entries
 * (expressions()) while the main thread changes them: both hold a lock.
 */
class ORVO_CORE_EXPORT OrvExpressionFieldBuffer
{
  public:
    struct ExpressionField
    {
      ExpressionField() = default;
      ExpressionField( const QString &exp, const OrvField &fld )
        : expression( exp )
        , cachedExpression( exp )
        , field( fld )
      {}

      QString expression;
      OrvExpression cachedExpression;
      OrvField field;
    };

    OrvExpressionFieldBuffer() = default;
    OrvExpressionFieldBuffer( const OrvExpressionFieldBuffer &other )
      : mExpressions( other.expressions() )
    {}
    OrvExpressionFieldBuffer &operator=( const OrvExpressionFieldBuffer &other )
    {
      const QList<ExpressionField> copy = other.expressions();
      QMutexLocker locker( &mMutex );
      mExpressions = copy;
      return *this;
    }

    //! Adds a field computed by \a exp.
    void addExpression( const QString &exp, const OrvField &fld );
    //! Removes the entry at \a index; an index out of range changes nothing.
    void removeExpression( int index );
    void renameExpression( int index, const QString &name );
    void updateExpression( int index, const QString &exp );
    //! Writes the entries as "expressionfields" under \a layer_node.
    void writeXml( QDomNode &layer_node, QDomDocument &document ) const;
    //! Reads the entries of an "expressionfields" element of \a layer_node, replacing the current ones.
    void readXml( const QDomNode &layer_node );
    //! Appends the expression fields to \a flds.
    void updateFields( OrvFields &flds );

    QList<ExpressionField> expressions() const
    {
      QMutexLocker locker( &mMutex );
      return mExpressions;
    }

  private:
    mutable QMutex mMutex;
    QList<ExpressionField> mExpressions;
};

#endif
