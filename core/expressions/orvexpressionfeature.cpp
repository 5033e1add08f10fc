/*
 * Gives expression evaluation typed access to the feature and fields stored as variants in a
 * context, and does the arithmetic on dates, times and intervals. Lookups copy the variant into a
 * holder supplied by the caller and return a pointer into it, so the holder must outlive the
 * pointer. Intervals are computed as seconds in a double and turned into milliseconds when they
 * shift a date or time.
 */
#include "expressions/orvexpressionfeature_p.h"
#include "expressions/orvexpressioncontext.h"
#include "expressions/orvexpression_p.h"

#include "feature/orvfeature.h"
#include "feature/orvfields.h"

#include "types/orvinterval.h"

using namespace OrvExpressionUtils;

const OrvFeature *OrvExpressionFeature::contextFeature( const OrvExpressionContext *context, QVariant &holder )
{
  if ( !context )
    return nullptr;
  holder = context->featureVariant();
  // The exact type check must come before the cast below, which reinterprets the variant's raw
  // storage and converts nothing.
  if ( holder.userType() != qMetaTypeId<OrvFeature>() )
    return nullptr;
  return reinterpret_cast<const OrvFeature *>( holder.constData() );
}

const OrvFields *OrvExpressionFeature::contextFields( const OrvExpressionContext *context, QVariant &holder )
{
  if ( !context )
    return nullptr;
  holder = context->fieldsVariant();
  if ( holder.userType() != qMetaTypeId<OrvFields>() )
    return nullptr;
  return reinterpret_cast<const OrvFields *>( holder.constData() );
}

void OrvExpressionFeature::setContextFeature( OrvExpressionContext &context, const OrvFeature *feature )
{
  if ( feature )
  {
    context.setFeature( *feature );
    context.setFields( *feature->fields() );
  }
}

void OrvExpressionFeature::setContextFields( OrvExpressionContext &context, const OrvFields *fields )
{
  if ( fields )
    context.setFields( *fields );
}

int OrvExpressionFeature::fieldIndex( const OrvExpressionContext *context, const QString &name )
{
  // The holder is local, so the fields pointer must not leave this function; only the index does.
  QVariant holder;
  const OrvFields *fields = contextFields( context, holder );
  return fields ? fields->fieldNameIndex( name ) : -1;
}

bool OrvExpressionFeature::hasFields( const OrvExpressionContext *context )
{
  QVariant holder;
  const OrvFields *fields = contextFields( context, holder );
  return fields && fields->count() > 0;
}

bool OrvExpressionFeature::isInterval( const QVariant &v )
{
  return v.userType() == qMetaTypeId<OrvInterval>();
}

double OrvExpressionFeature::intervalSeconds( const QVariant &v )
{
  return v.value<OrvInterval>().seconds();
}

QVariant OrvExpressionFeature::makeInterval( double seconds, bool valid )
{
  OrvInterval i( seconds );
  i.setValid( valid );
  return QVariant::fromValue( i );
}

QVariant OrvExpressionFeature::intervalFromString( const QString &text )
{
  const OrvInterval i = OrvInterval::fromString( text );
  // Text that does not parse gives an invalid variant, not a variant holding an invalid interval.
  if ( !i.isValid() )
    return QVariant();
  return QVariant::fromValue( i );
}

QDateTime OrvExpressionFeature::addInterval( const QDateTime &d, const OrvInterval *i, int sign )
{
  if ( !i || !i->isValid() )
    return d;
  return d.addMSecs( qint64( sign * i->seconds() * 1000.0 ) );
}

// Writes result only when it returns true. The order of the cases matters: two intervals are
// settled first, so later branches see at most one.
bool OrvExpressionFeature::dateArithmetic( bool plus, const QVariant &l, const QVariant &r, QVariant &result, OrvExpression *parent )
{
  bool error = false;
  const bool li = isInterval( l ), ri = isInterval( r );
  if ( li && ri )
  {
    result = makeInterval( plus ? intervalSeconds( l ) + intervalSeconds( r ) : intervalSeconds( l ) - intervalSeconds( r ) );
    return true;
  }
  // An interval minus anything but an interval is refused, so from here an interval on the left
  // implies addition.
  if ( ( li && !plus ) || ( !li && !ri && !isDateTimeSafe( l ) && !isDateTimeSafe( r ) ) )
    return false;
  if ( li || ri )
  {
    const QVariant &d = li ? r : l;
    const double secs = intervalSeconds( li ? l : r ) * ( plus ? 1 : -1 );
    if ( d.userType() == QMetaType::QTime )
    {
      // QTime wraps at midnight: 23:30 plus 3600 seconds gives 00:30, with no day carried.
      result = d.toTime().addMSecs( int( secs * 1000.0 ) );
      return true;
    }
    const QDateTime dt = getDateTime( d, parent, error );
    if ( error )
      return false;
    result = dt.addMSecs( qint64( secs * 1000.0 ) );
    return true;
  }
  // Differences of dates or times give intervals.
  if ( plus )
  {
    // date + time gives a date-time
    if ( l.userType() == QMetaType::QDate && r.userType() == QMetaType::QTime )
    {
      result = QDateTime( l.toDate(), r.toTime() );
      return true;
    }
    if ( l.userType() == QMetaType::QTime && r.userType() == QMetaType::QDate )
    {
      result = QDateTime( r.toDate(), l.toTime() );
      return true;
    }
    return false;
  }
  if ( l.userType() == QMetaType::QTime && r.userType() == QMetaType::QTime )
  {
    // msecsTo counts from its object to its argument, hence the swapped operands: 10:00 - 08:30
    // gives 5400 seconds, and the reverse gives -5400.
    result = makeInterval( r.toTime().msecsTo( l.toTime() ) / 1000.0 );
    return true;
  }
  // Two plain times never get here, so at least one operand is converted from another type.
  const QDateTime a = getDateTime( l, parent, error ), b = getDateTime( r, parent, error );
  if ( error )
    return false;
  result = makeInterval( b.msecsTo( a ) / 1000.0 );
  return true;
}
