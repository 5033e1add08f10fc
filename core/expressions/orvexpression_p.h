#ifndef ORVEXPRESSION_P_H
#define ORVEXPRESSION_P_H

// Internal to the expression engine: the parser entry point and the value
// helpers shared by the evaluator and the function library.

#include <QString>
#include <QVariant>
#include <QDateTime>

#include "orvexpression.h"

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
};

namespace OrvExpressionUtils
{
  //! Deepest nesting of brackets, calls and operators the parser accepts.
  const int MAX_NESTING = 256;
  //! Deepest node tree the parser builds (long operator chains).
  const int MAX_TREE_DEPTH = 1000;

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
  double getDouble( const QVariant &v, OrvExpression *parent, bool &error );
  QString getString( const QVariant &v );
  QDateTime getDateTime( const QVariant &v, OrvExpression *parent, bool &error );
  QDate getDate( const QVariant &v, OrvExpression *parent, bool &error );
  QTime getTime( const QVariant &v, OrvExpression *parent, bool &error );

  void setError( OrvExpression *parent, const QString &message, bool &error );

  //! Matches \a text against a LIKE pattern (% and _, backslash escapes).
  bool likeMatch( const QString &text, const QString &pattern, bool caseInsensitive );

  //! Text a value has inside an expression (literal syntax).
  QString literalText( const QVariant &v );

  void registerBuiltins( QList<OrvExpression::Function *> &list );
  //! Help text of a built-in function (empty when there is none).
  QString builtinHelp( const QString &name );
}

#endif
