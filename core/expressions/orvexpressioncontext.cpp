/*
 * Keeps the named values and functions an expression can look up: a context owns a stack of
 * scopes, and a value is looked up from the last scope down, so later scopes override earlier
 * ones. The feature is stored as an ordinary variable of a scope, and both the scope and the
 * context remember a pointer to it. Every change to a scope's variables ends up in changed(),
 * which drops both pointers, as the variable may have moved or gone. The setters of a scope that
 * belongs to a context hold that context's Turn meanwhile. The utilities at the end build scopes
 * from saved settings and from a map of project variables.
 */
#include "expressions/orvexpressioncontext.h"
#include "expressions/orvexpression_p.h"

#include <QLocale>
#include <QMutex>
#include <QSettings>

#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "runtime/orvthreadwait.h"

// The leading underscore keeps a name out of filteredVariableNames(), so the fields and the
// feature are not listed there, while "value" and the others below are.
const QString OrvExpressionContext::EXPR_FIELDS( QStringLiteral( "_fields_" ) );
const QString OrvExpressionContext::EXPR_FEATURE( QStringLiteral( "_feature_" ) );
const QString OrvExpressionContext::EXPR_ORIGINAL_VALUE( QStringLiteral( "value" ) );
const QString OrvExpressionContext::EXPR_SYMBOL_COLOR( QStringLiteral( "symbol_color" ) );
const QString OrvExpressionContext::EXPR_SYMBOL_ANGLE( QStringLiteral( "symbol_angle" ) );
const QString OrvExpressionContext::EXPR_GEOMETRY_PART_COUNT( QStringLiteral( "geometry_part_count" ) );
const QString OrvExpressionContext::EXPR_GEOMETRY_PART_NUM( QStringLiteral( "geometry_part_num" ) );

// ---------------------------------------------------------------- scope

OrvExpressionContextScope::OrvExpressionContextScope( const QString &name )
  : mName( name )
{
}

namespace
{
  // Atomic, as scopes may be destroyed on one thread while another sets the hook.
  std::atomic<OrvExpressionContextScope::DestroyedHook> sScopeDestroyedHook { nullptr };

  typedef QHash<QString, std::shared_ptr<OrvScopedExpressionFunction>> FunctionHash;

  // The functions of a copied scope: clones where the functions give them,
  // the same (shared) functions where they do not.
  FunctionHash copyFunctions( const FunctionHash &functions )
  {
    FunctionHash copies;
    QHash<const OrvScopedExpressionFunction *, std::shared_ptr<OrvScopedExpressionFunction>> cloned;
    for ( auto it = functions.constBegin(); it != functions.constEnd(); ++it )
    {
      // A function held under two names is found here again at its second name, so the copied
      // scope also shares one object between the two names instead of getting two clones.
      std::shared_ptr<OrvScopedExpressionFunction> &copy = cloned[it.value().get()];
      if ( !copy )
      {
        // The pointer takes ownership of the clone. When clone() gives null, the original is
        // shared instead and lives until both scopes have let go of it.
        copy.reset( it.value()->clone() );
        if ( !copy )
          copy = it.value();
      }
      copies.insert( it.key(), copy );
    }
    return copies;
  }
}

// Only the name, variables and functions are taken over. The feature slot must not be: it points
// into the other scope's hash. Nor does the copy belong to the other's context; adopt() sets that
// later.
OrvExpressionContextScope::OrvExpressionContextScope( const OrvExpressionContextScope &other )
  : mName( other.mName )
  , mVariables( other.mVariables )
  , mFunctions( copyFunctions( other.mFunctions ) )
{
}

OrvExpressionContextScope &OrvExpressionContextScope::operator=( const OrvExpressionContextScope &other )
{
  // Assigning a scope to itself would needlessly replace its functions by clones and invalidate
  // pointers that function() gave out.
  if ( this == &other )
    return *this;
  mFunctions = copyFunctions( other.mFunctions );
  mName = other.mName;
  mVariables = other.mVariables;
  // The old variables are gone by now, and with them the feature that the slot and the context may
  // still point to.
  changed();
  return *this;
}

OrvExpressionContextScope::~OrvExpressionContextScope()
{
  if ( mDestructionReported )
  {
    // Loaded once, so that the pointer tested is the one called even if the hook is replaced
    // meanwhile. The members still exist at this point, as they are destroyed after the
    // destructor's body.
    if ( DestroyedHook hook = sScopeDestroyedHook.load() )
      hook( this );
  }
}

void OrvExpressionContextScope::setDestroyedHook( DestroyedHook hook )
{
  sScopeDestroyedHook.store( hook );
}

// Must follow every change to mVariables: an insert, a removal or a detach from a shared copy can
// move or destroy the feature's variable. The next storeFeature() or findFeature() then looks it
// up afresh.
void OrvExpressionContextScope::changed()
{
  mFeatureSlot = nullptr;
  if ( mContext )
    mContext->forgetFeature();
}

// A known variable gets just a new value and keeps its readOnly flag, whereas addVariable()
// replaces the whole entry, flag included.
void OrvExpressionContextScope::setVariable( const QString &name, const QVariant &value )
{
  OrvExpressionContext::Turn turn( mContext );
  auto it = mVariables.find( name );
  if ( it != mVariables.end() )
    it->value = value;
  else
    mVariables.insert( name, StaticVariable( name, value ) );
  changed();
}

void OrvExpressionContextScope::addVariable( const StaticVariable &variable )
{
  OrvExpressionContext::Turn turn( mContext );
  mVariables.insert( variable.name, variable );
  changed();
}

bool OrvExpressionContextScope::removeVariable( const QString &name )
{
  OrvExpressionContext::Turn turn( mContext );
  const bool removed = mVariables.remove( name ) > 0;
  // Needed even when nothing was removed, because remove() may have detached the hash from a copy
  // and so moved its nodes.
  changed();
  return removed;
}

QStringList OrvExpressionContextScope::variableNames() const
{
  QStringList names = mVariables.keys();
  names.sort();
  return names;
}

QStringList OrvExpressionContextScope::filteredVariableNames() const
{
  QStringList names;
  for ( const QString &n : mVariables.keys() )
    if ( !n.startsWith( '_' ) )
      names << n;
  names.sort();
  return names;
}

bool OrvExpressionContextScope::isReadOnly( const QString &name ) const
{
  return mVariables.contains( name ) && mVariables.value( name ).readOnly;
}

OrvExpression::Function *OrvExpressionContextScope::function( const QString &name ) const
{
  // An unknown name gives an empty pointer, hence null. The scope keeps ownership: the result is
  // valid only while the function stays held.
  return mFunctions.value( name ).get();
}

namespace
{
  // Names of the scoped functions alive, lower case, with their count.
  struct ScopedNames
  {
    QMutex mutex;
    QHash<QString, int> counts;
  };

  ScopedNames &scopedNames()
  {
    static ScopedNames *names = new ScopedNames;  // left to the process's end: functions may outlive statics
    return *names;
  }

  // Adds delta to the count of a name, ignoring case. With "Foo" and "foo" alive, "foo" counts 2;
  // when one is destroyed it drops to 1 and the name is still in use. An entry that reaches 0 is
  // removed, which lets isNameInUse() merely test for the key.
  void countScopedName( const QString &name, int delta )
  {
    ScopedNames &names = scopedNames();
    QMutexLocker locker( &names.mutex );
    const QString key = name.toLower();
    const int n = names.counts.value( key ) + delta;
    if ( n > 0 )
      names.counts.insert( key, n );
    else
      names.counts.remove( key );
  }
}

OrvScopedExpressionFunction::OrvScopedExpressionFunction( const QString &fnname, int params, const QString &group, const QString &helpText,
    bool usesGeometry, const QStringList &referencedColumns, bool lazyEval, bool handlesNull, bool isContextual )
  : OrvExpression::Function( fnname, params, group, helpText, usesGeometry, referencedColumns, lazyEval, handlesNull, isContextual )
{
  countScopedName( name(), 1 );
}

// A copy is counted too, since its destructor will subtract one like any other; without this,
// destroying a clone would make the original's name look unused.
OrvScopedExpressionFunction::OrvScopedExpressionFunction( const OrvScopedExpressionFunction &other )
  : OrvExpression::Function( other )
{
  countScopedName( name(), 1 );
}

OrvScopedExpressionFunction::~OrvScopedExpressionFunction()
{
  countScopedName( name(), -1 );
}

// Goes by the functions' own names, from their construction to their destruction, whether or not a
// scope holds them.
bool OrvScopedExpressionFunction::isNameInUse( const QString &name )
{
  ScopedNames &names = scopedNames();
  QMutexLocker locker( &names.mutex );
  return names.counts.contains( name.toLower() );
}

// Takes ownership of the function; null is ignored. A function already held under this name is
// replaced, and is destroyed if nothing else shares it. No changed() is needed, as the variables
// stay as they are.
void OrvExpressionContextScope::addFunction( const QString &name, OrvScopedExpressionFunction *function )
{
  OrvExpressionContext::Turn turn( mContext );
  if ( !function )
    return;
  // A function this scope holds already (under another name) is shared, not owned twice.
  for ( auto it = mFunctions.constBegin(); it != mFunctions.constEnd(); ++it )
  {
    if ( it.value().get() == function )
    {
      // A second shared_ptr made from the raw pointer would count separately and delete the
      // function twice. The pointer is copied before the insert, which may move the entry the
      // iterator refers to.
      const std::shared_ptr<OrvScopedExpressionFunction> held = it.value();
      mFunctions.insert( name, held );
      return;
    }
  }
  mFunctions.insert( name, std::shared_ptr<OrvScopedExpressionFunction>( function ) );
}

void OrvExpressionContextScope::setFeature( const OrvFeature &feature )
{
  OrvExpressionContext::Turn turn( mContext );
  storeFeature( feature );
}

// Stores the feature as the read-only feature variable and returns a pointer to the stored one,
// valid until the variables next change. Takes no Turn itself; both setFeature() methods do so
// before calling it.
const OrvFeature *OrvExpressionContextScope::storeFeature( const OrvFeature &feature )
{
  // Per-feature evaluation sets a new feature for every feature: assign it
  // in place rather than building a new variant each time. The slot stays
  // valid while nothing else changes the variables and the hash is not
  // shared with a copy (hash nodes keep their place when the hash grows).
  StaticVariable *slot = mVariables.isDetached() ? mFeatureSlot : nullptr;
  // Clears the member slot, so the usable one was read into a local before. The slot is set again
  // only once the new place of the feature is known.
  changed();
  if ( !slot )
  {
    // The non-const find() detaches a hash shared with a copied scope, so that writing below
    // leaves the copy's feature alone. A variable of this name that holds another type is
    // replaced, as the cast below is valid only for an OrvFeature.
    auto it = mVariables.find( OrvExpressionContext::EXPR_FEATURE );
    if ( it == mVariables.end() || it->value.userType() != qMetaTypeId<OrvFeature>() )
    {
      // The first feature: a new variant holding it.
      it = mVariables.insert( OrvExpressionContext::EXPR_FEATURE, StaticVariable( OrvExpressionContext::EXPR_FEATURE, QVariant::fromValue( feature ), true ) );
      mFeatureSlot = &it.value();
      return static_cast<const OrvFeature *>( it->value.constData() );
    }
    slot = &it.value();
  }
  slot->readOnly = true;
  // The variant's own copy of the feature: data() detaches it only when a
  // copy of the variant shares it, which is rare, so look before calling.
  QVariant::Private &p = slot->value.data_ptr();
  // With a reference count of 1 the feature belongs to this variant alone and is overwritten
  // directly. After the scope was copied the count can be 2: data() then makes an own copy first.
  // A feature held inside the variant itself, not shared, goes through data() as well.
  OrvFeature *stored = p.is_shared && p.data.shared->ref.loadRelaxed() == 1 ? static_cast<OrvFeature *>( p.data.shared->ptr )
                       : static_cast<OrvFeature *>( slot->value.data() );
  *stored = feature;
  mFeatureSlot = slot;
  return stored;
}

void OrvExpressionContextScope::setFields( const OrvFields &fields )
{
  // Like any addVariable(), this drops the feature slot, so the next setFeature() takes the slower
  // path through find(). Setting the fields once, before a run over many features, keeps the fast
  // path.
  addVariable( StaticVariable( OrvExpressionContext::EXPR_FIELDS, QVariant::fromValue( fields ), true ) );
}

// ---------------------------------------------------------------- context

OrvExpressionContext::Turn::Turn( const OrvExpressionContext *context )
  : mContext( context )
{
  if ( mContext )
    OrvThreadWait::lock( mContext->mTurn );
}

OrvExpressionContext::Turn::~Turn()
{
  if ( mContext )
    mContext->mTurn.unlock();
}

// Each scope is copied, so the two contexts own separate stacks. The other's remembered feature is
// not taken over, since it lies in the other's scopes; findFeature() finds the one in the copies.
OrvExpressionContext::OrvExpressionContext( const OrvExpressionContext &other )
  : mHighlightedVariables( other.mHighlightedVariables )
  , mCachedValues( other.mCachedValues )
{
  for ( OrvExpressionContextScope *s : other.mStack )
    adopt( new OrvExpressionContextScope( *s ) );
}

OrvExpressionContext &OrvExpressionContext::operator=( const OrvExpressionContext &other )
{
  Turn turn( this );
  if ( this == &other )
    return *this;
  // The copies are complete before the old scopes are deleted, so a failure while copying leaves
  // this context's stack as it was. Pointers to the old scopes are invalid afterwards.
  QList<OrvExpressionContextScope *> copies;
  for ( OrvExpressionContextScope *s : other.mStack )
    copies << new OrvExpressionContextScope( *s );
  qDeleteAll( mStack );
  mStack.clear();
  // The remembered feature lay in one of the scopes just deleted.
  forgetFeature();
  for ( OrvExpressionContextScope *s : copies )
    adopt( s );
  mHighlightedVariables = other.mHighlightedVariables;
  mCachedValues = other.mCachedValues;
  return *this;
}

OrvExpressionContext::~OrvExpressionContext()
{
  // The context owns its scopes, so whatever is appended must have been created with new;
  // popScope() is the way to get one back.
  qDeleteAll( mStack );
}

bool OrvExpressionContext::hasVariable( const QString &name ) const
{
  for ( OrvExpressionContextScope *s : mStack )
    if ( s->hasVariable( name ) )
      return true;
  return false;
}

// The first scope that has the name decides, even when its value is null: with x = 1 in the first
// scope and x null in the last, the result is null, not 1.
QVariant OrvExpressionContext::variable( const QString &name ) const
{
  // One hash lookup per scope, from the last scope down.
  for ( int i = mStack.size() - 1; i >= 0; --i )
  {
    const auto &vars = mStack.at( i )->mVariables;
    const auto it = vars.constFind( name );
    if ( it != vars.constEnd() )
      return it->value;
  }
  return QVariant();
}

OrvExpressionContextScope *OrvExpressionContext::activeScopeForVariable( const QString &name )
{
  for ( int i = mStack.size() - 1; i >= 0; --i )
    if ( mStack.at( i )->hasVariable( name ) )
      return mStack.at( i );
  return nullptr;
}

const OrvExpressionContextScope *OrvExpressionContext::activeScopeForVariable( const QString &name ) const
{
  for ( int i = mStack.size() - 1; i >= 0; --i )
    if ( mStack.at( i )->hasVariable( name ) )
      return mStack.at( i );
  return nullptr;
}

OrvExpressionContextScope *OrvExpressionContext::scope( int index )
{
  return index >= 0 && index < mStack.size() ? mStack.at( index ) : nullptr;
}

OrvExpressionContextScope *OrvExpressionContext::lastScope()
{
  return mStack.isEmpty() ? nullptr : mStack.last();
}

int OrvExpressionContext::indexOfScope( OrvExpressionContextScope *scope ) const
{
  return scope ? mStack.indexOf( scope ) : -1;
}

int OrvExpressionContext::indexOfScope( const QString &scopeName ) const
{
  for ( int i = 0; i < mStack.size(); ++i )
    if ( mStack.at( i )->name() == scopeName )
      return i;
  return -1;
}

// Names come in scope order, sorted within each scope and listed once, so the whole list is not
// sorted: scopes with b, c and then a, b give b, c, a. filteredVariableNames() sorts its result.
QStringList OrvExpressionContext::variableNames() const
{
  QStringList names;
  for ( OrvExpressionContextScope *s : mStack )
    for ( const QString &n : s->variableNames() )
      if ( !names.contains( n ) )
        names << n;
  return names;
}

QStringList OrvExpressionContext::filteredVariableNames() const
{
  QStringList names;
  for ( const QString &n : variableNames() )
    if ( !n.startsWith( '_' ) )
      names << n;
  names.sort();
  return names;
}

// One scope marking the name read-only is enough, wherever it is in the stack: a writable variable
// in a later scope overrides the value but not this answer.
bool OrvExpressionContext::isReadOnly( const QString &name ) const
{
  for ( OrvExpressionContextScope *s : mStack )
    if ( s->isReadOnly( name ) )
      return true;
  return false;
}

bool OrvExpressionContext::hasFunction( const QString &name ) const
{
  for ( OrvExpressionContextScope *s : mStack )
    if ( s->hasFunction( name ) )
      return true;
  return false;
}

QStringList OrvExpressionContext::functionNames() const
{
  QStringList names;
  for ( OrvExpressionContextScope *s : mStack )
    for ( const QString &n : s->functionNames() )
      if ( !names.contains( n ) )
        names << n;
  names.sort();
  return names;
}

OrvExpression::Function *OrvExpressionContext::function( const QString &name ) const
{
  for ( int i = mStack.size() - 1; i >= 0; --i )
    if ( mStack.at( i )->hasFunction( name ) )
      return mStack.at( i )->function( name );
  return nullptr;
}

// Matches in any case, scope by scope, with the exact name preferred only within a scope. With
// "Area" in the last scope and "area" in the first, a call to "area" gets the last scope's
// function here, while function() gets the first's.
OrvExpression::Function *OrvExpressionContext::functionCalled( const QString &name ) const
{
  for ( int i = mStack.size() - 1; i >= 0; --i )
  {
    const OrvExpressionContextScope *s = mStack.at( i );
    if ( s->hasFunction( name ) )
      return s->function( name );
    for ( const QString &other : s->functionNames() )
      if ( other.compare( name, Qt::CaseInsensitive ) == 0 )
        return s->function( other );
  }
  return nullptr;
}

// Takes ownership and links the scope back, so that its setters lock this context and its changes
// reach it. The remembered feature is dropped because the new last scope may bring one that
// overrides it.
void OrvExpressionContext::adopt( OrvExpressionContextScope *scope )
{
  scope->mContext = this;
  mStack.append( scope );
  forgetFeature();
}

void OrvExpressionContext::appendScope( OrvExpressionContextScope *scope )
{
  Turn turn( this );
  // A scope listed twice would be deleted twice by the destructor, so a repeated append does
  // nothing, as does a null one.
  if ( scope && !mStack.contains( scope ) )
    adopt( scope );
}

OrvExpressionContextScope *OrvExpressionContext::popScope()
{
  Turn turn( this );
  if ( mStack.isEmpty() )
    return nullptr;
  OrvExpressionContextScope *scope = mStack.takeLast();
  // The caller owns the scope from here on. Without unlinking, its later changes would lock and
  // alter this context, which may no longer exist by then.
  scope->mContext = nullptr;
  forgetFeature();
  return scope;
}

OrvExpressionContext &OrvExpressionContext::operator<<( OrvExpressionContextScope *scope )
{
  appendScope( scope );
  return *this;
}

void OrvExpressionContext::setFeature( const OrvFeature &feature )
{
  Turn turn( this );
  if ( mStack.isEmpty() )
    adopt( new OrvExpressionContextScope() );
  // The last scope overrides the others, so its feature is the context's.
  mFeature.store( mStack.last()->storeFeature( feature ), std::memory_order_relaxed );
}

const OrvFeature *OrvExpressionContext::findFeature() const
{
  const OrvFeature *found = nullptr;
  for ( int i = mStack.size() - 1; i >= 0; --i )
  {
    const auto &vars = mStack.at( i )->mVariables;
    const auto it = vars.constFind( EXPR_FEATURE );
    if ( it != vars.constEnd() )
    {
      if ( it->value.userType() == qMetaTypeId<OrvFeature>() )
        found = static_cast<const OrvFeature *>( it->value.constData() );
      // The search ends at the last scope that has the variable, even if it holds no feature. The
      // result is then null rather than an overridden feature from below, in line with variable().
      break;
    }
  }
  mFeature.store( found, std::memory_order_relaxed );
  return found;
}

void OrvExpressionContext::setFields( const OrvFields &fields )
{
  Turn turn( this );
  if ( mStack.isEmpty() )
    adopt( new OrvExpressionContextScope() );
  // addVariable() takes the Turn again while it is held here, so the lock has to allow the same
  // thread to take it more than once.
  mStack.last()->setFields( fields );
}

void OrvExpressionContext::setOriginalValueVariable( const QVariant &value )
{
  Turn turn( this );
  if ( mStack.isEmpty() )
    adopt( new OrvExpressionContextScope() );
  mStack.last()->addVariable( OrvExpressionContextScope::StaticVariable( EXPR_ORIGINAL_VALUE, value, true ) );
}

OrvFeature OrvExpressionContext::feature() const
{
  // Gives a copy, or a default-constructed feature when no scope has one.
  return variable( EXPR_FEATURE ).value<OrvFeature>();
}

OrvFields OrvExpressionContext::fields() const
{
  return variable( EXPR_FIELDS ).value<OrvFields>();
}

// ---------------------------------------------------------------- utilities

namespace
{
  // Two parallel lists in the settings: the value of a variable stands at the same position as its
  // name.
  const char *GLOBAL_NAMES = "variables/names";
  const char *GLOBAL_VALUES = "variables/values";

  // Guards projectVariables(), which must be used only with this mutex held.
  QMutex &projectMutex()
  {
    static QMutex m;
    return m;
  }

  QMap<QString, QString> &projectVariables()
  {
    static QMap<QString, QString> v;
    return v;
  }
}

// The caller owns the returned scope. The user's variables are read first and stay writable; the
// built-in ones added after them replace any of the same name and are read-only.
OrvExpressionContextScope *OrvExpressionContextUtils::globalScope()
{
  OrvExpressionContextScope *scope = new OrvExpressionContextScope( QStringLiteral( "Global" ) );
  QSettings settings;
  const QStringList names = settings.value( GLOBAL_NAMES ).toStringList();
  const QStringList values = settings.value( GLOBAL_VALUES ).toStringList();
  // Stops at the shorter list, so a name without a value is left out.
  for ( int i = 0; i < names.size() && i < values.size(); ++i )
    scope->setVariable( names.at( i ), values.at( i ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "orvo_version" ), QStringLiteral( "0.1.0" ), true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "orvo_version_no" ), 100, true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "orvo_os_name" ), QStringLiteral( "linux" ), true ) );
  // The language part of the locale name, such as "de" from "de_DE".
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "orvo_locale" ), QLocale().name().left( 2 ), true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "user_account_name" ), QString::fromLocal8Bit( qgetenv( "USER" ) ), true ) );
  return scope;
}

void OrvExpressionContextUtils::setGlobalVariable( const QString &name, const QVariant &value )
{
  QSettings settings;
  QStringList names = settings.value( GLOBAL_NAMES ).toStringList();
  QStringList values = settings.value( GLOBAL_VALUES ).toStringList();
  const int i = names.indexOf( name );
  // Values are saved as text, so a number set here comes back from globalScope() as a string.
  const QString text = OrvExpressionUtils::getString( value );
  // With names a, b and values 1, 2, setting b to 5 gives 1, 5, while setting a new c appends to
  // both lists and keeps the positions matched.
  if ( i >= 0 && i < values.size() )
    values[i] = text;
  else
  {
    names << name;
    values << text;
  }
  settings.setValue( GLOBAL_NAMES, names );
  settings.setValue( GLOBAL_VALUES, values );
}

void OrvExpressionContextUtils::setGlobalVariables( const QMap<QString, QString> &variables )
{
  QSettings settings;
  // Replaces the whole saved set. keys() and values() of a map both follow key order, which makes
  // the positions of the two lists match.
  settings.setValue( GLOBAL_NAMES, QStringList( variables.keys() ) );
  settings.setValue( GLOBAL_VALUES, QStringList( variables.values() ) );
}

// Returns a snapshot owned by the caller: project variables set later do not reach it. The mutex
// is held for the whole loop, so that the map cannot change under the iterator.
OrvExpressionContextScope *OrvExpressionContextUtils::projectScope()
{
  OrvExpressionContextScope *scope = new OrvExpressionContextScope( QStringLiteral( "Project" ) );
  QMutexLocker locker( &projectMutex() );
  for ( auto it = projectVariables().constBegin(); it != projectVariables().constEnd(); ++it )
    scope->setVariable( it.key(), it.value() );
  return scope;
}

void OrvExpressionContextUtils::setProjectVariable( const QString &name, const QVariant &value )
{
  QMutexLocker locker( &projectMutex() );
  projectVariables().insert( name, OrvExpressionUtils::getString( value ) );
}

void OrvExpressionContextUtils::setProjectVariables( const QMap<QString, QString> &variables )
{
  QMutexLocker locker( &projectMutex() );
  projectVariables() = variables;
}

OrvExpressionContext OrvExpressionContextUtils::createFeatureBasedContext( const OrvFeature &feature, const OrvFields &fields )
{
  // The scope is filled before it joins the context, so its setters have no Turn to take. The
  // context then owns it and deletes it.
  OrvExpressionContextScope *scope = new OrvExpressionContextScope();
  scope->setFeature( feature );
  scope->setFields( fields );
  OrvExpressionContext context;
  context << scope;
  return context;
}

