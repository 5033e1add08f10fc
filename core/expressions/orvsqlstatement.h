/*
 * Declares a SQL SELECT statement as a tree of nodes with visitors to walk it. Constructing an
 * OrvSQLStatement parses the text; the caller then checks hasParserError(), and can validate, dump
 * or visit the tree. Node constructors and setters take over the pointers they are given, and each
 * node deletes its children, so a node may have only one parent. Getters hand out pointers that
 * stay owned by the tree. Walking works by double dispatch: accept() on a node calls the visit()
 * overload for its class, and RecursiveVisitor goes on from there to the children.
 */
#ifndef ORVSQLSTATEMENT_H
#define ORVSQLSTATEMENT_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "runtime/orvo_core_export.h"

/**
 * A parsed SQL SELECT statement: the text, the parser's verdict and the node
 * tree, which the statement owns. Every node owns the nodes it holds; copies
 * of nodes are deep.
 */
class ORVO_CORE_EXPORT OrvSQLStatement
{
  public:
    // Returned by nodeType(), so that code holding a plain Node can tell which class it has
    // without a dynamic cast.
    enum NodeType
    {
      ntUnaryOperator, ntBinaryOperator, ntInOperator, ntBetweenOperator, ntFunction, ntLiteral, ntColumnRef,
      ntSelectedColumn, ntSelect, ntTableDef, ntJoin, ntColumnSorted, ntCast
    };

    // The values are tied to the order of SQL_BINARY_TEXT, so a new operator needs an entry at the
    // same position there as well as a case in NodeBinaryOperator::precedence().
    enum BinaryOperator
    {
      boOr, boAnd, boEQ, boNE, boLE, boGE, boLT, boGT, boLike, boNotLike, boILike, boNotILike, boIs, boIsNot,
      boPlus, boMinus, boMul, boDiv, boIntDiv, boMod, boPow, boConcat
    };

    // NodeUnaryOperator::dump() tests for uoNot and writes any other value as a minus sign.
    enum UnaryOperator { uoNot, uoMinus };

    // Used as an index into JOIN_TEXT, which must have an entry for each value in the same order.
    enum JoinType { jtDefault, jtLeft, jtLeftOuter, jtRight, jtRightOuter, jtCross, jtInner, jtFull };

    // Declared ahead because Node::accept() refers to it, while the full class further down needs
    // the node classes.
    class Visitor;

    // Base of everything in the tree. Nodes are created with new and handled through this type, so
    // copying goes through clone() rather than a copy constructor.
    class ORVO_CORE_EXPORT Node
    {
      public:
        // Virtual because parents delete their children through Node pointers.
        virtual ~Node() = default;
        virtual NodeType nodeType() const = 0;
        // Rebuilds SQL text from the node and everything below it. Spacing and brackets follow the
        // tree, not the text that was parsed.
        virtual QString dump() const = 0;
        // Returns a deep copy that belongs to the caller.
        virtual Node *clone() const = 0;
        // Calls the visit() overload for the concrete class and nothing more; whether the children
        // are reached is up to the visitor.
        virtual void accept( Visitor &v ) const = 0;
    };

    // An owning sequence of nodes, used for function arguments and the values of IN. It is not a
    // Node itself, so a visitor sees its entries but never the list.
    class ORVO_CORE_EXPORT NodeList
    {
      public:
        NodeList() = default;
        //! Deep copy: the copy holds clones of the nodes.
        NodeList( const NodeList &other );
        NodeList &operator=( const NodeList &other );
        virtual ~NodeList();
        // The list takes ownership. Null is accepted and shows up as NULL in the dump.
        void append( Node *node ) { mList.append( node ); }
        int count() const { return mList.count(); }
        // Returns a copy of the pointers: changing the returned list does not alter this one, but
        // the nodes are the same and must not be deleted.
        QList<Node *> list() const { return mList; }
        //! Visits the nodes in order, skipping null entries; a change of the list during the walk is not seen.
        void accept( Visitor &v ) const;
        NodeList *clone() const { return new NodeList( *this ); }
        virtual QString dump() const;
      protected:
        // Owned; entries may be null.
        QList<Node *> mList;
    };

    // NOT or a minus sign applied to one operand, which the node owns.
    class ORVO_CORE_EXPORT NodeUnaryOperator : public Node
    {
      public:
        NodeUnaryOperator( UnaryOperator op, Node *operand ) : mOp( op ), mOperand( operand ) {}
        NodeUnaryOperator( const NodeUnaryOperator &other );
        ~NodeUnaryOperator() override { delete mOperand; }
        UnaryOperator op() const { return mOp; }
        Node *operand() const { return mOperand; }
        NodeType nodeType() const override { return ntUnaryOperator; }
        QString dump() const override;
        Node *clone() const override { return new NodeUnaryOperator( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        UnaryOperator mOp;
        Node *mOperand;
      private:
        // Assigning member by member would leave two nodes owning the same operand, which would
        // then be deleted twice. The other classes with child nodes delete their assignment for
        // the same reason.
        NodeUnaryOperator &operator=( const NodeUnaryOperator & ) = delete;
    };

    // An operator with two operands. Repeated operators such as "a AND b AND c" nest to the left,
    // as (a AND b) AND c, so a long condition makes a deep tree; copying and deleting are written
    // so that this depth costs no stack.
    class ORVO_CORE_EXPORT NodeBinaryOperator : public Node
    {
      public:
        // Takes ownership of both operands.
        NodeBinaryOperator( BinaryOperator op, Node *opLeft, Node *opRight ) : mOp( op ), mOpLeft( opLeft ), mOpRight( opRight ) {}
        NodeBinaryOperator( const NodeBinaryOperator &other );
        //! Takes a chain of operators down the left side apart in a loop.
        ~NodeBinaryOperator() override;
        BinaryOperator op() const { return mOp; }
        Node *opLeft() const { return mOpLeft; }
        Node *opRight() const { return mOpRight; }
        // Binding strength from 1 for OR to 7 for ||, where higher binds tighter.
        int precedence() const;
        // Tells how equal operators group without brackets: a - b - c means (a - b) - c, whereas a
        // ^ b ^ c means a ^ (b ^ c).
        bool leftAssociative() const { return mOp != boPow; }
        NodeType nodeType() const override { return ntBinaryOperator; }
        QString dump() const override;
        Node *clone() const override { return new NodeBinaryOperator( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        BinaryOperator mOp;
        // Start of the chain down the left side. The destructor takes it apart separately, so it
        // must not be deleted like the right operand.
        Node *mOpLeft;
        Node *mOpRight;
      private:
        NodeBinaryOperator &operator=( const NodeBinaryOperator & ) = delete;
    };

    // Tests whether a value is in a list, as in "a IN (1, 2)" or, with mNotIn set, "a NOT IN (1,
    // 2)".
    class ORVO_CORE_EXPORT NodeInOperator : public Node
    {
      public:
        // Takes over the operand and the list. Without a list the dump has an empty pair of
        // brackets.
        NodeInOperator( Node *node, NodeList *list, bool notin = false ) : mNode( node ), mList( list ), mNotIn( notin ) {}
        NodeInOperator( const NodeInOperator &other );
        ~NodeInOperator() override { delete mNode; delete mList; }
        Node *node() const { return mNode; }
        bool isNotIn() const { return mNotIn; }
        NodeList *list() const { return mList; }
        NodeType nodeType() const override { return ntInOperator; }
        QString dump() const override;
        Node *clone() const override { return new NodeInOperator( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        Node *mNode;
        NodeList *mList;
        bool mNotIn;
      private:
        NodeInOperator &operator=( const NodeInOperator & ) = delete;
    };

    // A range test on one operand; mNotBetween turns it into NOT BETWEEN.
    class ORVO_CORE_EXPORT NodeBetweenOperator : public Node
    {
      public:
        // Takes ownership of all three nodes. The lower bound comes first and is written first;
        // the two are not compared or swapped.
        NodeBetweenOperator( Node *node, Node *minVal, Node *maxVal, bool notBetween = false )
          : mNode( node ), mMinVal( minVal ), mMaxVal( maxVal ), mNotBetween( notBetween ) {}
        NodeBetweenOperator( const NodeBetweenOperator &other );
        ~NodeBetweenOperator() override { delete mNode; delete mMinVal; delete mMaxVal; }
        Node *node() const { return mNode; }
        Node *minVal() const { return mMinVal; }
        Node *maxVal() const { return mMaxVal; }
        bool isNotBetween() const { return mNotBetween; }
        NodeType nodeType() const override { return ntBetweenOperator; }
        QString dump() const override;
        Node *clone() const override { return new NodeBetweenOperator( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        Node *mNode;
        Node *mMinVal;
        Node *mMaxVal;
        bool mNotBetween;
      private:
        NodeBetweenOperator &operator=( const NodeBetweenOperator & ) = delete;
    };

    // A function call by name. The name is not checked here, so an unknown function still makes a
    // valid node.
    class ORVO_CORE_EXPORT NodeFunction : public Node
    {
      public:
        NodeFunction( const QString &name, NodeList *args ) : mName( name ), mArgs( args ) {}
        NodeFunction( const NodeFunction &other );
        ~NodeFunction() override { delete mArgs; }
        QString name() const { return mName; }
        NodeList *args() const { return mArgs; }
        NodeType nodeType() const override { return ntFunction; }
        QString dump() const override;
        Node *clone() const override { return new NodeFunction( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        QString mName;
        // Owned, and may be null for a call without arguments.
        NodeList *mArgs;
      private:
        NodeFunction &operator=( const NodeFunction & ) = delete;
    };

    // A constant. The type held by the QVariant decides how dump() writes it, so the number 5
    // gives 5 while the string "5" gives '5'.
    class ORVO_CORE_EXPORT NodeLiteral : public Node
    {
      public:
        NodeLiteral( const QVariant &value ) : mValue( value ) {}
        QVariant value() const { return mValue; }
        NodeType nodeType() const override { return ntLiteral; }
        QString dump() const override;
        // The implicit copy constructor is enough, since the node holds a value and no child
        // nodes.
        Node *clone() const override { return new NodeLiteral( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        QVariant mValue;
    };

    // A reference to a column, optionally with its table, or a star for all columns: id, roads.id,
    // * or roads.*.
    class ORVO_CORE_EXPORT NodeColumnRef : public Node
    {
      public:
        NodeColumnRef( const QString &tableName, const QString &name, bool star )
          : mTableName( tableName ), mName( name ), mDistinct( false ), mStar( star ) {}
        // Leaves the table name empty, which exempts the reference from doBasicValidationChecks().
        NodeColumnRef( const QString &name, bool star ) : mName( name ), mDistinct( false ), mStar( star ) {}
        // DISTINCT is off after construction and is set through this call. It belongs to this
        // reference alone and is separate from the flag of NodeSelect; inside a function's
        // arguments it gives text such as count(DISTINCT id).
        void setDistinct( bool distinct = true ) { mDistinct = distinct; }
        QString tableName() const { return mTableName; }
        QString name() const { return mName; }
        bool star() const { return mStar; }
        bool distinct() const { return mDistinct; }
        NodeType nodeType() const override { return ntColumnRef; }
        QString dump() const override;
        Node *clone() const override { return cloneThis(); }
        // Does the same as clone() but keeps the concrete type, which saves the caller a cast.
        NodeColumnRef *cloneThis() const { return new NodeColumnRef( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        QString mTableName;
        QString mName;
        bool mDistinct;
        // When set, a star is written in place of mName.
        bool mStar;
    };

    // One entry of the SELECT list: any expression, with an optional alias.
    class ORVO_CORE_EXPORT NodeSelectedColumn : public Node
    {
      public:
        NodeSelectedColumn( Node *node ) : mColumnNode( node ) {}
        NodeSelectedColumn( const NodeSelectedColumn &other );
        ~NodeSelectedColumn() override { delete mColumnNode; }
        void setAlias( const QString &alias ) { mAlias = alias; }
        Node *column() const { return mColumnNode; }
        QString alias() const { return mAlias; }
        NodeType nodeType() const override { return ntSelectedColumn; }
        QString dump() const override;
        Node *clone() const override { return cloneThis(); }
        NodeSelectedColumn *cloneThis() const { return new NodeSelectedColumn( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        Node *mColumnNode;
        // Empty means no alias, and the dump then leaves out AS.
        QString mAlias;
      private:
        NodeSelectedColumn &operator=( const NodeSelectedColumn & ) = delete;
    };

    // Converts an expression to a named type.
    class ORVO_CORE_EXPORT NodeCast : public Node
    {
      public:
        NodeCast( Node *node, const QString &type ) : mNode( node ), mType( type ) {}
        NodeCast( const NodeCast &other );
        ~NodeCast() override { delete mNode; }
        Node *node() const { return mNode; }
        QString type() const { return mType; }
        NodeType nodeType() const override { return ntCast; }
        QString dump() const override;
        Node *clone() const override { return new NodeCast( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        Node *mNode;
        // Kept as text and written back unchanged.
        QString mType;
      private:
        NodeCast &operator=( const NodeCast & ) = delete;
    };

    // A table in FROM or a JOIN. With an alias, validation accepts both the alias and the real
    // name in column references.
    class ORVO_CORE_EXPORT NodeTableDef : public Node
    {
      public:
        NodeTableDef( const QString &name ) : mName( name ) {}
        NodeTableDef( const QString &name, const QString &alias ) : mName( name ), mAlias( alias ) {}
        QString name() const { return mName; }
        QString alias() const { return mAlias; }
        NodeType nodeType() const override { return ntTableDef; }
        QString dump() const override;
        Node *clone() const override { return cloneThis(); }
        NodeTableDef *cloneThis() const { return new NodeTableDef( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        QString mName;
        QString mAlias;
    };

    // A joined table with its condition. Each constructor fills one of the two forms, an ON
    // expression or a list of USING columns.
    class ORVO_CORE_EXPORT NodeJoin : public Node
    {
      public:
        // Takes over the table and the expression. The expression may be null, as for a cross
        // join.
        NodeJoin( NodeTableDef *tabledef, Node *onExpr, JoinType type ) : mTableDef( tabledef ), mOnExpr( onExpr ), mType( type ) {}
        // The column names are plain and unquoted; dump() adds quotes where they are needed.
        NodeJoin( NodeTableDef *tabledef, const QList<QString> &usingColumns, JoinType type )
          : mTableDef( tabledef ), mOnExpr( nullptr ), mUsingColumns( usingColumns ), mType( type ) {}
        NodeJoin( const NodeJoin &other );
        ~NodeJoin() override { delete mTableDef; delete mOnExpr; }
        NodeTableDef *tableDef() const { return mTableDef; }
        Node *onExpr() const { return mOnExpr; }
        QList<QString> usingColumns() const { return mUsingColumns; }
        JoinType type() const { return mType; }
        NodeType nodeType() const override { return ntJoin; }
        QString dump() const override;
        Node *clone() const override { return cloneThis(); }
        NodeJoin *cloneThis() const { return new NodeJoin( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        NodeTableDef *mTableDef;
        // Null for the USING form, which is how dump() tells the two forms apart.
        Node *mOnExpr;
        QList<QString> mUsingColumns;
        JoinType mType;
      private:
        NodeJoin &operator=( const NodeJoin & ) = delete;
    };

    // One ORDER BY entry. The constructor takes a NodeColumnRef, so sorting is by column and not
    // by an arbitrary expression.
    class ORVO_CORE_EXPORT NodeColumnSorted : public Node
    {
      public:
        NodeColumnSorted( NodeColumnRef *column, bool asc ) : mColumn( column ), mAsc( asc ) {}
        NodeColumnSorted( const NodeColumnSorted &other );
        ~NodeColumnSorted() override { delete mColumn; }
        NodeColumnRef *column() const { return mColumn; }
        bool ascending() const { return mAsc; }
        NodeType nodeType() const override { return ntColumnSorted; }
        QString dump() const override;
        Node *clone() const override { return cloneThis(); }
        NodeColumnSorted *cloneThis() const { return new NodeColumnSorted( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        NodeColumnRef *mColumn;
        bool mAsc;
      private:
        NodeColumnSorted &operator=( const NodeColumnSorted & ) = delete;
    };

    // Root of a query. Tables, columns and the DISTINCT flag are fixed at construction, while
    // joins, condition and order start empty and are added afterwards.
    class ORVO_CORE_EXPORT NodeSelect : public Node
    {
      public:
        // Takes ownership of all nodes in both lists.
        NodeSelect( const QList<NodeTableDef *> &tableList, const QList<NodeSelectedColumn *> &columns, bool distinct )
          : mTableList( tableList ), mColumns( columns ), mDistinct( distinct ) {}
        NodeSelect( const NodeSelect &other );
        ~NodeSelect() override;
        // Replaces the whole list and takes ownership; joins that are not in the new list are
        // deleted.
        void setJoins( const QList<NodeJoin *> &joins );
        // Adds one join and leaves the existing ones in place. The join must not be in the list
        // already, or it would be deleted twice.
        void appendJoin( NodeJoin *join ) { mJoins.append( join ); }
        // Takes ownership of the condition and deletes the previous one unless it is the same
        // node.
        void setWhere( Node *where );
        // Works like setJoins(): entries missing from the new list are deleted.
        void setOrderBy( const QList<NodeColumnSorted *> &orderBy );
        QList<NodeTableDef *> tables() const { return mTableList; }
        QList<NodeSelectedColumn *> columns() const { return mColumns; }
        bool distinct() const { return mDistinct; }
        QList<NodeJoin *> joins() const { return mJoins; }
        Node *where() const { return mWhere; }
        QList<NodeColumnSorted *> orderBy() const { return mOrderBy; }
        NodeType nodeType() const override { return ntSelect; }
        QString dump() const override;
        Node *clone() const override { return new NodeSelect( *this ); }
        void accept( Visitor &v ) const override;
      protected:
        QList<NodeTableDef *> mTableList;
        QList<NodeSelectedColumn *> mColumns;
        // SELECT DISTINCT, which applies to whole rows.
        bool mDistinct;
        QList<NodeJoin *> mJoins;
        // Null when there is no WHERE clause.
        Node *mWhere = nullptr;
        QList<NodeColumnSorted *> mOrderBy;
      private:
        NodeSelect &operator=( const NodeSelect & ) = delete;
    };

    // Has one pure virtual overload for each concrete node class, so a new class needs an overload
    // here and every direct subclass must implement it. Nodes arrive as const references and are
    // not meant to be changed during a walk.
    class ORVO_CORE_EXPORT Visitor
    {
      public:
        virtual ~Visitor() = default;
        virtual void visit( const NodeUnaryOperator &n ) = 0;
        virtual void visit( const NodeBinaryOperator &n ) = 0;
        virtual void visit( const NodeInOperator &n ) = 0;
        virtual void visit( const NodeBetweenOperator &n ) = 0;
        virtual void visit( const NodeFunction &n ) = 0;
        virtual void visit( const NodeLiteral &n ) = 0;
        virtual void visit( const NodeColumnRef &n ) = 0;
        virtual void visit( const NodeSelectedColumn &n ) = 0;
        virtual void visit( const NodeTableDef &n ) = 0;
        virtual void visit( const NodeSelect &n ) = 0;
        virtual void visit( const NodeJoin &n ) = 0;
        virtual void visit( const NodeColumnSorted &n ) = 0;
        virtual void visit( const NodeCast &n ) = 0;
    };

    //! A visitor that walks into the children of every node.
    /**
     * Visits every node below the one it is given, each node before its
     * children, left to right. A chain of binary operators down the left
     * side of a tree ("a OR b OR c ...") is followed in a loop: each of its
     * operator nodes is still visited (and a subclass that overrides the visit
     * of binary operators and calls this class's visit still leads the way
     * down), but what such an override does after that call runs before the
     * operands of its node are visited.
     */
    class ORVO_CORE_EXPORT RecursiveVisitor : public Visitor
    {
      public:
        void visit( const NodeUnaryOperator &n ) override;
        // An override that wants the operands visited must call this method for the node it was
        // given. Without that call, the operands of that node are skipped.
        void visit( const NodeBinaryOperator &n ) override;
        void visit( const NodeInOperator &n ) override;
        void visit( const NodeBetweenOperator &n ) override;
        void visit( const NodeFunction &n ) override;
        void visit( const NodeLiteral &n ) override;
        void visit( const NodeColumnRef &n ) override;
        void visit( const NodeSelectedColumn &n ) override;
        void visit( const NodeTableDef &n ) override;
        void visit( const NodeSelect &n ) override;
        void visit( const NodeJoin &n ) override;
        void visit( const NodeColumnSorted &n ) override;
        void visit( const NodeCast &n ) override;

      private:
        // The operator node the loop over a chain expects to be visited next
        // (the left operand of the one before), and whether it was.
        const NodeBinaryOperator *mChainNext = nullptr;
        bool mChainReached = false;
    };

    // Parses at once. A syntax error does not throw; it is kept for hasParserError() and
    // parserErrorString().
    OrvSQLStatement( const QString &statement );
    // Clones the tree instead of parsing the text again.
    OrvSQLStatement( const OrvSQLStatement &other );
    OrvSQLStatement &operator=( const OrvSQLStatement &other );
    virtual ~OrvSQLStatement();

    // Judged by the error text alone, not by whether there is a tree.
    bool hasParserError() const { return !mParserErrorString.isEmpty(); }
    QString parserErrorString() const { return mParserErrorString; }
    /**
     * Checks that the tables that column references name are selected in
     * FROM or a JOIN; false with a message otherwise.
     */
    bool doBasicValidationChecks( QString &errorMsgOut ) const;
    // Null if there is no tree. The node remains owned by the statement, so the pointer is valid
    // only until the statement is assigned to or destroyed.
    const Node *rootNode() const { return mRootNode; }
    // Starts the visitor at the root and does nothing without a tree.
    void acceptVisitor( Visitor &v ) const;
    // The text as it was passed in, whereas dump() writes SQL anew from the tree.
    QString statement() const { return mStatement; }
    QString dump() const;

    // Always adds double quotes, even where the name would not need them.
    static QString quotedIdentifier( QString name );
    static QString quotedIdentifierIfNeeded( const QString &name );
    static QString stripQuotedIdentifier( QString text );
    // Makes a string literal in single quotes; identifiers need quotedIdentifier() instead.
    static QString quotedString( QString text );

  protected:
    QString mStatement;
    // Owned. It is declared before mParserErrorString and so is initialized first, which is why
    // the parsing constructor sets it in its body.
    Node *mRootNode = nullptr;
    QString mParserErrorString;
};

#endif
