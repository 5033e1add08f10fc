// Native side of the expression benchmark, loaded into the benchmark's
// Python process: builds the features in memory and evaluates prepared
// expressions over them, one pass per call, so that the Python side can
// time both in interleaved pairs.
#include <QString>
#include <QVector>

#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "geometry/orvgeometry.h"

namespace
{
  unsigned long long gState = 12345;
  unsigned rnd()
  {
    gState = gState * 6364136223846793005ULL + 1442695040888963407ULL;
    return unsigned( gState >> 33 );
  }

  struct Work
  {
    OrvFields fields;
    QVector<OrvFeature> features;
    OrvExpression expression;
    OrvExpressionContext context;

    explicit Work( const QString &text )
      : expression( text )
    {
      fields.append( OrvField( "pop", QVariant::Int ) );
      fields.append( OrvField( "name", QVariant::String ) );
      context.setFields( fields );
    }
  };
}

extern "C"
{
  // The same values, in the same order, as the Python side's generator.
  void *bench_attribute_work( int n )
  {
    static const char *names[] = { "Aveiro", "Braga", "Amadora", "Lisbon", "Porto", "Almada", "Faro", "Evora" };
    Work *w = new Work( QStringLiteral( "\"pop\" * 2 > 1000 AND name LIKE 'A%'" ) );
    w->features.reserve( n );
    for ( int i = 0; i < n; ++i )
    {
      OrvFeature f( w->fields, i );
      const int pop = int( rnd() % 2000 );
      f.setAttributes( OrvAttributes() << pop << QString( names[rnd() % 8] ) );
      w->features << f;
    }
    w->expression.prepare( &w->context );
    return w;
  }

  void *bench_geometry_work( int n )
  {
    Work *w = new Work( QStringLiteral( "area(buffer($geometry, 10))" ) );
    for ( int i = 0; i < n; ++i )
    {
      OrvFeature f( w->fields, i );
      const double x = rnd() % 100000, y = rnd() % 100000;
      f.setGeometry( OrvGeometry::fromWkt( QStringLiteral( "POLYGON((%1 %2, %3 %2, %3 %4, %1 %4, %1 %2))" ).arg( x ).arg( y ).arg( x + 5 ).arg( y + 3 ) ) );
      w->features << f;
    }
    w->expression.prepare( &w->context );
    return w;
  }

  // One pass over the work's features: the sum of the expression's values.
  double bench_evaluate( void *work )
  {
    Work *w = static_cast<Work *>( work );
    double total = 0;
    for ( const OrvFeature &f : w->features )
    {
      w->context.setFeature( f );
      total += w->expression.evaluate( &w->context ).toDouble();
    }
    return total;
  }

  void bench_free( void *work )
  {
    delete static_cast<Work *>( work );
  }
}
