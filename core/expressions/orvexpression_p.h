#ifndef ORVEXPRESSION_P_H
#define ORVEXPRESSION_P_H

// Internal to the expression engine: the parser entry point and the value
// helpers shared by the evaluator and the function library.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QDateTime>
#include <QVector>

#include <algorithm>
#include <limits>

#include "expressions/orvevaluationbudget.h"
#include "expressions/orvexpression.h"

class OrvDistanceArea;

class OrvExpressionPrivate
{
  public:
    OrvExpression::Node *mRootNode = nullptr;
    QString mExp;
    QString mParserErrorString;
    int mParserErrorPosition = -1;
    QString mEvalErrorString;
    int mRowNumber = 0;
    double mScale = 0;
    Orvo::UnitType mDistanceUnit = Orvo::UnknownUnit;
    OrvUnitTypes::AreaUnit mAreaUnit = OrvUnitTypes::UnknownAreaUnit;
    OrvDistanceArea *mCalc = nullptr;
    // Set once the root node has been lent to a holder outside the
    // expression: the tree then stays until the expression is deleted.
    bool mRootLent = false;
    QList<OrvExpression::Node *> mRetiredRoots;
    // Whether the tree calls a function that may take long, and for which
    // root node that was looked up.
    mutable const OrvExpression::Node *mLongCheckedRoot = nullptr;
    mutable bool mCallsLongFunctions = false;
    // How long evaluations of such a tree took: their number (up to a few),
    // and two moving means in nanoseconds. The recent mean (over about the
    // last 8) counts an evaluation as at most twice the threshold, so that
    // one held up by the system (its thread waited for a core) does not
    // make the short ones after it release the lock. The long mean (over
    // about the last 64) counts one as up to ten times the threshold, so
    // that features which take long among many short ones, one in ten,
    // still have the lock released; a busy machine's waits, being rarer,
    // leave it short.
    int mTimedEvaluations = 0;
    double mRecentMeanNs = 0;
    double mLongMeanNs = 0;

    //! Whether the tree calls a function that may take long.
    bool callsLongFunctions() const;
    void noteEvaluationTime( qint64 ns )
    {
      const double recent = std::min( static_cast<double>( ns ), 2 * LONG_EVALUATION_NS );
      const double longer = std::min( static_cast<double>( ns ), 10 * LONG_EVALUATION_NS );
      if ( mTimedEvaluations == 0 )
      {
        mRecentMeanNs = recent;
        mLongMeanNs = longer;
      }
      else
      {
        mRecentMeanNs += ( recent - mRecentMeanNs ) / 8;
        mLongMeanNs += ( longer - mLongMeanNs ) / 64;
      }
      if ( mTimedEvaluations < MIN_TIMED_EVALUATIONS )
        ++mTimedEvaluations;
    }
    //! Whether the evaluations timed so far say the next one takes long.
    bool evaluationsTakeLong() const
    {
      return mTimedEvaluations < MIN_TIMED_EVALUATIONS || mRecentMeanNs >= LONG_EVALUATION_NS || mLongMeanNs >= LONG_EVALUATION_NS;
    }
    // Fewer timed evaluations than this tell nothing yet. Below the time
    // both means are short: while other threads wait for the interpreter lock,
    // every release hands it to a thread that must first be woken, which
    // takes some tens of microseconds on a virtual machine (a few on bare
    // metal), and meanwhile no thread runs Python. Eight threads releasing
    // around evaluations of a point's buffer (about 15 us) ran at 0.4 of
    // one thread; from about 30 us a release gains as much as it costs
    // with eight threads, and more with fewer.
    static constexpr int MIN_TIMED_EVALUATIONS = 4;
    static constexpr double LONG_EVALUATION_NS = 30000;

    //! Replaces the root node; a lent tree is kept, not deleted.
    void retireRoot()
    {
      if ( mRootLent && mRootNode )
        mRetiredRoots << mRootNode;
      else
        delete mRootNode;
      mRootNode = nullptr;
      mRootLent = false;
    }
};

/**
 * A value between nodes: plain numbers and booleans are kept unwrapped,
 * strings are lent by where they are stored (a literal, the current
 * feature) when nothing can change them while the value is used, and
 * everything else stays a QVariant. Converting a QVariant in and out again
 * gives the same QVariant for every kind the evaluator produces.
 */
struct OrvExpression::Node::Value
{
    enum Kind : unsigned char { Null, Bool, Int, Double, String, Variant };

    Kind kind = Null;
    bool wide = false; // an Int that came as a 64-bit QVariant
    //! Set by the caller before evaluating into this value: strings may be lent.
    bool mayBorrow = false;
    union
    {
      bool b;
      qint64 i;
      double d;
      const QString *str; // String: the lent string
    };

    Value() : i( 0 ) {}
    ~Value() { clearVariant(); }
    Value( const Value & ) = delete;
    Value &operator=( const Value & ) = delete;

    //! The QVariant of a Variant value.
    const QVariant &variant() const { return *reinterpret_cast<const QVariant *>( mVariant ); }

    void setNull() { clearVariant(); kind = Null; }
    void setBool( bool value ) { clearVariant(); kind = Bool; b = value; }
    void setDouble( double value ) { clearVariant(); kind = Double; d = value; }
    //! A 64-bit integer, kept as a 32-bit one where it fits (as the arithmetic does).
    void setInt( qint64 value )
    {
      clearVariant();
      kind = Int;
      i = value;
      wide = value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max();
    }

    //! Takes the value of \a value; its string is lent when \a borrow is set, else copied.
    void set( const QVariant &value, bool borrow = false )
    {
      clearVariant();
      const QVariant::Private &p = value.data_ptr();
      if ( p.is_null )
      {
        kind = Null;
        return;
      }
      switch ( p.type )
      {
        case QMetaType::Int: kind = Int; i = p.data.i; wide = false; return;
        case QMetaType::LongLong: kind = Int; i = p.data.ll; wide = true; return;
        case QMetaType::Double: kind = Double; d = p.data.d; return;
        case QMetaType::Bool: kind = Bool; b = p.data.b; return;
        case QMetaType::QString:
          if ( borrow )
          {
            // Strings are stored in the variant itself (movable and small).
            const QString *lent = static_cast<const QString *>( p.is_shared ? p.data.shared->ptr : static_cast<const void *>( &p.data ) );
            if ( !lent->isNull() )
            {
              kind = String;
              str = lent;
              return;
            }
          }
          break;
        default:
          break;
      }
      new ( mVariant ) QVariant( value );
      kind = Variant;
    }

    QVariant toVariant() const
    {
      switch ( kind )
      {
        case Null: return QVariant();
        case Bool: return QVariant( b );
        case Int: return wide ? QVariant( qlonglong( i ) ) : QVariant( int( i ) );
        case Double: return QVariant( d );
        case String: return QVariant( *str );
        case Variant: return variant();
      }
      return QVariant();
    }

  private:
    void clearVariant()
    {
      if ( kind == Variant )
      {
        reinterpret_cast<QVariant *>( mVariant )->~QVariant();
        kind = Null;
      }
    }
    // Only constructed for Variant values: the common kinds never pay for a QVariant.
    alignas( QVariant ) unsigned char mVariant[sizeof( QVariant )];
};

namespace OrvExpressionUtils
{
  //! Deepest nesting of brackets, calls and operators the parser accepts.
  const int MAX_NESTING = 256;
  //! Deepest recursion that walking a parsed tree may take (flat operator chains take none).
  const int MAX_TREE_DEPTH = 1000;
  //! Longest string (in UTF-16 units) a function or operator builds.
  const qint64 MAX_STRING_LENGTH = 10000000;

  /**
   * Whether a string of \a length may be built; sets an evaluation error on
   * \a parent when it may not. Checked before a string is built, so that an
   * expression cannot take the memory of one it would be refused.
   */
  bool stringFits( qint64 length, OrvExpression *parent );

  /**
   * Parses \a text into a node tree. Returns null and fills \a error and
   * \a errorPos (a character offset) on failure.
   */
  OrvExpression::Node *parse( const QString &text, QString &error, int &errorPos );

  inline bool isNull( const QVariant &v ) { return !v.isValid() || v.isNull(); }

  enum TVL { False, True, Unknown };

  //! Truth value of \a v; sets an eval error and returns Unknown when \a v has none.
  TVL getTVL( const QVariant &v, OrvExpression *parent, bool &error );
  inline QVariant tvlToVariant( TVL t ) { return t == Unknown ? QVariant() : QVariant( t == True ); }

  bool isIntSafe( const QVariant &v );
  bool isDoubleSafe( const QVariant &v );
  bool isDateTimeSafe( const QVariant &v );
  bool isIntervalSafe( const QVariant &v );

  qlonglong getInt( const QVariant &v, OrvExpression *parent, bool &error );
  /**
   * The 64-bit integer \a v holds as a value of an integer type, or with
   * \a text also as text of an integer; false for anything else (a double
   * included).
   */
  bool integerOf( const QVariant &v, qint64 &out, bool text = false );
  //! \a v as a 32-bit integer where it fits, else a 64-bit one (as the arithmetic gives them).
  QVariant narrowInt( qlonglong v );
  double getDouble( const QVariant &v, OrvExpression *parent, bool &error );
  QString getString( const QVariant &v );
  QDateTime getDateTime( const QVariant &v, OrvExpression *parent, bool &error );
  QDate getDate( const QVariant &v, OrvExpression *parent, bool &error );
  QTime getTime( const QVariant &v, OrvExpression *parent, bool &error );

  void setError( OrvExpression *parent, const QString &message, bool &error );
  //! Sets an evaluation error on \a parent and returns a null value: what a failing function body returns.
  QVariant fail( OrvExpression *parent, const QString &message );

  //! The body of a built-in function: its evaluated arguments in, its value out.
  typedef QVariant ( *Fcn )( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent );

  /**
   * Whether \a given arguments are enough for \a f: at least its
   * minParams(), and at least \a atLeast (the least a function of any
   * number of arguments takes). Sets an evaluation error on \a parent when
   * they are not. The roads into function bodies (call nodes, and the
   * built-in functions' own entry points, which Python may call directly)
   * check here, so that no body reads an argument that was not given.
   */
  bool enoughArguments( const OrvExpression::Function *f, int given, OrvExpression *parent, int atLeast = 0 );

  /**
   * Finds a text in others in time linear in their lengths whatever they
   * hold (a long needle that nearly matches everywhere took the product of
   * the two). Short needles are found by Qt's search, whose worst case is
   * bounded by their length.
   */
  class TextFinder
  {
    public:
      explicit TextFinder( const QString &needle );
      //! The offset of the needle in \a text at or after \a from; -1 when it is not there. The needle is not empty.
      int indexIn( const QString &text, int from = 0 ) const;
      //! The offsets of the needle in \a text, each after the one before.
      QVector<int> allIn( const QString &text ) const;
      //! \a text split at each occurrence of the needle, empty parts left out.
      QStringList split( const QString &text ) const;

    private:
      QString mNeedle;
      // For each prefix of the needle, the longest proper prefix that is
      // also its suffix (empty for short needles).
      QVector<int> mBorders;
  };

  //! A LIKE pattern (% and _, backslash escapes) compiled once for many matches.
  class LikePattern
  {
    public:
      LikePattern( const QString &pattern = QString(), bool caseInsensitive = false );
      const QString &pattern() const { return mPattern; }
      bool caseInsensitive() const { return mCaseInsensitive; }
      bool matches( const QString &text ) const;

    private:
      struct Item
      {
        enum Kind { Char, Any, Many } kind;
        QChar c;
      };
      QString mPattern;
      bool mCaseInsensitive = false;
      QVector<Item> mItems;
  };

  //! Text a value has inside an expression (literal syntax).
  QString literalText( const QVariant &v );

  void registerBuiltins( QList<OrvExpression::Function *> &list );
  //! Help text of a built-in function (empty when there is none).
  QString builtinHelp( const QString &name );
}

#endif
