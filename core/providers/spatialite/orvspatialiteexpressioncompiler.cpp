/*
 * Translates the literals and columns of a filter expression to SQLite and refuses those that
 * SQLite might compare differently. Literals collect in mTrial between beginPart() and endPart(),
 * and reach mValues only when the part is kept, so values() stays in step with the placeholders of
 * the finished condition.
 */
#include "providers/spatialite/orvspatialiteexpressioncompiler.h"

#include <cmath>

#include "providers/spatialite/orvspatialitesource.h"

namespace
{
  // Deeper nesting stays with the expression engine.
  const int sMaxDepth = 32;
  // SQLite takes 32766 values a statement; a filter with more is left to the expression.
  const int sMaxValues = 10000;

  enum Affinity
  {
    IntegerAffinity,
    TextAffinity,
    BlobAffinity,
    RealAffinity,
    NumericAffinity,
  };

  //! The affinity SQLite gives a column of a declared type.
  Affinity affinityOf( const QString &declared )
  {
    const QString t = declared.toUpper();
    // The order of the tests decides, as in SQLite: FLOATING POINT contains INT, so it gets
    // integer affinity although it contains FLOA too.
    if ( t.contains( QLatin1String( "INT" ) ) )
      return IntegerAffinity;
    if ( t.contains( QLatin1String( "CHAR" ) ) || t.contains( QLatin1String( "CLOB" ) ) || t.contains( QLatin1String( "TEXT" ) ) )
      return TextAffinity;
    if ( t.isEmpty() || t.contains( QLatin1String( "BLOB" ) ) )
      return BlobAffinity;
    if ( t.contains( QLatin1String( "REAL" ) ) || t.contains( QLatin1String( "FLOA" ) ) || t.contains( QLatin1String( "DOUB" ) ) )
      return RealAffinity;
    return NumericAffinity;
  }
}

OrvSpatialiteExpressionCompiler::OrvSpatialiteExpressionCompiler( const OrvSpatialiteSource &source )
  : OrvSqlExpressionCompiler( source.fields, sMaxDepth )
  , mSource( source )
{
}

void OrvSpatialiteExpressionCompiler::beginPart()
{
  mTrial = mValues;
}

bool OrvSpatialiteExpressionCompiler::endPart( bool compiled )
{
  // mTrial began as a copy of mValues, so the limit counts the whole condition. A refused part
  // leaves mValues alone: with 2 values kept, a failing part that queued 3 still leaves 2.
  if ( !compiled || mTrial.size() > sMaxValues )
    return false;
  mValues = mTrial;
  return true;
}

bool OrvSpatialiteExpressionCompiler::compileLiteral( const QVariant &value, QString &sql, Kind &kind )
{
  switch ( value.type() )
  {
    case QVariant::Int:
    case QVariant::LongLong:
      mTrial << QVariant( value.toLongLong() );
      kind = Integer;
      break;
    case QVariant::Double:
      // SQLite binds NaN as NULL, and a comparison with that is null.
      if ( !std::isfinite( value.toDouble() ) )
        return false;
      mTrial << value;
      kind = Numeric;
      break;
    case QVariant::String:
      mTrial << value;
      kind = String;
      break;
    default:
      return false;
  }
  sql = QStringLiteral( "?" );
  return true;
}

bool OrvSpatialiteExpressionCompiler::compileColumn( int index, QString &sql, Kind &kind )
{
  if ( index >= mSource.quotedColumns.size() || index >= mSource.declaredTypes.size() )
    return false;
  const Affinity affinity = affinityOf( mSource.declaredTypes.at( index ) );
  switch ( fields().at( index ).type() )
  {
    case QVariant::LongLong:
      // Without the affinity a stored text '5' would stay text and not equal the bound number 5,
      // so a row the expression accepts could be lost.
      if ( affinity != IntegerAffinity )
        return false;
      kind = Integer;
      break;
    case QVariant::Double:
      if ( affinity != RealAffinity && affinity != NumericAffinity )
        return false;
      kind = Numeric;
      break;
    case QVariant::String:
      if ( affinity != TextAffinity )
        return false;
      kind = String;
      break;
    default:
      return false;
  }
  sql = mSource.quotedColumns.at( index );
  return true;
}
