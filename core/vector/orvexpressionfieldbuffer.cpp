/*
 * Edits, stores and reads a list of expression fields behind one mutex. Methods that change the
 * list take the lock themselves, while writeXml() and updateFields() work on the copy that
 * expressions() returns. The mutex is not recursive, so calling expressions() with the lock held
 * would deadlock.
 */
#include "vector/orvexpressionfieldbuffer.h"

#include <QDomElement>
#include <QMutexLocker>

void OrvExpressionFieldBuffer::addExpression( const QString &exp, const OrvField &fld )
{
  QMutexLocker locker( &mMutex );
  mExpressions << ExpressionField( exp, fld );
}

void OrvExpressionFieldBuffer::removeExpression( int index )
{
  // Later entries move down by one, so indexes kept from before, including those given out by
  // updateFields(), no longer match.
  QMutexLocker locker( &mMutex );
  if ( index >= 0 && index < mExpressions.size() )
    mExpressions.removeAt( index );
}

void OrvExpressionFieldBuffer::renameExpression( int index, const QString &name )
{
  QMutexLocker locker( &mMutex );
  if ( index >= 0 && index < mExpressions.size() )
    mExpressions[index].field.setName( name );
}

void OrvExpressionFieldBuffer::updateExpression( int index, const QString &exp )
{
  QMutexLocker locker( &mMutex );
  if ( index < 0 || index >= mExpressions.size() )
    return;
  mExpressions[index].expression = exp;
  // The parsed expression must change together with its text, under the same lock, or a reader
  // could copy a mismatched pair.
  mExpressions[index].cachedExpression = OrvExpression( exp );
}

void OrvExpressionFieldBuffer::writeXml( QDomNode &layer_node, QDomDocument &document ) const
{
  QDomElement expressionFieldsElem = document.createElement( QStringLiteral( "expressionfields" ) );
  layer_node.appendChild( expressionFieldsElem );
  // The loop runs over a snapshot, without the lock.
  for ( const ExpressionField &fld : expressions() )
  {
    QDomElement fldElem = document.createElement( QStringLiteral( "field" ) );
    fldElem.setAttribute( QStringLiteral( "expression" ), fld.expression );
    fldElem.setAttribute( QStringLiteral( "name" ), fld.field.name() );
    fldElem.setAttribute( QStringLiteral( "precision" ), fld.field.precision() );
    fldElem.setAttribute( QStringLiteral( "comment" ), fld.field.comment() );
    fldElem.setAttribute( QStringLiteral( "length" ), fld.field.length() );
    fldElem.setAttribute( QStringLiteral( "type" ), static_cast<int>( fld.field.type() ) );
    fldElem.setAttribute( QStringLiteral( "typeName" ), fld.field.typeName() );
    expressionFieldsElem.appendChild( fldElem );
  }
}

void OrvExpressionFieldBuffer::readXml( const QDomNode &layer_node )
{
  // Entries are collected without the lock, which is held only for the final assignment. A missing
  // "expressionfields" element gives an empty list, so the current entries are dropped.
  QList<ExpressionField> read;
  const QDomElement expressionFieldsElem = layer_node.firstChildElement( QStringLiteral( "expressionfields" ) );
  for ( QDomElement fldElem = expressionFieldsElem.firstChildElement( QStringLiteral( "field" ) ); !fldElem.isNull();
        fldElem = fldElem.nextSiblingElement( QStringLiteral( "field" ) ) )
  {
    bool ok = false;
    int type = fldElem.attribute( QStringLiteral( "type" ) ).toInt( &ok );
    // The number is cast to an enum below, so "abc", "-1" or a value from UserType upwards becomes
    // Invalid first.
    if ( !ok || type < 0 || type >= static_cast<int>( QVariant::UserType ) )
      type = QVariant::Invalid;
    OrvField field( fldElem.attribute( QStringLiteral( "name" ) ), static_cast<QVariant::Type>( type ),
                    fldElem.attribute( QStringLiteral( "typeName" ) ), fldElem.attribute( QStringLiteral( "length" ) ).toInt(),
                    fldElem.attribute( QStringLiteral( "precision" ) ).toInt(), fldElem.attribute( QStringLiteral( "comment" ) ) );
    read << ExpressionField( fldElem.attribute( QStringLiteral( "expression" ) ), field );
  }
  QMutexLocker locker( &mMutex );
  mExpressions = read;
}

void OrvExpressionFieldBuffer::updateFields( OrvFields &flds )
{
  // The index is the position in the list, starting at 0, the same one removeExpression() and the
  // other editing methods take.
  int index = 0;
  for ( const ExpressionField &fld : expressions() )
    flds.appendExpressionField( fld.field, index++ );
}
