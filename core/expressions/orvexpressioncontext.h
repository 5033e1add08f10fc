#ifndef ORVEXPRESSIONCONTEXT_H
#define ORVEXPRESSIONCONTEXT_H

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>

#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "expressions/orvexpression.h"

class OrvFeature;
class OrvFields;
class OrvMapLayer;
class OrvMapSettings;
class OrvComposition;
class OrvComposerItem;
class OrvAtlasComposition;
class OrvSymbolV2;

/**
 * An expression function that lives in one scope of an expression context
 * instead of the global registry. Subclasses implement the context form of
 * func() and clone().
 */
class ORVO_CORE_EXPORT OrvScopedExpressionFunction : public OrvExpression::Function
{
  public:
    OrvScopedExpressionFunction( const QString &fnname, int params, const QString &group, const QString &helpText = QString(),
                                 bool usesGeometry = false, const QStringList &referencedColumns = QStringList(),
                                 bool lazyEval = false, bool handlesNull = false, bool isContextual = true );
    OrvScopedExpressionFunction( const OrvScopedExpressionFunction &other );
    ~OrvScopedExpressionFunction() override;
    using OrvExpression::Function::func;
    QVariant func( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) override = 0;
    virtual OrvScopedExpressionFunction *clone() const = 0;

    /**
     * Whether a scoped function of this name (case-insensitive) exists: the
     * parser takes a name the registry lacks for a scope's function only
     * while one is alive, and reports any other as unknown.
     */
    static bool isNameInUse( const QString &name );
};

/**
 * One named set of variables and functions of an expression context. The
 * scope owns its functions: a function lives while a scope holds it. A copy
 * of a scope holds clones of the functions, or shares a function that gives
 * no clone (so that the copy still has every function).
 */
class ORVO_CORE_EXPORT OrvExpressionContextScope
{
  public:
    //! A variable with its value and read-only flag.
    struct StaticVariable
    {
      StaticVariable( const QString &name = QString(), const QVariant &value = QVariant(), bool readOnly = false )
        : name( name ), value( value ), readOnly( readOnly ) {}
      QString name;
      QVariant value;
      bool readOnly;
    };

    OrvExpressionContextScope( const QString &name = QString() );
    //! Copies the variables and clones the functions.
    OrvExpressionContextScope( const OrvExpressionContextScope &other );
    OrvExpressionContextScope &operator=( const OrvExpressionContextScope &other );
    ~OrvExpressionContextScope();

    //! Called with a scope that is being destroyed, see setDestructionReported().
    typedef void ( *DestroyedHook )( OrvExpressionContextScope *scope );

    /**
     * Sets the function called with every scope destroyed while its
     * destruction is reported; lets a handle kept outside the library (a
     * Python object) learn that its scope is gone. Null for none.
     */
    static void setDestroyedHook( DestroyedHook hook );
    //! Whether the destruction of this scope goes to the destroyed hook.
    void setDestructionReported( bool reported ) { mDestructionReported = reported; }

    QString name() const { return mName; }
    //! Sets a variable, keeping its read-only flag when it exists.
    void setVariable( const QString &name, const QVariant &value );
    void addVariable( const StaticVariable &variable );
    bool removeVariable( const QString &name );
    bool hasVariable( const QString &name ) const { return mVariables.contains( name ); }
    QVariant variable( const QString &name ) const
    {
      const auto it = mVariables.constFind( name );
      return it == mVariables.constEnd() ? QVariant() : it->value;
    }
    QStringList variableNames() const;
    //! Names of the variables meant for users (without the hidden ones starting with an underscore), sorted.
    QStringList filteredVariableNames() const;
    bool isReadOnly( const QString &name ) const;
    int variableCount() const { return mVariables.count(); }

    /**
     * Calls \a visit( value ) with the value of each variable, when this
     * scope alone holds its variables (a copy shares them until one of the
     * two changes): what an embedding runtime's collector counts as kept
     * alive by this scope. Returns the first non-zero answer of \a visit.
     */
    template<typename F> int visitOwnValues( F visit ) const
    {
      if ( !mVariables.isDetached() )
        return 0;
      for ( auto it = mVariables.cbegin(); it != mVariables.cend(); ++it )
      {
        if ( const int r = visit( it->value ) )
          return r;
      }
      return 0;
    }

    //! Whether a context holds this scope (and visits its values for it).
    bool isHeld() const { return mContext; }

    //! Removes the variables whose value \a drop( value ) answers true for, read-only ones too.
    template<typename F> void dropValues( F drop )
    {
      QStringList names;
      for ( auto it = mVariables.cbegin(); it != mVariables.cend(); ++it )
      {
        if ( drop( it->value ) )
          names << it.key();
      }
      for ( const QString &name : qAsConst( names ) )
        removeVariable( name );
    }

    bool hasFunction( const QString &name ) const { return mFunctions.contains( name ); }
    OrvExpression::Function *function( const QString &name ) const;
    QStringList functionNames() const { return mFunctions.keys(); }
    /**
     * Takes \a function; a null function is ignored. Replaces a function of
     * the same name, deleted when no scope holds it any more.
     */
    void addFunction( const QString &name, OrvScopedExpressionFunction *function );

    void setFeature( const OrvFeature &feature );
    void setFields( const OrvFields &fields );

  private:
    friend class OrvExpressionContext;

    //! Stores \a feature as the feature variable and returns the stored copy.
    const OrvFeature *storeFeature( const OrvFeature &feature );
    //! Tells the context holding this scope that its variables changed.
    void changed();

    QString mName;
    QHash<QString, StaticVariable> mVariables;
    QHash<QString, std::shared_ptr<OrvScopedExpressionFunction>> mFunctions;
    bool mDestructionReported = false;
    const OrvExpressionContext *mContext = nullptr; // the context holding this scope
    StaticVariable *mFeatureSlot = nullptr; // the feature variable, while the hash is unchanged and unshared
};

/**
 * Ordered stack of scopes against which expressions are prepared and
 * evaluated; later scopes override earlier ones. The context owns its scopes.
 */
class ORVO_CORE_EXPORT OrvExpressionContext : public OrvWatchedValue
{
  public:
    /**
     * One thread's turn at a context (none for a null context). An
     * evaluation holds it throughout and a change while it changes the
     * context, so threads sharing a context take turns instead of seeing it
     * half changed. The thread holding it may take it again (a function
     * called by an evaluation).
     */
    class ORVO_CORE_EXPORT Turn
    {
      public:
        explicit Turn( const OrvExpressionContext *context );
        ~Turn();
        Turn( const Turn & ) = delete;
        Turn &operator=( const Turn & ) = delete;
      private:
        const OrvExpressionContext *mContext;
    };

    OrvExpressionContext() = default;
    //! Copies every scope.
    OrvExpressionContext( const OrvExpressionContext &other );
    OrvExpressionContext &operator=( const OrvExpressionContext &other );
    ~OrvExpressionContext();

    bool hasVariable( const QString &name ) const;
    QVariant variable( const QString &name ) const;
    bool isHighlightedVariable( const QString &name ) const { return mHighlightedVariables.contains( name ); }
    void setHighlightedVariables( const QStringList &variableNames ) { Turn turn( this ); mHighlightedVariables = variableNames; }
    OrvExpressionContextScope *activeScopeForVariable( const QString &name );
    const OrvExpressionContextScope *activeScopeForVariable( const QString &name ) const;
    OrvExpressionContextScope *scope( int index );
    OrvExpressionContextScope *lastScope();
    QList<OrvExpressionContextScope *> scopes() { return mStack; }
    int indexOfScope( OrvExpressionContextScope *scope ) const;
    int indexOfScope( const QString &scopeName ) const;
    QStringList variableNames() const;
    QStringList filteredVariableNames() const;
    bool isReadOnly( const QString &name ) const;
    bool hasFunction( const QString &name ) const;
    QStringList functionNames() const;
    OrvExpression::Function *function( const QString &name ) const;
    /**
     * The function that expression text calling \a name reaches in the
     * scopes: the innermost scope's, by exact name or else by name in any
     * case (as expression text names functions); null when no scope holds one.
     */
    OrvExpression::Function *functionCalled( const QString &name ) const;
    int scopeCount() const { return mStack.count(); }
    //! Takes \a scope; a null scope is ignored.
    void appendScope( OrvExpressionContextScope *scope );
    //! Removes the last scope and hands it to the caller, who then owns it.
    OrvExpressionContextScope *popScope();
    OrvExpressionContext &operator<<( OrvExpressionContextScope *scope );

    void setFeature( const OrvFeature &feature );
    //! The feature of the context (an invalid feature when none is set).
    OrvFeature feature() const;
    /**
     * The feature of the context without a copy, null when none is set (or
     * something else is stored under its name). Valid until the context or
     * one of its scopes changes.
     */
    const OrvFeature *currentFeature() const
    {
      const OrvFeature *f = mFeature.load( std::memory_order_relaxed );
      return f != unknownFeature() ? f : findFeature();
    }
    //! The feature as a variant (invalid when none is set); no copy of the feature.
    QVariant featureVariant() const { return variable( EXPR_FEATURE ); }
    void setFields( const OrvFields &fields );
    OrvFields fields() const;
    QVariant fieldsVariant() const { return variable( EXPR_FIELDS ); }
    void setOriginalValueVariable( const QVariant &value );

    void setCachedValue( const QString &key, const QVariant &value ) const { Turn turn( this ); mCachedValues.insert( key, value ); }
    bool hasCachedValue( const QString &key ) const { return mCachedValues.contains( key ); }
    QVariant cachedValue( const QString &key ) const { return mCachedValues.value( key ); }
    void clearCachedValues() const { Turn turn( this ); mCachedValues.clear(); }

    static const QString EXPR_FIELDS;
    static const QString EXPR_FEATURE;
    static const QString EXPR_ORIGINAL_VALUE;
    static const QString EXPR_SYMBOL_COLOR;
    static const QString EXPR_SYMBOL_ANGLE;
    static const QString EXPR_GEOMETRY_PART_COUNT;
    static const QString EXPR_GEOMETRY_PART_NUM;

  private:
    friend class OrvExpressionContextScope;

    const OrvFeature *findFeature() const;
    //! Takes \a scope into the stack.
    void adopt( OrvExpressionContextScope *scope );

    QList<OrvExpressionContextScope *> mStack;
    mutable std::recursive_mutex mTurn;
    QStringList mHighlightedVariables;
    mutable QMap<QString, QVariant> mCachedValues;
    // The feature variable of the scopes, looked up once after each change.
    // One atomic word, so threads reading one context at the same time may
    // all fill it in. unknownFeature() marks it to be looked up.
    mutable std::atomic<const OrvFeature *> mFeature{ unknownFeature() };
    static const OrvFeature *unknownFeature()
    {
      static const char marker = 0;
      return reinterpret_cast<const OrvFeature *>( &marker );
    }
    void forgetFeature() const { mFeature.store( unknownFeature(), std::memory_order_relaxed ); }
};

/**
 * Makers of the standard scopes and the variable setters of the global,
 * project and layer levels.
 */
class ORVO_CORE_EXPORT OrvExpressionContextUtils
{
  public:
    //! Variables stored in the settings under the given group; values are strings.
    static OrvExpressionContextScope *globalScope();
    static void setGlobalVariable( const QString &name, const QVariant &value );
    static void setGlobalVariables( const QMap<QString, QString> &variables );
    static OrvExpressionContextScope *projectScope();
    static void setProjectVariable( const QString &name, const QVariant &value );
    static void setProjectVariables( const QMap<QString, QString> &variables );
    static OrvExpressionContext createFeatureBasedContext( const OrvFeature &feature, const OrvFields &fields );

    /**
     * A new scope of \a layer: the variables set on the layer (kept in its
     * custom properties "variableNames" and "variableValues") and the
     * read-only layer_name and layer_id. An empty scope for no layer.
     */
    static OrvExpressionContextScope *layerScope( const OrvMapLayer *layer );
    //! Sets one variable of \a layer (the value stored as text); nothing for no layer.
    static void setLayerVariable( OrvMapLayer *layer, const QString &name, const QVariant &value );
    //! Replaces every variable of \a layer; nothing for no layer.
    static void setLayerVariables( OrvMapLayer *layer, const QMap<QString, QString> &variables );
    /**
     * A new scope of \a mapSettings: map_id ("canvas"), map_rotation,
     * map_scale, map_extent_center (a point), map_extent_width and
     * map_extent_height, all read-only.
     */
    static OrvExpressionContextScope *mapSettingsScope( const OrvMapSettings &mapSettings );
    /**
     * Sets symbol_color and symbol_angle of \a symbol in \a symbolScope and
     * returns the scope; null (nothing made) without a scope.
     */
    static OrvExpressionContextScope *updateSymbolScope( const OrvSymbolV2 *symbol, OrvExpressionContextScope *symbolScope = nullptr );

    /**
     * Registers the functions that need the project's layers or colours:
     * layer_property(layer, property), get_feature(layer, attribute, value)
     * and project_color(name). Registering again changes nothing.
     */
    static void registerContextFunctions();
};

Q_DECLARE_METATYPE( OrvExpressionContext )

#endif
