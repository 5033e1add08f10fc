#ifndef ORVEXPRESSION_H
#define ORVEXPRESSION_H

#include <atomic>
#include <functional>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "runtime/orvo_core_export.h"
#include "types/orvinterval.h"
#include "types/orvo.h"
#include "types/orvunittypes.h"

class OrvFeature;
class OrvFields;
class OrvDistanceArea;
class OrvVectorLayer;
class OrvExpressionContext;
class OrvExpressionPrivate;

/**
 * A parsed expression: text of the expression language turned into a node
 * tree, prepared against fields or a context and evaluated against a feature
 * or a context. Parse and evaluation errors are recorded in the object.
 *
 * Also carries the static utilities of the language (quoting, preview
 * formatting, help texts) and the entry points of the function registry.
 */
class ORVO_CORE_EXPORT OrvExpression
{
  public:
    enum BinaryOperator
    {
      boOr, boAnd,
      boEQ, boNE, boLE, boGE, boLT, boGT,
      boRegexp, boLike, boNotLike, boILike, boNotILike, boIs, boIsNot,
      boPlus, boMinus, boMul, boDiv, boIntDiv, boMod, boPow,
      boConcat
    };

    enum UnaryOperator { uoNot, uoMinus };

    enum NodeType
    {
      ntUnaryOperator, ntBinaryOperator, ntInOperator, ntFunction,
      ntLiteral, ntColumnRef, ntCondition
    };

    enum SpatialOperator
    {
      soBbox, soIntersects, soContains, soCrosses, soEquals,
      soDisjoint, soOverlaps, soTouches, soWithin
    };

    class Visitor;
    class NodeList;

    //! A time interval; the same value type as OrvInterval.
    typedef OrvInterval Interval;

    //! One named parameter of a function.
    class ORVO_CORE_EXPORT Parameter
    {
      public:
        Parameter( const QString &name, bool optional = false, const QVariant &defaultValue = QVariant() )
          : mName( name ), mOptional( optional ), mDefaultValue( defaultValue ) {}
        QString name() const { return mName; }
        bool optional() const { return mOptional; }
        QVariant defaultValue() const { return mDefaultValue; }
        //! Parameters are equal when their names are, ignoring case.
        bool operator==( const Parameter &other ) const { return mName.compare( other.mName, Qt::CaseInsensitive ) == 0; }
        bool operator!=( const Parameter &other ) const { return !( *this == other ); }
      private:
        QString mName;
        bool mOptional;
        QVariant mDefaultValue;
    };
    typedef QList<Parameter> ParameterList;

    //! A named operation of the expression language.
    class ORVO_CORE_EXPORT Function
    {
      public:
        Function( const QString &fnname, int params, const QString &group, const QString &helpText = QString(),
                  bool usesGeometry = false, const QStringList &referencedColumns = QStringList(),
                  bool lazyEval = false, bool handlesNull = false, bool isContextual = false );
        Function( const QString &fnname, int params, const QStringList &groups, const QString &helpText = QString(),
                  bool usesGeometry = false, const QStringList &referencedColumns = QStringList(),
                  bool lazyEval = false, bool handlesNull = false, bool isContextual = false );
        Function( const QString &fnname, const ParameterList &params, const QString &group, const QString &helpText = QString(),
                  bool usesGeometry = false, const QStringList &referencedColumns = QStringList(),
                  bool lazyEval = false, bool handlesNull = false, bool isContextual = false );
        Function( const QString &fnname, const ParameterList &params, const QStringList &groups, const QString &helpText = QString(),
                  bool usesGeometry = false, const QStringList &referencedColumns = QStringList(),
                  bool lazyEval = false, bool handlesNull = false, bool isContextual = false );
        Function( const Function &other );
        //! A function still in the registry takes itself out of it.
        virtual ~Function();

        QString name() const { return mName; }
        int params() const { return mParameterList.isEmpty() ? mParams : mParameterList.count(); }
        int minParams() const;
        const ParameterList &parameters() const { return mParameterList; }
        bool usesgeometry() const { return mUsesGeometry; }
        virtual QStringList aliases() const { return QStringList(); }
        bool lazyEval() const { return mLazyEval; }
        virtual QStringList referencedColumns() const { return mReferencedColumns; }
        bool isContextual() const { return mIsContextual; }
        virtual bool isDeprecated() const;
        QString group() const { return mGroups.isEmpty() ? QString() : mGroups.at( 0 ); }
        QStringList groups() const { return mGroups; }
        QString helptext() const;
        //! The help text given at construction (empty when none was).
        QString ownHelpText() const { return mHelpText; }
        virtual bool handlesNull() const { return mHandlesNull; }
        /**
         * Whether a call may take long (the geometry engine's operations, an
         * expression evaluated from text): an evaluation calling it may let
         * other threads run meanwhile.
         */
        bool mayTakeLong() const { return mMayTakeLong; }
        void setMayTakeLong( bool mayTakeLong ) { mMayTakeLong = mayTakeLong; }

        //! Feature form: evaluates with a context holding only the feature.
        virtual QVariant func( const QVariantList &values, const OrvFeature *feature, OrvExpression *parent );
        //! Context form: by default runs the feature form with the context's feature.
        virtual QVariant func( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent );

        /**
         * Evaluates the function for a call node: evaluates the arguments
         * (unless the function takes them lazily), applies the null rule and
         * calls func(). Used by the evaluator.
         */
        virtual QVariant run( NodeList *args, const OrvExpressionContext *context, OrvExpression *parent );

      protected:
        QString mName;
        int mParams;
        ParameterList mParameterList;
        bool mUsesGeometry;
        QStringList mGroups;
        QString mHelpText;
        QStringList mReferencedColumns;
        bool mLazyEval;
        bool mHandlesNull;
        bool mIsContextual;
        bool mMayTakeLong = false;

      private:
        friend class OrvExpression;
        // Evaluations running the function (OrvExpression::acquireFunction()),
        // and what goes once the last of them returns (releaseWhenUnused());
        // a copy of the function starts without either.
        struct Uses
        {
          std::atomic<int> running{ 0 };
          std::atomic<std::function<void()> *> release{ nullptr };
          Uses() = default;
          Uses( const Uses & ) {}
          Uses &operator=( const Uses & ) { return *this; }
        };
        Uses mUses;
    };

    //! Base of every node of a parsed expression.
    class ORVO_CORE_EXPORT Node
    {
      public:
        virtual ~Node() = default;
        virtual NodeType nodeType() const = 0;
        //! Deprecated feature form of eval().
        virtual QVariant eval( OrvExpression *parent, const OrvFeature *f );
        virtual QVariant eval( OrvExpression *parent, const OrvExpressionContext *context );
        //! Deprecated fields form of prepare().
        virtual bool prepare( OrvExpression *parent, const OrvFields &fields );
        virtual bool prepare( OrvExpression *parent, const OrvExpressionContext *context );
        virtual QString dump() const = 0;
        virtual Node *clone() const = 0;
        virtual QStringList referencedColumns() const = 0;
        virtual bool needsGeometry() const = 0;
        virtual void accept( Visitor &v ) const = 0;

        //! The evaluator's own value type, passed between nodes without QVariant round trips.
        struct Value;
        /**
         * Evaluates into \a out. Used by the operator nodes for their operands;
         * the default goes through eval().
         */
        virtual void evalValue( OrvExpression *parent, const OrvExpressionContext *context, Value &out );
    };

    //! A node with the name it was given as an argument.
    class ORVO_CORE_EXPORT NamedNode
    {
      public:
        NamedNode( const QString &name, Node *node ) : name( name ), node( node ) {}
        QString name;
        Node *node;
    };

    //! Ordered, owning list of argument nodes, each with an optional name.
    class ORVO_CORE_EXPORT NodeList
    {
      public:
        NodeList() : mHasNamedNodes( false ) {}
        //! Deep copy: the copy holds clones of the nodes.
        NodeList( const NodeList &other );
        NodeList &operator=( const NodeList &other );
        virtual ~NodeList();
        void append( Node *node ) { mList.append( node ); mNameList.append( QString() ); }
        //! Takes the node of \a node and frees the record.
        void append( NamedNode *node );
        int count() const { return mList.count(); }
        bool hasNamedNodes() const { return mHasNamedNodes; }
        QList<Node *> list() const { return mList; }
        QStringList names() const { return mNameList; }
        NodeList *clone() const { return new NodeList( *this ); }
        virtual QString dump() const;
      protected:
        QList<Node *> mList;
        QStringList mNameList;
        bool mHasNamedNodes;
    };

    class ORVO_CORE_EXPORT NodeUnaryOperator : public Node
    {
      public:
        NodeUnaryOperator( UnaryOperator op, Node *operand ) : mOp( op ), mOperand( operand ) {}
        NodeUnaryOperator( const NodeUnaryOperator &other );
        ~NodeUnaryOperator() override { delete mOperand; }
        UnaryOperator op() const { return mOp; }
        Node *operand() const { return mOperand; }
        NodeType nodeType() const override { return ntUnaryOperator; }
        using Node::eval;
        using Node::prepare;
        QVariant eval( OrvExpression *parent, const OrvExpressionContext *context ) override;
        bool prepare( OrvExpression *parent, const OrvExpressionContext *context ) override;
        QString dump() const override;
        Node *clone() const override { return new NodeUnaryOperator( *this ); }
        QStringList referencedColumns() const override;
        bool needsGeometry() const override;
        void accept( Visitor &v ) const override;
      protected:
        UnaryOperator mOp;
        Node *mOperand;
      private:
        NodeUnaryOperator &operator=( const NodeUnaryOperator & ) = delete;
    };

    class ORVO_CORE_EXPORT NodeBinaryOperator : public Node
    {
      public:
        NodeBinaryOperator( BinaryOperator op, Node *opLeft, Node *opRight );
        NodeBinaryOperator( const NodeBinaryOperator &other );
        ~NodeBinaryOperator() override;
        BinaryOperator op() const { return mOp; }
        Node *opLeft() const { return mOpLeft; }
        Node *opRight() const { return mOpRight; }
        NodeType nodeType() const override { return ntBinaryOperator; }
        using Node::eval;
        using Node::prepare;
        QVariant eval( OrvExpression *parent, const OrvExpressionContext *context ) override;
        void evalValue( OrvExpression *parent, const OrvExpressionContext *context, Value &out ) override;
        bool prepare( OrvExpression *parent, const OrvExpressionContext *context ) override;
        QString dump() const override;
        Node *clone() const override { return new NodeBinaryOperator( *this ); }
        QStringList referencedColumns() const override;
        bool needsGeometry() const override;
        void accept( Visitor &v ) const override;
        int precedence() const;
        bool leftAssociative() const;
        //! Comparison result for this operator, given the three-way difference.
        bool compare( double diff );
        qlonglong computeInt( qlonglong x, qlonglong y );
        double computeDouble( double x, double y );
        QDateTime computeDateTimeFromInterval( const QDateTime &d, OrvInterval *i );
      protected:
        BinaryOperator mOp;
        Node *mOpLeft;
        Node *mOpRight;
      private:
        NodeBinaryOperator &operator=( const NodeBinaryOperator & ) = delete;
        struct Matcher;
        Matcher *mMatcher = nullptr; // cached pattern for a literal right operand
        QVariant evalPattern( const QVariant &vL, const QVariant &vR, OrvExpression *parent );
        bool matchPattern( const QString &str, const QString &pattern );
        void compute( OrvExpression *parent, const OrvExpressionContext *context, Value &out );
        //! This operator applied to the left operand \a l and the right one, evaluated here.
        void combine( OrvExpression *parent, const OrvExpressionContext *context, Value &l, Value &out );
        QVariant computeVariants( const QVariant &vL, const QVariant &vR, OrvExpression *parent );
    };

    class ORVO_CORE_EXPORT NodeInOperator : public Node
    {
      public:
        NodeInOperator( Node *node, NodeList *list, bool notin = false ) : mNode( node ), mList( list ), mNotIn( notin ) {}
        NodeInOperator( const NodeInOperator &other );
        ~NodeInOperator() override { delete mNode; delete mList; }
        Node *node() const { return mNode; }
        bool isNotIn() const { return mNotIn; }
        NodeList *list() const { return mList; }
        NodeType nodeType() const override { return ntInOperator; }
        using Node::eval;
        using Node::prepare;
        QVariant eval( OrvExpression *parent, const OrvExpressionContext *context ) override;
        bool prepare( OrvExpression *parent, const OrvExpressionContext *context ) override;
        QString dump() const override;
        Node *clone() const override { return new NodeInOperator( *this ); }
        QStringList referencedColumns() const override;
        bool needsGeometry() const override;
        void accept( Visitor &v ) const override;
      protected:
        Node *mNode;
        NodeList *mList;
        bool mNotIn;
      private:
        NodeInOperator &operator=( const NodeInOperator & ) = delete;
    };

    class ORVO_CORE_EXPORT NodeFunction : public Node
    {
      public:
        //! Brings named arguments into the order of the declared parameters.
        NodeFunction( int fnIndex, NodeList *args );
        /**
         * A call of the function named \a name that the global registry
         * does not hold (yet): it is found when the expression is evaluated.
         */
        NodeFunction( const QString &name, NodeList *args );
        NodeFunction( const NodeFunction &other );
        ~NodeFunction() override { delete mArgs; }
        //! The registry index of the function; -1 for a name the registry did not hold.
        int fnIndex() const { return mFnIndex; }
        //! The name the expression calls the function by.
        QString name() const { return mName; }
        NodeList *args() const { return mArgs; }
        NodeType nodeType() const override { return ntFunction; }
        using Node::eval;
        using Node::prepare;
        QVariant eval( OrvExpression *parent, const OrvExpressionContext *context ) override;
        bool prepare( OrvExpression *parent, const OrvExpressionContext *context ) override;
        QString dump() const override;
        Node *clone() const override { return new NodeFunction( *this ); }
        QStringList referencedColumns() const override;
        bool needsGeometry() const override;
        void accept( Visitor &v ) const override;
        //! Checks named arguments against the declared parameters.
        static bool validateParams( int fnIndex, NodeList *args, QString &error );
      protected:
        int mFnIndex;
        NodeList *mArgs;
        QString mName;
      private:
        /**
         * The function called: by name in the scopes of \a context,
         * innermost first, then the registry's.
         */
        Function *resolve( const OrvExpressionContext *context ) const;
        NodeFunction &operator=( const NodeFunction & ) = delete;
    };

    class ORVO_CORE_EXPORT NodeLiteral : public Node
    {
      public:
        NodeLiteral( const QVariant &value ) : mValue( value ) {}
        QVariant value() const { return mValue; }
        NodeType nodeType() const override { return ntLiteral; }
        using Node::eval;
        using Node::prepare;
        QVariant eval( OrvExpression *parent, const OrvExpressionContext *context ) override;
        void evalValue( OrvExpression *parent, const OrvExpressionContext *context, Value &out ) override;
        bool prepare( OrvExpression *parent, const OrvExpressionContext *context ) override;
        QString dump() const override;
        Node *clone() const override { return new NodeLiteral( *this ); }
        QStringList referencedColumns() const override { return QStringList(); }
        bool needsGeometry() const override { return false; }
        void accept( Visitor &v ) const override;
      protected:
        QVariant mValue;
    };

    class ORVO_CORE_EXPORT NodeColumnRef : public Node
    {
      public:
        NodeColumnRef( const QString &name ) : mName( name ), mIndex( -1 ) {}
        NodeColumnRef( const NodeColumnRef &other );
        ~NodeColumnRef() override;
        QString name() const { return mName; }
        NodeType nodeType() const override { return ntColumnRef; }
        using Node::eval;
        using Node::prepare;
        QVariant eval( OrvExpression *parent, const OrvExpressionContext *context ) override;
        void evalValue( OrvExpression *parent, const OrvExpressionContext *context, Value &out ) override;
        bool prepare( OrvExpression *parent, const OrvExpressionContext *context ) override;
        QString dump() const override;
        Node *clone() const override { return new NodeColumnRef( *this ); }
        QStringList referencedColumns() const override { return QStringList( mName ); }
        bool needsGeometry() const override { return false; }
        void accept( Visitor &v ) const override;
      protected:
        QString mName;
        int mIndex;
      public:
        NodeColumnRef &operator=( const NodeColumnRef &other );
      private:
        struct FieldsCache;
        FieldsCache *mFieldsCache = nullptr; // the fields mIndex was last checked against
        bool attributeOf( const OrvExpressionContext *context, const QVariant *&value );
    };

    //! One WHEN/THEN pair of a CASE node; owns both nodes.
    class ORVO_CORE_EXPORT WhenThen
    {
      public:
        WhenThen( Node *whenExp, Node *thenExp ) : mWhenExp( whenExp ), mThenExp( thenExp ) {}
        ~WhenThen() { delete mWhenExp; delete mThenExp; }
        Node *mWhenExp;
        Node *mThenExp;
      private:
        WhenThen( const WhenThen & ) = delete;
        WhenThen &operator=( const WhenThen & ) = delete;
    };
    typedef QList<WhenThen *> WhenThenList;

    class ORVO_CORE_EXPORT NodeCondition : public Node
    {
      public:
        //! Takes the pairs and frees the list object \a conditions.
        NodeCondition( WhenThenList *conditions, Node *elseExp = nullptr );
        //! Takes the pairs of \a conditions.
        NodeCondition( const WhenThenList &conditions, Node *elseExp = nullptr );
        NodeCondition( const NodeCondition &other );
        ~NodeCondition() override;
        NodeType nodeType() const override { return ntCondition; }
        using Node::eval;
        using Node::prepare;
        QVariant eval( OrvExpression *parent, const OrvExpressionContext *context ) override;
        bool prepare( OrvExpression *parent, const OrvExpressionContext *context ) override;
        QString dump() const override;
        Node *clone() const override { return new NodeCondition( *this ); }
        QStringList referencedColumns() const override;
        bool needsGeometry() const override;
        void accept( Visitor &v ) const override;
        WhenThenList conditions() const { return mConditions; }
        Node *elseExp() const { return mElseExp; }
      protected:
        WhenThenList mConditions;
        Node *mElseExp;
      private:
        NodeCondition &operator=( const NodeCondition & ) = delete;
    };

    //! Double dispatch over the node classes.
    class ORVO_CORE_EXPORT Visitor
    {
      public:
        virtual ~Visitor() = default;
        virtual void visit( const NodeUnaryOperator &n ) = 0;
        virtual void visit( const NodeBinaryOperator &n ) = 0;
        virtual void visit( const NodeInOperator &n ) = 0;
        virtual void visit( const NodeFunction &n ) = 0;
        virtual void visit( const NodeLiteral &n ) = 0;
        virtual void visit( const NodeColumnRef &n ) = 0;
        virtual void visit( const NodeCondition &n ) = 0;
    };

    OrvExpression( const QString &expr );
    OrvExpression();
    OrvExpression( const OrvExpression &other );
    OrvExpression &operator=( const OrvExpression &other );
    virtual ~OrvExpression();
    //! Equal when the texts are equal.
    bool operator==( const OrvExpression &other ) const;

    bool hasParserError() const;
    QString parserErrorString() const;
    //! Offset (in characters) of the parse error, -1 when there is none.
    int parserErrorPosition() const;
    const Node *rootNode() const;
    bool prepare( const OrvFields &fields );
    bool prepare( const OrvExpressionContext *context );
    QStringList referencedColumns() const;
    bool needsGeometry() const;
    /**
     * Whether an evaluation may take long: the tree calls a function that
     * may (see Function::mayTakeLong()), and the recent evaluations took long
     * (or there were too few to tell). The functions are looked up again by
     * prepare(), and whenever the root node is another one.
     */
    bool mayTakeLong() const;
    QVariant evaluate( const OrvFeature *f );
    QVariant evaluate( const OrvFeature *f, const OrvFields &fields );
    QVariant evaluate();
    QVariant evaluate( const OrvExpressionContext *context );
    QVariant evaluatePrepared( const OrvFeature &f );
    bool hasEvalError() const;
    QString evalErrorString() const;
    void setEvalErrorString( const QString &str );
    bool isValid() const { return !hasParserError(); }
    static bool isValid( const QString &text, const OrvFields &fields, QString &errorMessage );
    static bool isValid( const QString &text, const OrvExpressionContext *context, QString &errorMessage );
    void setCurrentRowNumber( int rowNumber );
    int currentRowNumber() const;
    QString dump() const;
    QString expression() const;
    void setExpression( const QString &expression );
    void acceptVisitor( Visitor &v ) const;
    double scale() const;
    void setScale( double scale );
    OrvDistanceArea *geomCalculator();
    void setGeomCalculator( const OrvDistanceArea &calc );
    Orvo::UnitType distanceUnits() const;
    void setDistanceUnits( Orvo::UnitType unit );
    OrvUnitTypes::AreaUnit areaUnits() const;
    void setAreaUnits( OrvUnitTypes::AreaUnit unit );

    static QString replaceExpressionText( const QString &action, const OrvFeature *feat, OrvVectorLayer *layer,
                                          const QMap<QString, QVariant> *substitutionMap = nullptr,
                                          const OrvDistanceArea *distanceArea = nullptr );
    //! A "[% expression %]" part that replaceExpressionText() left as written: its expression and why.
    struct TextPartError
    {
      QString expression;
      QString message;
    };

    /**
     * \a action with each "[% expression %]" part replaced by the value of
     * the expression in \a context, or by the value \a substitutionMap holds
     * for the part's text. A part that does not parse or fails to evaluate
     * stays as written and is appended to \a errors. Values become text
     * through \a valueText (OrvExpressionUtils::getString() where none is given).
     */
    static QString replaceExpressionText( const QString &action, const OrvExpressionContext *context,
                                          const QMap<QString, QVariant> *substitutionMap = nullptr,
                                          const OrvDistanceArea *distanceArea = nullptr,
                                          QList<TextPartError> *errors = nullptr,
                                          QString( *valueText )( const QVariant & ) = nullptr );
    static double evaluateToDouble( const QString &text, double fallbackValue );

    // Function registry
    //! A copy of the registered functions (taken under the registry's lock).
    static QList<Function *> Functions();
    static QStringList BuiltinFunctions();
    static bool registerFunction( Function *function, bool transferOwnership = false );
    static bool unregisterFunction( const QString &name );
    static void cleanRegisteredFunctions();
    static bool isFunctionName( const QString &name );
    static int functionIndex( const QString &name );
    static int functionCount();
    //! The function at \a index, or null outside the registry. Thread-safe.
    static Function *functionAt( int index );
    /**
     * The function a call names, for an evaluation of the call: the one at
     * \a index, unless it is not the one named \a name (a function
     * registered before it went, and it moved down), then the one named so;
     * null when the registry holds none. Whoever unregisters the function,
     * it lives until releaseFunction() ends the evaluation. Thread-safe.
     */
    static Function *acquireFunction( int index, const QString &name );
    //! Ends an evaluation that acquireFunction() began.
    static void releaseFunction( Function *function );
    /**
     * Runs \a release once no evaluation runs \a function, a function no
     * longer in the registry: at once when none does, else when the last
     * returns, on its thread. What unregistering a function lets go (the
     * function itself when the registry owned it, a script's hold on it)
     * goes this way, so that an evaluation keeps the function it runs.
     */
    static void releaseWhenUnused( Function *function, const std::function<void()> &release );
    //! A copy of the special columns (taken under the registry's lock).
    static QList<Function *> specialColumns();
    static void setSpecialColumn( const QString &name, const QVariant &value );
    static void unsetSpecialColumn( const QString &name );
    static QVariant specialColumn( const QString &name );
    static bool hasSpecialColumn( const QString &name );
    static QString helptext( QString name );
    static QString variableHelpText( const QString &variableName, bool showValue = true, const QVariant &value = QVariant() );
    static QString group( const QString &group );

    static QString quotedColumnRef( QString name );
    static QString quotedString( QString text );
    static QString quotedValue( const QVariant &value );
    static QString quotedValue( const QVariant &value, QVariant::Type type );
    static QString formatPreviewString( const QVariant &value );
    static QString createFieldEqualityExpression( const QString &fieldName, const QVariant &value );

    //! Makes the expression's own calculator when it has none.
    void initGeomCalculator();

    // Expressions built in code

    /**
     * An expression over a node tree built in code, e.g. by a reader of
     * another filter language. Takes ownership of \a root; the expression's
     * text is the tree's dump(). A null root gives an empty expression.
     */
    explicit OrvExpression( Node *root );

    /**
     * The root node, lent to a holder that may outlive a change of the
     * expression's text (a Python object, say): the tree is then kept until
     * the expression is deleted.
     */
    const Node *lendRootNode() const;

  private:
    OrvExpressionPrivate *d;
    friend class OrvExpressionPrivate;
};

Q_DECLARE_METATYPE( OrvExpression )
Q_DECLARE_METATYPE( OrvExpression::Node * )

#endif
