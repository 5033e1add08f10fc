// Native driver of the expression benchmark: builds the features in memory
// and evaluates prepared expressions over them. Prints seconds per run.
#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "geometry/orvgeometry.h"

static unsigned long long gState = 12345;
static unsigned rnd() { gState = gState * 6364136223846793005ULL + 1442695040888963407ULL; return unsigned( gState >> 33 ); }

int main( int argc, char **argv )
{
  QCoreApplication app( argc, argv );
  const int n = argc > 1 ? atoi( argv[1] ) : 1000000;
  const int ng = argc > 2 ? atoi( argv[2] ) : 100000;
  OrvFields fields;
  fields.append( OrvField( "pop", QVariant::Int ) );
  fields.append( OrvField( "name", QVariant::String ) );
  static const char *names[] = { "Aveiro", "Braga", "Amadora", "Lisbon", "Porto", "Almada", "Faro", "Evora" };
  QVector<OrvFeature> features;
  features.reserve( n );
  for ( int i = 0; i < n; ++i )
  {
    OrvFeature f( fields, i );
    f.setAttributes( OrvAttributes() << int( rnd() % 2000 ) << QString( names[rnd() % 8] ) );
    features << f;
  }
  OrvExpression e( "\"pop\" * 2 > 1000 AND name LIKE 'A%'" );
  OrvExpressionContext ctx;
  ctx.setFields( fields );
  e.prepare( &ctx );
  // Each figure is the best of a few runs, the least disturbed by the machine.
  const int runs = 5;
  QElapsedTimer t;
  double best = 0;
  int hits = 0;
  for ( int run = 0; run < runs; ++run )
  {
    t.start();
    hits = 0;
    for ( const OrvFeature &f : features )
    {
      ctx.setFeature( f );
      if ( e.evaluate( &ctx ).toBool() )
        ++hits;
    }
    const double elapsed = t.nsecsElapsed() / 1e9;
    best = run == 0 ? elapsed : std::min( best, elapsed );
  }
  printf( "attribute %d %d %.3f\n", n, hits, best );

  QVector<OrvFeature> geoms;
  for ( int i = 0; i < ng; ++i )
  {
    OrvFeature f( fields, i );
    const double x = rnd() % 100000, y = rnd() % 100000;
    f.setGeometry( OrvGeometry::fromWkt( QStringLiteral( "POLYGON((%1 %2, %3 %2, %3 %4, %1 %4, %1 %2))" ).arg( x ).arg( y ).arg( x + 5 ).arg( y + 3 ) ) );
    geoms << f;
  }
  OrvExpression g( "area(buffer($geometry, 10))" );
  double total = 0;
  for ( int run = 0; run < runs; ++run )
  {
    t.restart();
    total = 0;
    for ( const OrvFeature &f : geoms )
    {
      ctx.setFeature( f );
      total += g.evaluate( &ctx ).toDouble();
    }
    const double elapsed = t.nsecsElapsed() / 1e9;
    best = run == 0 ? elapsed : std::min( best, elapsed );
  }
  printf( "geometry %d %.1f %.3f\n", ng, total, best );
  return 0;
}
