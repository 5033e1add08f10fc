/*
 * Converts between a scaling's settings and its expression text, and computes sizes from the
 * settings. Starting from settings, the text is written first, handed to the base class, and the
 * arguments are stored; starting from text, the node tree is walked to recover the settings. Both
 * routes fill the same fields, and size() works from those alone without evaluating the
 * expression. Text outside the recognised shape leaves the type Unknown, for which size() returns
 * 0.
 */
#include "expressions/orvscaleexpression.h"

#include <cmath>

namespace
{
  const double AREA_EXPONENT = 0.5;
  const double FLANNERY_EXPONENT = 0.57;

  // Accepts a literal that converts to double, with or without unary minus signs; each level flips
  // the sign on the way back, so -(-3) gives 3. Callers must ignore value when the result is
  // false, as a failed conversion may have written to it.
  bool literalNumber( const OrvExpression::Node *n, double &value )
  {
    if ( !n )
      return false;
    if ( n->nodeType() == OrvExpression::ntUnaryOperator )
    {
      const auto *u = static_cast<const OrvExpression::NodeUnaryOperator *>( n );
      if ( u->op() == OrvExpression::uoMinus && literalNumber( u->operand(), value ) )
      {
        value = -value;
        return true;
      }
      return false;
    }
    if ( n->nodeType() != OrvExpression::ntLiteral )
      return false;
    bool ok;
    value = static_cast<const OrvExpression::NodeLiteral *>( n )->value().toDouble( &ok );
    return ok;
  }
}

OrvScaleExpression::OrvScaleExpression( const QString &expression )
  : OrvExpression( expression )
{
  init();
}

OrvScaleExpression::OrvScaleExpression( Type type, const QString &baseExpression, double minValue, double maxValue,
                                        double minSize, double maxSize, double nullSize, double exponent )
  : OrvExpression( createExpression( type, baseExpression, minValue, maxValue, minSize, maxSize, nullSize, exponent ) )
  , mExpression( baseExpression )
  , mType( type )
  , mMinSize( minSize )
  , mMaxSize( maxSize )
  , mMinValue( minValue )
  , mMaxValue( maxValue )
  , mNullSize( nullSize )
  , mExponent( type == Area ? AREA_EXPONENT : type == Flannery ? FLANNERY_EXPONENT : type == Linear ? 1.0 : exponent )
{
}

void OrvScaleExpression::init()
{
  // Set first so that each early return below leaves the type Unknown.
  mType = Unknown;
  const Node *root = rootNode();
  if ( !root || root->nodeType() != ntFunction )
    return;
  const auto *coalesce = static_cast<const NodeFunction *>( root );
  const Function *cf = functionAt( coalesce->fnIndex() );
  if ( !cf || cf->name() != QLatin1String( "coalesce" ) || !coalesce->args() || coalesce->args()->count() != 2 )
    return;
  const Node *scale = coalesce->args()->list().at( 0 );
  double nullSize;
  if ( !scale || scale->nodeType() != ntFunction || !literalNumber( coalesce->args()->list().at( 1 ), nullSize ) )
    return;
  const auto *sf = static_cast<const NodeFunction *>( scale );
  const Function *f = functionAt( sf->fnIndex() );
  if ( !f || !sf->args() )
    return;
  const QList<Node *> args = sf->args()->list();
  const bool linear = f->name() == QLatin1String( "scale_linear" ) && args.size() == 5;
  const bool exp = f->name() == QLatin1String( "scale_exp" ) && args.size() == 6;
  if ( ( !linear && !exp ) || !args.at( 0 ) )
    return;
  // Argument i goes to slot i - 1, since argument 0 is the base expression. The last slot is the
  // exponent, which only scale_exp fills.
  double v[5] = { 0, 0, 0, 0, 1 };
  for ( int i = 1; i < args.size(); ++i )
    if ( !literalNumber( args.at( i ), v[i - 1] ) )
      return;
  mExpression = args.at( 0 )->dump();
  mMinValue = v[0];
  mMaxValue = v[1];
  mMinSize = v[2];
  mMaxSize = v[3];
  mNullSize = nullSize;
  if ( linear )
  {
    mType = Linear;
    mExponent = 1;
    return;
  }
  mExponent = v[4];
  // The exponent alone decides the type: 0.5 reads back as Area, 0.57 as Flannery and 2 as
  // Exponential.
  mType = qFuzzyCompare( mExponent, AREA_EXPONENT ) ? Area : qFuzzyCompare( mExponent, FLANNERY_EXPONENT ) ? Flannery : Exponential;
}

QString OrvScaleExpression::createExpression( Type type, const QString &baseExpr, double minValue, double maxValue,
    double minSize, double maxSize, double nullSize, double exponent )
{
  const QString n = QStringLiteral( "%1, %2, %3, %4" ).arg( minValue ).arg( maxValue ).arg( minSize ).arg( maxSize );
  switch ( type )
  {
    case Linear:
      return QStringLiteral( "coalesce(scale_linear(%1, %2), %3)" ).arg( baseExpr, n ).arg( nullSize );
    case Area:
    case Flannery:
    case Exponential:
    {
      const double e = type == Area ? AREA_EXPONENT : type == Flannery ? FLANNERY_EXPONENT : exponent;
      return QStringLiteral( "coalesce(scale_exp(%1, %2, %3), %4)" ).arg( baseExpr, n ).arg( e ).arg( nullSize );
    }
    case Unknown:
      break;
  }
  return QString();
}

double OrvScaleExpression::size( double value ) const
{
  // An empty value range would divide by zero below.
  if ( mType == Unknown || mMaxValue <= mMinValue )
    return 0;
  // Clamping keeps t between 0 and 1. For Area with values 0 to 100 and sizes 1 to 10, 25 gives t
  // = 0.25, a power of 0.5 and a size of 5.5.
  const double v = std::min( std::max( value, mMinValue ), mMaxValue );
  const double t = ( v - mMinValue ) / ( mMaxValue - mMinValue );
  return mMinSize + std::pow( t, mType == Linear ? 1.0 : mExponent ) * ( mMaxSize - mMinSize );
}
