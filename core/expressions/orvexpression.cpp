/*
 * Keeps the registry of expression functions and special columns that all threads share, and
 * implements the expression object that turns a text into a node tree, prepares it and evaluates
 * it. Evaluation walks the tree; Function::run() evaluates a call's arguments through the same
 * tree, pays for the work from the thread's time budget and then calls func(). Errors are kept as
 * text in the expression: callers ask hasParserError() after parsing and hasEvalError() after
 * prepare() or evaluate(), both of which first clear the earlier evaluation error. The registry is
 * guarded by one read-write lock, and a use count in each function puts off the deletion of an
 * unregistered one until its last evaluation has ended.
 */
#include "expressions/orvexpression.h"
#include "expressions/orvexpression_p.h"
#include "expressions/orvexpressioncontext.h"
#include "expressions/orvexpressionfeature_p.h"
#include "expressions/orvexpressionwalk.h"
#include "geometry/orvdistancearea.h"
#include "runtime/orvobjectwatch.h"
#include "runtime/orvoverridefailures.h"

#include <QElapsedTimer>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <memory>
#include <vector>

using namespace OrvExpressionUtils;

// ---------------------------------------------------------------- registry

namespace
{
  // A special column set with setSpecialColumn(): a function of no
  // arguments whose value is the stored one.
  class SpecialColumnFunction : public OrvExpression::Function
  {
    public:
      SpecialColumnFunction( const QString &name, const QVariant &value )
        : Function( name, 0, QStringLiteral( "Record" ) ), mValue( value ) {}
      QVariant func( const QVariantList &, const OrvExpressionContext *, OrvExpression * ) override { return mValue; }
      void setValue( const QVariant &value ) { mValue = value; }
    private:
      QVariant mValue;
  };

  // One index number runs through both lists: first the built-in functions, then the registered
  // ones, then the special columns. With 3 functions and 2 special columns, index 4 is the second
  // special column. The built-in functions stay in front, so an index below builtinCount marks a
  // function that must not be removed.
  struct Registry
  {
    QReadWriteLock lock{ QReadWriteLock::Recursive };
    QList<OrvExpression::Function *> functions;
    QList<OrvExpression::Function *> specialColumns;
    // Holds the aliases as well as the names, so it can be longer than builtinCount.
    QStringList builtinNames;
    int builtinCount = 0;
    QSet<OrvExpression::Function *> owned; // registered with ownership transfer
    QHash<QString, int> index; // lower-case name and aliases -> index

    // Adding or removing a function shifts the indexes behind it, those of the special columns
    // included, so the whole index is made anew. The caller holds the lock for writing. The first
    // entry to claim a name keeps it: an alias that an earlier function already uses is passed
    // over.
    void rebuildIndex()
    {
      index.clear();
      for ( int i = 0; i < functions.size(); ++i )
      {
        OrvExpression::Function *f = functions.at( i );
        if ( !index.contains( f->name().toLower() ) )
          index.insert( f->name().toLower(), i );
        const QStringList aliases = f->aliases();
        for ( const QString &a : aliases )
          if ( !index.contains( a.toLower() ) )
            index.insert( a.toLower(), i );
      }
      for ( int i = 0; i < specialColumns.size(); ++i )
        if ( !index.contains( specialColumns.at( i )->name().toLower() ) )
          index.insert( specialColumns.at( i )->name().toLower(), functions.size() + i );
    }
  };

  Registry &registry()
  {
    // Filled once, by whichever thread comes first; the others wait for it.
    static Registry *r = [] {
      Registry *fresh = new Registry;
      registerBuiltins( fresh->functions );
      fresh->builtinCount = fresh->functions.size();
      for ( OrvExpression::Function *f : qAsConst( fresh->functions ) )
      {
        fresh->builtinNames << f->name();
        fresh->builtinNames << f->aliases();
      }
      // The list was filled directly, without registerFunction(), so the index has to be built
      // here before any lookup by name can work.
      fresh->rebuildIndex();
      return fresh;
    }();
    return *r;
  }
}

QList<OrvExpression::Function *> OrvExpression::Functions()
{
  // Returns a copy of the list, so the caller can go through it without the lock. The functions in
  // it are not counted as in use; acquireFunction() does that.
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  return r.functions;
}

QStringList OrvExpression::BuiltinFunctions()
{
  // Set once with the registry, never changed.
  return registry().builtinNames;
}

bool OrvExpression::registerFunction( Function *function, bool transferOwnership )
{
  if ( !function )
    return false;
  Registry &r = registry();
  QWriteLocker locker( &r.lock );
  // A name is refused when any function, alias or special column already answers to it, whatever
  // its case. The aliases of the new function are not a reason to refuse it: rebuildIndex() leaves
  // a taken alias with its earlier holder.
  if ( r.index.contains( function->name().toLower() ) || r.functions.contains( function ) )
    return false;
  // Appending at the end leaves the indexes of the other functions as they were, but moves each
  // special column up by one; acquireFunction() finds those again by name.
  r.functions.append( function );
  if ( transferOwnership )
    r.owned.insert( function );
  r.rebuildIndex();
  return true;
}

bool OrvExpression::unregisterFunction( const QString &name )
{
  Registry &r = registry();
  Function *owned = nullptr;
  {
    QWriteLocker locker( &r.lock );
    const int i = r.index.value( name.toLower(), -1 );
    // Refuses built-in functions, special columns (their indexes start at functions.size()) and
    // unknown names, whose -1 is below builtinCount.
    if ( i < r.builtinCount || i >= r.functions.size() )
      return false;
    Function *f = r.functions.takeAt( i );
    if ( r.owned.remove( f ) )
      owned = f;
    r.rebuildIndex();
  }
  // Runs after the lock is let go, because the deletion may happen right here and calls the
  // destructor of a subclass. A function registered without ownership transfer is only taken out
  // of the list and stays with its owner.
  if ( owned )
    releaseWhenUnused( owned, [owned] { delete owned; } );
  return true;
}

void OrvExpression::cleanRegisteredFunctions()
{
  Registry &r = registry();
  QList<Function *> toDelete;
  {
    QWriteLocker locker( &r.lock );
    // Taking from the end stops exactly at the built-in functions. Functions that the registry
    // does not own are dropped from the list but not deleted.
    while ( r.functions.size() > r.builtinCount )
    {
      Function *f = r.functions.takeLast();
      if ( r.owned.remove( f ) )
        toDelete << f;
    }
    r.rebuildIndex();
  }
  for ( Function *f : qAsConst( toDelete ) )
    releaseWhenUnused( f, [f] { delete f; } );
}

// Finds a function and counts it as in use, so that unregistering it elsewhere cannot delete it
// during the call. Each non-null result must be given back with one releaseFunction(), or a
// pending deletion never runs. The index is a hint that may be stale after a change of the
// registry; the name decides unless it is empty.
OrvExpression::Function *OrvExpression::acquireFunction( int index, const QString &name )
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  const int count = r.functions.size() + r.specialColumns.size();
  auto at = [&r]( int i ) { return i < r.functions.size() ? r.functions.at( i ) : r.specialColumns.at( i - r.functions.size() ); };
  // The call names the function by its own name (an alias was resolved when
  // the call was parsed): the function at the index is nearly always it.
  if ( !name.isEmpty() && ( index < 0 || index >= count || at( index )->name().compare( name, Qt::CaseInsensitive ) != 0 ) )
    index = r.index.value( name.toLower(), -1 );
  // Reached with -1 when the name is no longer registered, or with an index out of range when no
  // name was given.
  if ( index < 0 || index >= count )
    return nullptr;
  Function *f = at( index );
  // Counted under the lock: unregistering, which takes it to write, sees it.
  ++f->mUses.running;
  return f;
}

namespace
{
  // Runs what waits for a function's last evaluation, if anything does:
  // whichever of releaseFunction() and releaseWhenUnused() takes it.
  void runRelease( std::atomic<std::function<void()> *> &slot )
  {
    // The exchange empties the slot before the callback runs, so just one thread gets it. It also
    // matters for a callback that deletes the function: the slot is part of that function, whose
    // destructor deletes what the slot still holds and would otherwise destroy the callback while
    // it runs.
    if ( std::function<void()> *release = slot.exchange( nullptr ) )
    {
      ( *release )();
      delete release;
    }
  }
}

void OrvExpression::releaseFunction( Function *function )
{
  // Only the call that brings the count to zero looks for a waiting callback; with two evaluations
  // running, the first to end just lowers the count to 1.
  if ( function && --function->mUses.running == 0 )
    runRelease( function->mUses.release );
}

// Runs the callback once no evaluation uses the function: at once when it is idle, otherwise from
// the releaseFunction() that ends the last use. That may be on another thread, so the callback
// must not depend on the calling one.
void OrvExpression::releaseWhenUnused( Function *function, const std::function<void()> &release )
{
  if ( !function )
    return;
  std::function<void()> *pending = new std::function<void()>( release );
  // A callback that is already waiting is not lost: both are joined into one that runs them in the
  // order they were given. The new one holds a copy of the earlier, which can therefore be
  // deleted.
  if ( std::function<void()> *earlier = function->mUses.release.exchange( nullptr ) )
  {
    *pending = [first = *earlier, release] { first(); release(); };
    delete earlier;
  }
  // The callback is stored before the count is read. In the reverse order the last evaluation
  // could end between the two steps, find an empty slot, and leave a callback that nobody runs.
  function->mUses.release.store( pending );
  if ( function->mUses.running.load() == 0 )
    runRelease( function->mUses.release );
}

bool OrvExpression::isFunctionName( const QString &name )
{
  return functionIndex( name ) >= 0;
}

int OrvExpression::functionIndex( const QString &name )
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  return r.index.value( name.toLower(), -1 );
}

int OrvExpression::functionCount()
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  return r.functions.size() + r.specialColumns.size();
}

// Gives the function without counting it as in use, and null for an index outside both lists. Code
// that runs the function takes it with acquireFunction() instead.
OrvExpression::Function *OrvExpression::functionAt( int index )
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  if ( index < 0 )
    return nullptr;
  if ( index < r.functions.size() )
    return r.functions.at( index );
  index -= r.functions.size();
  return index < r.specialColumns.size() ? r.specialColumns.at( index ) : nullptr;
}

QList<OrvExpression::Function *> OrvExpression::specialColumns()
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  return r.specialColumns;
}

void OrvExpression::setSpecialColumn( const QString &name, const QVariant &value )
{
  Registry &r = registry();
  QWriteLocker locker( &r.lock );
  // Names are compared exactly here, while the index ignores case. Two special columns that differ
  // only in case are both kept, and a call by name reaches the first.
  for ( Function *f : qAsConst( r.specialColumns ) )
    if ( f->name() == name )
    {
      // The object stays and only its value changes, so neither the index nor pointers to the
      // function are affected.
      static_cast<SpecialColumnFunction *>( f )->setValue( value );
      return;
    }
  r.specialColumns.append( new SpecialColumnFunction( name, value ) );
  r.rebuildIndex();
}

void OrvExpression::unsetSpecialColumn( const QString &name )
{
  Registry &r = registry();
  Function *gone = nullptr;
  {
    QWriteLocker locker( &r.lock );
    for ( int i = 0; i < r.specialColumns.size(); ++i )
      if ( r.specialColumns.at( i )->name() == name )
      {
        gone = r.specialColumns.takeAt( i );
        break;
      }
    // Done under the same lock as the removal, since the special columns behind the removed one
    // have each moved down by one.
    r.rebuildIndex();
  }
  delete gone;
}

QVariant OrvExpression::specialColumn( const QString &name )
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  // The cast of the null pointer picks the context form of func(), the one SpecialColumnFunction
  // overrides; a bare nullptr would fit both forms. An unknown name gives an invalid value.
  for ( Function *f : qAsConst( r.specialColumns ) )
    if ( f->name() == name )
      return f->func( QVariantList(), static_cast<const OrvExpressionContext *>( nullptr ), nullptr );
  return QVariant();
}

bool OrvExpression::hasSpecialColumn( const QString &name )
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  for ( Function *f : qAsConst( r.specialColumns ) )
    if ( f->name() == name )
      return true;
  // Beyond the columns set with setSpecialColumn(), any registered function whose name starts with
  // "$" counts as a special column, in any case of its letters.
  const int i = r.index.value( name.toLower(), -1 );
  return name.startsWith( '$' ) && i >= 0;
}

// ---------------------------------------------------------------- Function

OrvExpression::Function::Function( const QString &fnname, int params, const QString &group, const QString &helpText,
                                   bool usesGeometry, const QStringList &referencedColumns, bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname ), mParams( params ), mUsesGeometry( usesGeometry )
  , mGroups( group.isEmpty() ? QStringList() : QStringList( group ) ), mHelpText( helpText )
  , mReferencedColumns( referencedColumns ), mLazyEval( lazyEval ), mHandlesNull( handlesNull ), mIsContextual( isContextual )
{
}

OrvExpression::Function::Function( const QString &fnname, int params, const QStringList &groups, const QString &helpText,
                                   bool usesGeometry, const QStringList &referencedColumns, bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname ), mParams( params ), mUsesGeometry( usesGeometry ), mGroups( groups ), mHelpText( helpText )
  , mReferencedColumns( referencedColumns ), mLazyEval( lazyEval ), mHandlesNull( handlesNull ), mIsContextual( isContextual )
{
}

OrvExpression::Function::Function( const QString &fnname, const ParameterList &params, const QString &group, const QString &helpText,
                                   bool usesGeometry, const QStringList &referencedColumns, bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname ), mParams( 0 ), mParameterList( params ), mUsesGeometry( usesGeometry )
  , mGroups( group.isEmpty() ? QStringList() : QStringList( group ) ), mHelpText( helpText )
  , mReferencedColumns( referencedColumns ), mLazyEval( lazyEval ), mHandlesNull( handlesNull ), mIsContextual( isContextual )
{
}

OrvExpression::Function::Function( const QString &fnname, const ParameterList &params, const QStringList &groups, const QString &helpText,
                                   bool usesGeometry, const QStringList &referencedColumns, bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname ), mParams( 0 ), mParameterList( params ), mUsesGeometry( usesGeometry ), mGroups( groups ), mHelpText( helpText )
  , mReferencedColumns( referencedColumns ), mLazyEval( lazyEval ), mHandlesNull( handlesNull ), mIsContextual( isContextual )
{
}

OrvExpression::Function::Function( const Function &other )
  : mName( other.mName ), mParams( other.mParams ), mParameterList( other.mParameterList ), mUsesGeometry( other.mUsesGeometry )
  , mGroups( other.mGroups ), mHelpText( other.mHelpText ), mReferencedColumns( other.mReferencedColumns )
  , mLazyEval( other.mLazyEval ), mHandlesNull( other.mHandlesNull ), mIsContextual( other.mIsContextual )
{
}

OrvExpression::Function::~Function()
{
  // A callback still waiting is dropped without being run, since it may itself delete this
  // function.
  delete mUses.release.exchange( nullptr );
  // A function deleted while registered must not stay behind in the registry.
  Registry &r = registry();
  QWriteLocker locker( &r.lock );
  // After unregisterFunction() or cleanRegisteredFunctions() the function is no longer in the
  // list, so indexOf() gives -1 and nothing more is done. This part is for owners that delete a
  // function they never unregistered.
  const int i = r.functions.indexOf( this );
  if ( i >= r.builtinCount && i >= 0 )
  {
    r.functions.removeAt( i );
    r.owned.remove( this );
    r.rebuildIndex();
  }
}

int OrvExpression::Function::minParams() const
{
  // A plain count below zero has no lower bound to offer and gives 0. With a parameter list
  // mParams is not used; of three parameters with one optional, two are required.
  if ( mParameterList.isEmpty() )
    return mParams < 0 ? 0 : mParams;
  int n = 0;
  for ( const Parameter &p : mParameterList )
    if ( !p.optional() )
      ++n;
  return n;
}

bool OrvExpression::Function::isDeprecated() const
{
  return mGroups.isEmpty() ? false : mGroups.contains( QStringLiteral( "deprecated" ) );
}

QString OrvExpression::Function::helptext() const
{
  // A function without a text of its own gets the built-in help for its name.
  // OrvExpression::helptext() reads ownHelpText(), not this method, which keeps the two from
  // calling each other forever.
  return mHelpText.isEmpty() ? OrvExpression::helptext( mName ) : mHelpText;
}

namespace
{
  // Each base form of func() runs the other form, which a subclass may
  // implement; these mark a base form running on this thread, so that a
  // function implementing neither ends in an error instead of recursing.
  thread_local int tFeatureFormDepth = 0;
  thread_local int tContextFormDepth = 0;

  // Raises a counter for the length of a scope, so that every way out of the function, early
  // returns included, lowers it again.
  struct DepthGuard
  {
    int &depth;
    explicit DepthGuard( int &d ) : depth( d ) { ++depth; }
    ~DepthGuard() { --depth; }
  };

  // Evaluations under way on this thread, one inside another (an eval() of
  // a text, a function that evaluates an expression of its own). A text
  // that rebuilds itself would otherwise nest until the stack runs out.
  thread_local int tEvaluationDepth = 0;
  constexpr int MAX_EVALUATION_DEPTH = 64;
}

// Base feature form: wraps the feature in a new context and runs the context form. If that one is
// the base form too, it finds tFeatureFormDepth above zero and reports that the function has no
// implementation. The other base form does the same in the opposite direction.
QVariant OrvExpression::Function::func( const QVariantList &values, const OrvFeature *feature, OrvExpression *parent )
{
  if ( tContextFormDepth > 0 )
  {
    bool error = false;
    setError( parent, QStringLiteral( "Function %1 has no implementation" ).arg( mName ), error );
    return QVariant();
  }
  DepthGuard guard( tFeatureFormDepth );
  OrvExpressionContext context;
  OrvExpressionFeature::setContextFeature( context, feature );
  return func( values, &context, parent );
}

QVariant OrvExpression::Function::func( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
{
  if ( tFeatureFormDepth > 0 )
  {
    bool error = false;
    setError( parent, QStringLiteral( "Function %1 has no implementation" ).arg( mName ), error );
    return QVariant();
  }
  DepthGuard guard( tContextFormDepth );
  // Lives until func() returns, as the feature pointer handed on may point into it.
  QVariant holder;
  return func( values, OrvExpressionFeature::contextFeature( context, holder ), parent );
}

// Evaluates the arguments, fills in defaults, pays for the work and calls func(). An invalid
// result means either an error, noted in the parent, or a null argument to a function that does
// not handle nulls; only hasEvalError() tells them apart.
QVariant OrvExpression::Function::run( NodeList *args, const OrvExpressionContext *context, OrvExpression *parent )
{
  QVariantList values;
  if ( args )
  {
    const QList<Node *> nodes = args->list();
    values.reserve( nodes.size() );
    for ( Node *n : nodes )
    {
      if ( lazyEval() )
      {
        // A function with lazy evaluation gets the nodes themselves and decides which of them to
        // evaluate. The values hold bare pointers; the nodes still belong to the argument list.
        values.append( QVariant::fromValue( n ) );
        continue;
      }
      QVariant v = n ? n->eval( parent, context ) : QVariant();
      // The first failed argument ends the call, so the arguments after it are not evaluated and
      // its error is the one reported.
      if ( parent && parent->hasEvalError() )
        return QVariant();
      // A null argument makes the whole call null without running the function. The remaining
      // arguments are skipped too, so their errors do not show.
      if ( isNull( v ) && !handlesNull() )
        return QVariant();
      values.append( v );
    }
  }
  // The optional parameters a call leaves out get their defaults, whether
  // the call names its arguments (its node holds them already) or not.
  std::vector<std::unique_ptr<NodeLiteral>> defaults;
  // Starts at the first parameter the call gave no value for and stops at the first that is
  // required. With one value given and two optional parameters after it, j runs over 1 and 2 and
  // both defaults are added.
  for ( int j = values.size(); j < mParameterList.size() && mParameterList.at( j ).optional(); ++j )
  {
    if ( !lazyEval() )
    {
      values.append( mParameterList.at( j ).defaultValue() );
      continue;
    }
    // A lazy function expects nodes, so the default is wrapped in a literal node. The vector owns
    // these nodes and keeps them alive until func() has returned.
    defaults.emplace_back( new NodeLiteral( mParameterList.at( j ).defaultValue() ) );
    // The cast makes the value hold a Node pointer, the same type as for the arguments written in
    // the call; a NodeLiteral pointer would be stored as another type, which the function would
    // not find.
    values.append( QVariant::fromValue( static_cast<Node *>( defaults.back().get() ) ) );
  }
  // Functions go through the text they are given: its length is paid.
  qint64 work = 1;
  // Each text is divided on its own and rounded down: one of 600 characters adds 2 units to the 1
  // of the call, while two of 200 characters add nothing. Nodes and values of other types add
  // nothing either.
  for ( const QVariant &v : qAsConst( values ) )
  {
    if ( v.userType() == QMetaType::QString )
      work += static_cast<const QString *>( v.constData() )->size() / OrvEvaluationBudget::CHARACTERS_PER_UNIT;
  }
  if ( OrvEvaluationBudget::spend( work ) )
    return fail( parent, OrvEvaluationBudget::error() );
  // A function written in a script that raises fails the evaluation with
  // its exception (reported by the bindings as well); a failure noted
  // before the call is not this one's.
  OrvOverrideFailures::take( nullptr );
  const QVariant result = func( values, context, parent );
  QString failure;
  // An error that the function already set on the expression is kept in preference to the noted
  // failure.
  if ( OrvOverrideFailures::take( &failure ) && parent && !parent->hasEvalError() )
    return fail( parent, failure );
  return result;
}

// ---------------------------------------------------------------- expression

OrvExpression::OrvExpression( const QString &expr )
  : d( new OrvExpressionPrivate )
{
  d->mExp = expr;
  d->mRootNode = parse( expr, d->mParserErrorString, d->mParserErrorPosition );
}

OrvExpression::OrvExpression()
  : d( new OrvExpressionPrivate )
{
}

OrvExpression::OrvExpression( const OrvExpression &other )
  : d( new OrvExpressionPrivate( *other.d ) )
{
  // Copying the private data copied its pointers too. The retired trees belong to the other
  // expression, which deletes them; kept here as well, they would be deleted twice. The root and
  // the calculator are replaced by copies for the same reason.
  d->mRetiredRoots.clear();
  d->mRootLent = false;
  d->mRootNode = other.d->mRootNode ? other.d->mRootNode->clone() : nullptr;
  d->mCalc = other.d->mCalc ? new OrvDistanceArea( *other.d->mCalc ) : nullptr;
}

OrvExpression &OrvExpression::operator=( const OrvExpression &other )
{
  if ( this != &other )
  {
    // The copy is complete before anything of this expression is given up. The check for
    // self-assignment matters, as the old data is deleted further down.
    OrvExpressionPrivate *n = new OrvExpressionPrivate( *other.d );
    n->mRootNode = other.d->mRootNode ? other.d->mRootNode->clone() : nullptr;
    n->mCalc = other.d->mCalc ? new OrvDistanceArea( *other.d->mCalc ) : nullptr;
    d->retireRoot();
    // The retired trees of this expression move to the new data and are deleted by the destructor;
    // the list copied from the other one is overwritten. It is read after retireRoot(), so that a
    // tree put there by that call is carried along.
    n->mRetiredRoots = d->mRetiredRoots;
    n->mRootLent = false;
    delete d->mCalc;
    delete d;
    d = n;
  }
  return *this;
}

OrvExpression::~OrvExpression()
{
  OrvObjectWatch::destroyed( this );
  delete d->mRootNode;
  qDeleteAll( d->mRetiredRoots );
  delete d->mCalc;
  delete d;
}

bool OrvExpression::operator==( const OrvExpression &other ) const
{
  // Compares the texts alone: two expressions with the same text are equal even when their scale,
  // units, calculator or preparation differ.
  return d->mExp == other.d->mExp;
}

bool OrvExpression::hasParserError() const { return !d->mParserErrorString.isEmpty(); }
QString OrvExpression::parserErrorString() const { return d->mParserErrorString; }
int OrvExpression::parserErrorPosition() const { return d->mParserErrorPosition; }
const OrvExpression::Node *OrvExpression::rootNode() const { return d->mRootNode; }

const OrvExpression::Node *OrvExpression::lendRootNode() const
{
  // Notes that a pointer into the tree has gone out. Copies and assignments reset the flag,
  // because their tree is a fresh clone that nobody else has been given.
  d->mRootLent = d->mRootNode != nullptr;
  return d->mRootNode;
}

bool OrvExpression::prepare( const OrvFields &fields )
{
  OrvExpressionContext context;
  OrvExpressionFeature::setContextFields( context, &fields );
  return prepare( &context );
}

bool OrvExpression::prepare( const OrvExpressionContext *context )
{
  // Problems found while preparing are reported through the evaluation error, so hasEvalError()
  // serves for this step too.
  d->mEvalErrorString.clear();
  if ( !d->mRootNode )
  {
    d->mEvalErrorString = QStringLiteral( "No root node! Parsing failed?" );
    return false;
  }
  // Forgets the cached answer of callsLongFunctions(), so the functions are asked again after each
  // preparation.
  d->mLongCheckedRoot = nullptr;
  OrvExpressionContext::Turn turn( context );
  return d->mRootNode->prepare( this, context );
}

bool OrvExpression::mayTakeLong() const
{
  // Both must hold: the tree calls a function that says it may take long, and the noted run times
  // bear it out. Times are noted only by evaluate(), and only for trees with such a function.
  return d->callsLongFunctions() && d->evaluationsTakeLong();
}

bool OrvExpressionPrivate::callsLongFunctions() const
{
  typedef OrvExpression E;
  // The answer is cached for the tree it was found on. A null pointer stands for "not checked", so
  // an expression without a tree is never taken as cached.
  if ( mLongCheckedRoot == mRootNode && mRootNode )
    return mCallsLongFunctions;
  const bool found = OrvExpressionWalk::findFunction( mRootNode, []( const E::NodeFunction * f )
  {
    // Held while its flag is read: another thread may unregister it.
    E::Function *fd = E::acquireFunction( f->fnIndex(), f->name() );
    const bool takesLong = fd && fd->mayTakeLong();
    E::releaseFunction( fd );
    return takesLong;
  } );
  mCallsLongFunctions = found;
  mLongCheckedRoot = mRootNode;
  return found;
}

QStringList OrvExpression::referencedColumns() const
{
  if ( !d->mRootNode )
    return QStringList();
  // Columns come back in the order of their first use, each once: a, b, a gives a, b. The
  // comparison heeds case, so "A" and "a" both stay.
  const QStringList all = d->mRootNode->referencedColumns();
  QStringList unique;
  QSet<QString> seen;
  for ( const QString &c : all )
    if ( !seen.contains( c ) )
    {
      seen.insert( c );
      unique << c;
    }
  return unique;
}

bool OrvExpression::needsGeometry() const
{
  return d->mRootNode && d->mRootNode->needsGeometry();
}

QVariant OrvExpression::evaluate( const OrvFeature *f )
{
  OrvExpressionContext context;
  OrvExpressionFeature::setContextFeature( context, f );
  return evaluate( &context );
}

QVariant OrvExpression::evaluate( const OrvFeature *f, const OrvFields &fields )
{
  OrvExpressionContext context;
  OrvExpressionFeature::setContextFeature( context, f );
  OrvExpressionFeature::setContextFields( context, &fields );
  // Prepares on every call, which suits a single evaluation; for many features, prepare once and
  // use the other forms. When preparing fails, its error stays readable in evalErrorString().
  if ( !prepare( &context ) )
    return QVariant();
  return evaluate( &context );
}

QVariant OrvExpression::evaluate()
{
  OrvExpressionContext context;
  return evaluate( &context );
}

// All other forms of evaluate() end here. The checks come before the nesting counter is raised, so
// a refused evaluation does not count as a level. The value is given out only when no error was
// noted; otherwise the result is invalid, even if the tree returned something.
QVariant OrvExpression::evaluate( const OrvExpressionContext *context )
{
  d->mEvalErrorString.clear();
  if ( !d->mRootNode )
  {
    d->mEvalErrorString = QStringLiteral( "No root node! Parsing failed?" );
    return QVariant();
  }
  // The depth counts all expressions on this thread, not this object alone. With 64 evaluations
  // under way the next one inside them is refused, and the error is set on that inner expression.
  if ( tEvaluationDepth >= MAX_EVALUATION_DEPTH )
  {
    d->mEvalErrorString = QStringLiteral( "Evaluations are nested too deeply (more than %1 levels)" ).arg( MAX_EVALUATION_DEPTH );
    return QVariant();
  }
  if ( OrvEvaluationBudget::spend() )
  {
    d->mEvalErrorString = OrvEvaluationBudget::error();
    return QVariant();
  }
  DepthGuard nested( tEvaluationDepth );
  if ( !context )
  {
    // The nodes are given an empty context in place of a null one.
    OrvExpressionContext empty;
    const QVariant v = d->mRootNode->eval( this, &empty );
    return d->mEvalErrorString.isEmpty() ? v : QVariant();
  }
  OrvExpressionContext::Turn turn( context );
  // Only trees that call a function which may take long are timed; the others are spared the
  // clock.
  if ( !d->callsLongFunctions() )
  {
    const QVariant v = d->mRootNode->eval( this, context );
    return d->mEvalErrorString.isEmpty() ? v : QVariant();
  }
  QElapsedTimer timer;
  timer.start();
  const QVariant v = d->mRootNode->eval( this, context );
  d->noteEvaluationTime( timer.nsecsElapsed() );
  return d->mEvalErrorString.isEmpty() ? v : QVariant();
}

QVariant OrvExpression::evaluatePrepared( const OrvFeature &f )
{
  // Does not check that prepare() was called; that is up to the caller.
  return evaluate( &f );
}

bool OrvExpression::hasEvalError() const { return !d->mEvalErrorString.isEmpty(); }
QString OrvExpression::evalErrorString() const { return d->mEvalErrorString; }
// An empty text clears the error, since hasEvalError() only asks whether there is one.
void OrvExpression::setEvalErrorString( const QString &str ) { d->mEvalErrorString = str; }

bool OrvExpression::isValid( const QString &text, const OrvFields &fields, QString &errorMessage )
{
  OrvExpressionContext context;
  OrvExpressionFeature::setContextFields( context, &fields );
  return isValid( text, &context, errorMessage );
}

bool OrvExpression::isValid( const QString &text, const OrvExpressionContext *context, QString &errorMessage )
{
  OrvExpression exp( text );
  if ( exp.hasParserError() )
  {
    errorMessage = exp.parserErrorString();
    return false;
  }
  // The text is parsed and prepared but never evaluated, so an error that depends on the values of
  // a feature does not show here. On success the message comes out empty.
  exp.prepare( context );
  errorMessage = exp.evalErrorString();
  return !exp.hasEvalError();
}

void OrvExpression::setCurrentRowNumber( int rowNumber ) { d->mRowNumber = rowNumber; }
int OrvExpression::currentRowNumber() const { return d->mRowNumber; }

QString OrvExpression::dump() const
{
  return d->mRootNode ? d->mRootNode->dump() : QString();
}

QString OrvExpression::expression() const
{
  // Asks for null, not empty: a text that was set to an empty string is returned as it is, while
  // an expression with no text at all is written out from its tree.
  if ( !d->mExp.isNull() )
    return d->mExp;
  return dump();
}

void OrvExpression::setExpression( const QString &expression )
{
  // The old tree is handed to retireRoot() before the pointer to it is overwritten. Scale, units,
  // row number and calculator are kept, but the new tree has not been prepared.
  d->retireRoot();
  d->mExp = expression;
  d->mEvalErrorString.clear();
  d->mRootNode = parse( expression, d->mParserErrorString, d->mParserErrorPosition );
}

void OrvExpression::acceptVisitor( Visitor &v ) const
{
  if ( d->mRootNode )
    d->mRootNode->accept( v );
}

double OrvExpression::scale() const { return d->mScale; }
void OrvExpression::setScale( double scale ) { d->mScale = scale; }
Orvo::UnitType OrvExpression::distanceUnits() const { return d->mDistanceUnit; }
void OrvExpression::setDistanceUnits( Orvo::UnitType unit ) { d->mDistanceUnit = unit; }
OrvUnitTypes::AreaUnit OrvExpression::areaUnits() const { return d->mAreaUnit; }
void OrvExpression::setAreaUnits( OrvUnitTypes::AreaUnit unit ) { d->mAreaUnit = unit; }

// Owned by the expression, and null until setGeomCalculator() or initGeomCalculator() has made
// one. A pointer taken here does not outlive the next setGeomCalculator().
OrvDistanceArea *OrvExpression::geomCalculator() { return d->mCalc; }

void OrvExpression::setGeomCalculator( const OrvDistanceArea &calc )
{
  delete d->mCalc;
  d->mCalc = new OrvDistanceArea( calc );
}

void OrvExpression::initGeomCalculator()
{
  // A calculator already set is kept with its settings; the default one measures without an
  // ellipsoid.
  if ( d->mCalc )
    return;
  d->mCalc = new OrvDistanceArea();
  d->mCalc->setEllipsoidalMode( false );
}

// ---------------------------------------------------------------- utilities

QString OrvExpression::quotedColumnRef( QString name )
{
  // A double quote inside the name is doubled: a"b becomes "a""b".
  return QStringLiteral( "\"%1\"" ).arg( name.replace( '"', QLatin1String( "\"\"" ) ) );
}

QString OrvExpression::quotedString( QString text )
{
  // Backslashes come first. Done later, this step would double the backslashes that the line break
  // and tab replacements put in. The text it's becomes 'it''s'.
  text.replace( '\\', QLatin1String( "\\\\" ) );
  text.replace( '\'', QLatin1String( "''" ) );
  text.replace( '\n', QLatin1String( "\\n" ) );
  text.replace( '\t', QLatin1String( "\\t" ) );
  return QStringLiteral( "'%1'" ).arg( text );
}

QString OrvExpression::quotedValue( const QVariant &value )
{
  return quotedValue( value, value.type() );
}

QString OrvExpression::quotedValue( const QVariant &value, QVariant::Type type )
{
  // A null gives NULL whatever type is asked for. Otherwise the given type, not the value's own,
  // decides on quotes: the text 12 comes out as 12 for Int and as '12' for String.
  if ( isNull( value ) )
    return QStringLiteral( "NULL" );
  switch ( type )
  {
    case QVariant::Int:
    case QVariant::LongLong:
    case QVariant::UInt:
    case QVariant::ULongLong:
    case QVariant::Double:
      return value.toString();
    case QVariant::Bool:
      return value.toBool() ? QStringLiteral( "TRUE" ) : QStringLiteral( "FALSE" );
    default:
      return quotedString( getString( value ) );
  }
}

QString OrvExpression::formatPreviewString( const QVariant &value )
{
  static const int MAX = 60;
  if ( isNull( value ) )
    return QStringLiteral( "NULL" );
  // Seconds are shown as days of 86400 seconds: 129600 gives 1.5 days.
  if ( OrvExpressionFeature::isInterval( value ) )
    return QStringLiteral( "<interval: %1 days>" ).arg( OrvExpressionFeature::intervalSeconds( value ) / 86400.0 );
  switch ( value.userType() )
  {
    case QMetaType::QDate:
      return QStringLiteral( "<date: %1>" ).arg( value.toDate().toString( QStringLiteral( "yyyy-MM-dd" ) ) );
    case QMetaType::QTime:
      return QStringLiteral( "<time: %1>" ).arg( value.toTime().toString( QStringLiteral( "hh:mm:ss" ) ) );
    case QMetaType::QDateTime:
      return QStringLiteral( "<datetime: %1>" ).arg( value.toDateTime().toString( QStringLiteral( "yyyy-MM-dd hh:mm:ss" ) ) );
    case QMetaType::QString:
    {
      QString s = value.toString();
      // The text is cut before it is quoted, so quotes and escapes come on top: 70 plain
      // characters give 60, an ellipsis and two quotes, 63 in all.
      if ( s.length() > MAX )
        s = s.left( MAX ) + QChar( 0x2026 );
      return quotedString( s );
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    {
      QStringList parts;
      // Each element is shortened by itself first, then the joined text is cut to the same length
      // again.
      for ( const QVariant &v : value.toList() )
        parts << formatPreviewString( v );
      QString s = parts.join( QLatin1String( ", " ) );
      if ( s.length() > MAX )
        s = s.left( MAX ) + QChar( 0x2026 );
      return QStringLiteral( "<array: %1>" ).arg( s );
    }
    case QMetaType::Double:
      // 17 significant digits tell any two doubles apart, at the price of showing 0.1 as
      // 0.10000000000000001.
      return QString::number( value.toDouble(), 'g', 17 );
    default:
      break;
  }
  const QString typeName = QString::fromLatin1( value.typeName() );
  if ( typeName == QLatin1String( "OrvGeometry" ) )
    return QStringLiteral( "<geometry>" );
  if ( typeName == QLatin1String( "OrvFeature" ) )
    return QStringLiteral( "<feature>" );
  return value.toString();
}

QString OrvExpression::createFieldEqualityExpression( const QString &fieldName, const QVariant &value )
{
  // A comparison with = NULL is never true in such expressions, so a null value needs IS NULL.
  if ( isNull( value ) )
    return QStringLiteral( "%1 IS NULL" ).arg( quotedColumnRef( fieldName ) );
  // Both texts go into one arg() call, so a "%2" inside the field name is left alone.
  return QStringLiteral( "%1 = %2" ).arg( quotedColumnRef( fieldName ), quotedValue( value ) );
}

double OrvExpression::evaluateToDouble( const QString &text, double fallbackValue )
{
  bool ok;
  // A plain number is returned without building an expression: "12.5" ends here, "2 * 3" goes on
  // to be evaluated. A parse error, an evaluation error, a null or a result that is no number
  // gives the fallback.
  const double d = text.toDouble( &ok );
  if ( ok )
    return d;
  OrvExpression exp( text );
  if ( exp.hasParserError() )
    return fallbackValue;
  const QVariant v = exp.evaluate();
  if ( exp.hasEvalError() || isNull( v ) )
    return fallbackValue;
  bool error = false;
  const double r = getDouble( v, nullptr, error );
  return error ? fallbackValue : r;
}

QString OrvExpression::replaceExpressionText( const QString &action, const OrvFeature *feat, OrvVectorLayer *layer,
    const QMap<QString, QVariant> *substitutionMap, const OrvDistanceArea *distanceArea )
{
  Q_UNUSED( layer )
  OrvExpressionContext context;
  OrvExpressionFeature::setContextFeature( context, feat );
  return replaceExpressionText( action, &context, substitutionMap, distanceArea );
}

QString OrvExpression::replaceExpressionText( const QString &action, const OrvExpressionContext *context,
    const QMap<QString, QVariant> *substitutionMap, const OrvDistanceArea *distanceArea,
    QList<TextPartError> *errors, QString( *valueText )( const QVariant & ) )
{
  if ( !valueText )
    valueText = &OrvExpressionUtils::getString;
  // Each part is evaluated on its own: one that fails stays as written, the
  // others are replaced.
  QString result;
  int index = 0;
  // index is where the text not yet copied begins. For "A [% 1+1 %] b" the first round adds "A "
  // and then "2", and the tail " b" is added after the loop. An opening mark without a closing one
  // ends the loop and stays in that tail as written.
  while ( index < action.size() )
  {
    const int start = action.indexOf( QLatin1String( "[%" ), index );
    if ( start < 0 )
      break;
    // The search starts behind the opening mark, so the percent sign in "[%]" cannot serve both
    // marks.
    const int end = action.indexOf( QLatin1String( "%]" ), start + 2 );
    if ( end < 0 )
      break;
    result += action.mid( index, start - index );
    const QString body = action.mid( start + 2, end - start - 2 );
    const QString key = body.trimmed();
    index = end + 2;
    // The map goes before the expression: a key found in it is never parsed, even if it would be a
    // valid expression. Keys are looked up without the blanks around them.
    if ( substitutionMap && substitutionMap->contains( key ) )
    {
      result += valueText( substitutionMap->value( key ) );
      continue;
    }
    OrvExpression exp( key );
    QVariant v;
    if ( !exp.hasParserError() )
    {
      if ( distanceArea )
        exp.setGeomCalculator( *distanceArea );
      v = exp.evaluate( context );
    }
    if ( exp.hasParserError() || exp.hasEvalError() )
    {
      if ( errors )
        errors->append( { key, exp.hasParserError() ? exp.parserErrorString() : exp.evalErrorString() } );
      // Puts the part back with its marks and blanks, while the error list gets the trimmed text.
      result += action.mid( start, end + 2 - start );
      continue;
    }
    result += valueText( v );
  }
  result += action.mid( index );
  return result;
}

// ---------------------------------------------------------------- help

QString OrvExpression::helptext( QString name )
{
  QString text = builtinHelp( name );
  if ( text.isEmpty() )
  {
    Registry &r = registry();
    QReadLocker locker( &r.lock );
    const int i = r.index.value( name.toLower(), -1 );
    // Leaves out the built-in functions, which had no text above, and the special columns. The
    // lock is held while the function is read, so it cannot be unregistered meanwhile.
    if ( i >= r.builtinCount && i < r.functions.size() )
    {
      // A registered function's own text (read without the fallback to this
      // function, which would come back here).
      Function *f = r.functions.at( i );
      // Shows the function's own name when the help was asked for by an alias or in other case.
      name = f->name();
      text = f->ownHelpText();
    }
  }
  if ( text.isEmpty() )
    return QStringLiteral( "function help for %1 missing" ).arg( name );
  return QStringLiteral( "<h3>%1</h3>\n<div class=\"description\">%2</div>" ).arg( name, text.toHtmlEscaped() );
}

QString OrvExpression::variableHelpText( const QString &variableName, bool showValue, const QVariant &value )
{
  static const QHash<QString, QString> texts
  {
    { QStringLiteral( "orvo_version" ), QStringLiteral( "Current version string." ) },
    { QStringLiteral( "orvo_version_no" ), QStringLiteral( "Current version number." ) },
    { QStringLiteral( "orvo_os_name" ), QStringLiteral( "Operating system name." ) },
    { QStringLiteral( "orvo_locale" ), QStringLiteral( "Language of the user interface." ) },
    { QStringLiteral( "user_account_name" ), QStringLiteral( "Current user's operating system account name." ) },
    { QStringLiteral( "row_number" ), QStringLiteral( "Number of the current row." ) },
    { QStringLiteral( "map_scale" ), QStringLiteral( "Current scale of the map." ) },
    { QStringLiteral( "value" ), QStringLiteral( "The current value." ) },
    { QStringLiteral( "symbol_color" ), QStringLiteral( "Color of the rendered symbol." ) },
    { QStringLiteral( "symbol_angle" ), QStringLiteral( "Angle of the rendered symbol." ) },
    { QStringLiteral( "geometry_part_count" ), QStringLiteral( "Number of parts of the rendered feature's geometry." ) },
    { QStringLiteral( "geometry_part_num" ), QStringLiteral( "Current geometry part number of the rendered feature." ) },
  };
  QString text = texts.value( variableName );
  if ( showValue )
  {
    // An invalid value reads "not set", while a valid one that is null reads NULL. Variables
    // without a text in the table still get this line.
    const QString valueText = value.isValid() ? formatPreviewString( value ) : QStringLiteral( "not set" );
    text += QStringLiteral( "<p><i>Current value:</i> %1</p>" ).arg( valueText.toHtmlEscaped() );
  }
  return text;
}

QString OrvExpression::group( const QString &group )
{
  static const QHash<QString, QString> names
  {
    { QStringLiteral( "General" ), QStringLiteral( "General" ) },
    { QStringLiteral( "Operators" ), QStringLiteral( "Operators" ) },
    { QStringLiteral( "Conditionals" ), QStringLiteral( "Conditionals" ) },
    { QStringLiteral( "Fields and Values" ), QStringLiteral( "Fields and Values" ) },
    { QStringLiteral( "Math" ), QStringLiteral( "Math" ) },
    { QStringLiteral( "Conversions" ), QStringLiteral( "Conversions" ) },
    { QStringLiteral( "Date and Time" ), QStringLiteral( "Date and Time" ) },
    { QStringLiteral( "String" ), QStringLiteral( "String" ) },
    { QStringLiteral( "Color" ), QStringLiteral( "Color" ) },
    { QStringLiteral( "GeometryGroup" ), QStringLiteral( "Geometry" ) },
    { QStringLiteral( "Record" ), QStringLiteral( "Record" ) },
    { QStringLiteral( "Variables" ), QStringLiteral( "Variables" ) },
    { QStringLiteral( "deprecated" ), QStringLiteral( "Deprecated" ) },
  };
  // A group without an entry is shown under the name it was given.
  return names.value( group, group );
}

// ---------------------------------------------------------------- built in code

OrvExpression::OrvExpression( Node *root )
  : d( new OrvExpressionPrivate )
{
  // Takes over the tree, which the destructor deletes. The text is written out from the tree, so
  // that expression() and the comparison work as for a parsed one. A null root leaves no parser
  // error, but prepare() and evaluate() then fail.
  d->mRootNode = root;
  d->mExp = root ? root->dump() : QString();
}
