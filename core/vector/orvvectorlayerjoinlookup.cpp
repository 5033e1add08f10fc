#include "vector/orvvectorlayerjoinlookup.h"

#include "expressions/orvexpression_p.h"
#include "vector/orvvectorlayer.h"

#include <algorithm>
#include <cmath>

namespace
{
  //! The number \a v compares as, when it compares as one; false for NaN and non-numbers.
  bool numberOf( const QVariant &v, double &out )
  {
    if ( !OrvExpressionUtils::isDoubleSafe( v ) )
      return false;
    out = v.userType() == QMetaType::QString ? v.toString().trimmed().toDouble() : v.toDouble();
    if ( std::isnan( out ) )
      return false;
    out += 0.0; // -0 and 0 are one key
    return true;
  }
}

OrvVectorLayerJoinLookup::OrvVectorLayerJoinLookup( OrvVectorLayer *joinLayer, int joinField, const QVector<int> &joinedIndices, Mode mode )
  : mJoinLayer( joinLayer )
  , mJoinField( joinField )
  , mJoinedIndices( joinedIndices )
  , mMode( mode )
  , mEquals( QStringLiteral( "\"l\" = \"r\"" ) )
{
  OrvFields pair;
  pair.append( OrvField( QStringLiteral( "l" ) ) );
  pair.append( OrvField( QStringLiteral( "r" ) ) );
  mContext.setFields( pair );
  mEquals.prepare( &mContext );
  mPair = OrvFeature( pair );
}

QString OrvVectorLayerJoinLookup::unreadable( OrvVectorLayer *joinLayer )
{
  // A join layer whose source could not be opened (again, at a reload) has
  // no rows to give: that is no answer, not "no match".
  if ( joinLayer && !joinLayer->isValid() )
    return QStringLiteral( "the join layer %1 cannot be read: %2" ).arg( joinLayer->name(), joinLayer->error().summary() );
  return QString();
}

void OrvVectorLayerJoinLookup::read()
{
  mRead = true;
  if ( !mJoinLayer )
    return;
  mReadError = unreadable( mJoinLayer );
  if ( !mReadError.isEmpty() )
    return;
  OrvFeatureIterator it = mJoinLayer->getFeatures( OrvFeatureRequest().setFlags( OrvFeatureRequest::NoGeometry ) );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    const QVariant value = f.attribute( mJoinField );
    // NULL equals nothing.
    if ( OrvExpressionUtils::isNull( value ) )
      continue;
    const int row = mValues.size();
    mValues << value;
    OrvAttributes joined;
    joined.reserve( mJoinedIndices.size() );
    for ( int idx : qAsConst( mJoinedIndices ) )
      joined << f.attribute( idx );
    mJoined << joined;
    double number;
    const bool numeric = numberOf( value, number );
    if ( numeric )
      mByNumber[number] << row;
    if ( value.userType() == QMetaType::QString )
      mByText[value.toString()] << row;
    else if ( !numeric && !OrvExpressionUtils::isDoubleSafe( value ) )
      mOthers << row;
  }
  // Rows read short of the layer's would answer "no match" for the others.
  mReadError = it.readError();
}

OrvAttributes OrvVectorLayerJoinLookup::askJoinLayer( const QVariant &literal )
{
  const QString text = OrvExpression::quotedValue( literal );
  const auto known = mAsked.constFind( text );
  if ( known != mAsked.constEnd() )
    return known.value();
  OrvAttributes joined;
  mReadError = unreadable( mJoinLayer );
  if ( !mReadError.isEmpty() )
    return joined;
  if ( mJoinLayer && mJoinField < mJoinLayer->fields().count() )
  {
    const QString filter = QStringLiteral( "%1 = %2" ).arg( OrvExpression::quotedColumnRef( mJoinLayer->fields().at( mJoinField ).name() ), text );
    OrvFeatureIterator it = mJoinLayer->getFeatures( OrvFeatureRequest().setFilterExpression( filter ).setFlags( OrvFeatureRequest::NoGeometry ).setLimit( 1 ) );
    OrvFeature f;
    if ( it.nextFeature( f ) )
    {
      joined.reserve( mJoinedIndices.size() );
      for ( int idx : qAsConst( mJoinedIndices ) )
        joined << f.attribute( idx );
    }
    else if ( !it.readError().isEmpty() )
    {
      mReadError = it.readError();
      return OrvAttributes();
    }
  }
  mAsked.insert( text, joined );
  return joined;
}

QVariant OrvVectorLayerJoinLookup::literalOf( const QVariant &key )
{
  switch ( key.userType() )
  {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::QString:
      return key;
    case QMetaType::Double:
      if ( std::isfinite( key.toDouble() ) )
        return key;
      break;
    default:
      break;
  }
  // As the filter's text would be read.
  OrvExpression literal( OrvExpression::quotedValue( key ) );
  return literal.hasParserError() ? QVariant() : literal.evaluate();
}

bool OrvVectorLayerJoinLookup::matches( int row, const QVariant &literal )
{
  mPair.setAttribute( 0, mValues.at( row ) );
  mPair.setAttribute( 1, literal );
  mContext.setFeature( mPair );
  const QVariant result = mEquals.evaluate( &mContext );
  return !OrvExpressionUtils::isNull( result ) && result.toBool();
}

OrvAttributes OrvVectorLayerJoinLookup::joined( const QVariant &key )
{
  if ( !mReadError.isEmpty() )
    return OrvAttributes();
  const QVariant literal = literalOf( key );
  if ( OrvExpressionUtils::isNull( literal ) )
    return OrvAttributes();
  if ( mMode == ByKey )
    return askJoinLayer( literal );
  if ( !mRead )
    read();
  if ( !mReadError.isEmpty() )
    return OrvAttributes();
  const QVector<int> *candidates = nullptr;
  double number;
  if ( numberOf( literal, number ) )
  {
    const auto it = mByNumber.constFind( number );
    if ( it != mByNumber.constEnd() )
      candidates = &it.value();
  }
  else if ( literal.userType() == QMetaType::QString && !OrvExpressionUtils::isDoubleSafe( literal ) )
  {
    const auto it = mByText.constFind( literal.toString() );
    if ( it != mByText.constEnd() )
      candidates = &it.value();
  }
  else
  {
    // A key of another kind: each row in turn.
    for ( int row = 0; row < mValues.size(); ++row )
    {
      if ( matches( row, literal ) )
        return mJoined.at( row );
    }
    return OrvAttributes();
  }
  // The first in the layer's order of both lists.
  static const QVector<int> none;
  const QVector<int> &a = candidates ? *candidates : none;
  const QVector<int> &b = mOthers;
  int i = 0, j = 0;
  while ( i < a.size() || j < b.size() )
  {
    const int row = j >= b.size() || ( i < a.size() && a.at( i ) < b.at( j ) ) ? a.at( i++ ) : b.at( j++ );
    if ( matches( row, literal ) )
      return mJoined.at( row );
  }
  return OrvAttributes();
}
