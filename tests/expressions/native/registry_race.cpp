// Test helper: uses the expression function registry from several native
// threads at once, its first use among them: half the threads read the
// registry's lists, the others register and remove functions and special
// columns of their own.
#include <atomic>
#include <thread>
#include <vector>

#include "expressions/orvexpression.h"

namespace
{
  class RaceFunction : public OrvExpression::Function
  {
    public:
      explicit RaceFunction( const QString &name )
        : Function( name, 0, QStringLiteral( "Custom" ) )
      {}
      QVariant func( const QVariantList &, const OrvExpressionContext *, OrvExpression * ) override { return 1; }
  };
}

extern "C" {

// Returns the number of wrong answers the readers saw (0 when all were right).
int orvtest_registry_race( int threads, int rounds )
{
  std::atomic<bool> go { false };
  std::atomic<int> wrong { 0 };
  std::vector<std::thread> workers;
  for ( int t = 0; t < threads; ++t )
  {
    workers.emplace_back( [&, t] {
      while ( !go )
        std::this_thread::yield();
      const QString name = QStringLiteral( "race_fn_%1" ).arg( t );
      for ( int r = 0; r < rounds; ++r )
      {
        if ( t % 2 == 0 )
        {
          // Only the pointers are looked at: another thread may delete its own function at any time.
          const QList<OrvExpression::Function *> functions = OrvExpression::Functions();
          if ( functions.size() < 50 || functions.contains( nullptr ) )
            ++wrong;
          const QList<OrvExpression::Function *> columns = OrvExpression::specialColumns();
          if ( columns.contains( nullptr ) )
            ++wrong;
          if ( !OrvExpression::BuiltinFunctions().contains( QStringLiteral( "abs" ) ) || OrvExpression::functionIndex( QStringLiteral( "abs" ) ) < 0 )
            ++wrong;
        }
        else
        {
          OrvExpression::registerFunction( new RaceFunction( name ), true );
          OrvExpression::setSpecialColumn( QStringLiteral( "$race_%1" ).arg( t ), r );
          OrvExpression::unregisterFunction( name );
          OrvExpression::unsetSpecialColumn( QStringLiteral( "$race_%1" ).arg( t ) );
        }
      }
    } );
  }
  go = true;
  for ( std::thread &w : workers )
    w.join();
  return wrong;
}
}
