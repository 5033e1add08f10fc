/*
 * Turns cell values into display values by trying a table first and an owned function object
 * second. Choosing an algorithm or handing over a function replaces that object, and a changed
 * limit is passed on to it, so the table is rebuilt or marked invalid after each of these. As the
 * table is filled by calling the function, the function must be up to date before
 * generateLookupTable() runs. The state is stored as three child elements, and reading them back
 * sets the limits before the algorithm.
 */
#include "raster/orvcontrastenhancement.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvcliptominmaxenhancement.h"
#include "raster/orvcontrastenhancementfunction.h"
#include "raster/orvlinearminmaxenhancement.h"
#include "raster/orvlinearminmaxenhancementwithclip.h"
#include "runtime/orvobjectwatch.h"

// The limits are computed from the parameter and not from mDataType, which is declared after them
// and so is not yet initialised at that point.
OrvContrastEnhancement::OrvContrastEnhancement( Orvo::DataType dataType )
  : mMinimumValue( minimumValuePossible( dataType ) )
  , mMaximumValue( maximumValuePossible( dataType ) )
  , mDataType( dataType )
{
  setContrastEnhancementAlgorithm( NoEnhancement, true );
}

OrvContrastEnhancement::OrvContrastEnhancement( const OrvContrastEnhancement &other )
  : mContrastEnhancementAlgorithm( other.mContrastEnhancementAlgorithm )
  , mLookupTable( other.mLookupTable )
  , mLookupTableValid( other.mLookupTableValid )
  , mMinimumValue( other.mMinimumValue )
  , mMaximumValue( other.mMaximumValue )
  , mDataType( other.mDataType )
{
  if ( mContrastEnhancementAlgorithm != UserDefinedEnhancement || !other.mContrastEnhancementFunction )
  {
    // The function is built anew from the algorithm and the copied limits. Asking for no table
    // clears mLookupTableValid, so the flag is saved and put back: the copied table still holds
    // the right values and need not be computed again.
    const bool valid = mLookupTableValid;
    setContrastEnhancementAlgorithm( mContrastEnhancementAlgorithm, false );
    mLookupTableValid = valid;
  }
  else
  {
    // A function of the user's kind cannot be copied as that kind: the copy
    // works from the table when it has one, else applies no enhancement.
    mContrastEnhancementFunction = new OrvContrastEnhancementFunction( *other.mContrastEnhancementFunction );
  }
}

OrvContrastEnhancement::~OrvContrastEnhancement()
{
  OrvObjectWatch::destroyed( this );
  delete mContrastEnhancementFunction;
}

double OrvContrastEnhancement::maximumValuePossible( Orvo::DataType dataType )
{
  switch ( dataType )
  {
    case Orvo::Byte:
      return 255;
    case Orvo::UInt16:
      return 65535;
    case Orvo::Int16:
    case Orvo::CInt16:
      return SHRT_MAX;
    case Orvo::UInt32:
      return UINT_MAX;
    case Orvo::Int32:
    case Orvo::CInt32:
      return INT_MAX;
    case Orvo::Float32:
    case Orvo::CFloat32:
      return FLT_MAX;
    case Orvo::Float64:
    case Orvo::CFloat64:
      return DBL_MAX;
    case Orvo::ARGB32:
    case Orvo::ARGB32_Premultiplied:
    case Orvo::UnknownDataType:
      break;
  }
  return 255;
}

double OrvContrastEnhancement::minimumValuePossible( Orvo::DataType dataType )
{
  switch ( dataType )
  {
    case Orvo::Int16:
    case Orvo::CInt16:
      return SHRT_MIN;
    case Orvo::Int32:
    case Orvo::CInt32:
      return INT_MIN;
    case Orvo::Float32:
    case Orvo::CFloat32:
      // FLT_MIN would be wrong here: it is the smallest positive normalised float, not the lowest
      // one. The same goes for DBL_MIN below.
      return -FLT_MAX;
    case Orvo::Float64:
    case Orvo::CFloat64:
      return -DBL_MAX;
    case Orvo::Byte:
    case Orvo::UInt16:
    case Orvo::UInt32:
    case Orvo::ARGB32:
    case Orvo::ARGB32_Premultiplied:
    case Orvo::UnknownDataType:
      break;
  }
  return 0;
}

QString OrvContrastEnhancement::contrastEnhancementAlgorithmString( ContrastEnhancementAlgorithm algorithm )
{
  switch ( algorithm )
  {
    case NoEnhancement:
      return QStringLiteral( "NoEnhancement" );
    case StretchToMinimumMaximum:
      return QStringLiteral( "StretchToMinimumMaximum" );
    case StretchAndClipToMinimumMaximum:
      return QStringLiteral( "StretchAndClipToMinimumMaximum" );
    case ClipToMinimumMaximum:
      return QStringLiteral( "ClipToMinimumMaximum" );
    case UserDefinedEnhancement:
      return QStringLiteral( "UserDefinedEnhancement" );
  }
  return QStringLiteral( "NoEnhancement" );
}

OrvContrastEnhancement::ContrastEnhancementAlgorithm OrvContrastEnhancement::contrastEnhancementAlgorithmFromString( const QString &name )
{
  // The names come from contrastEnhancementAlgorithmString(), so reading and writing cannot drift
  // apart. The comparison is case-sensitive, and NoEnhancement needs no turn in the loop because
  // it is the fallback.
  for ( ContrastEnhancementAlgorithm a : { StretchToMinimumMaximum, StretchAndClipToMinimumMaximum, ClipToMinimumMaximum, UserDefinedEnhancement } )
  {
    if ( name == contrastEnhancementAlgorithmString( a ) )
      return a;
  }
  return NoEnhancement;
}

// Guards the int arithmetic in generateLookupTable(): the largest UInt32 value does not fit an
// int, and the span of Int32 would overflow one.
bool OrvContrastEnhancement::tableType() const
{
  return mDataType == Orvo::Byte || mDataType == Orvo::UInt16 || mDataType == Orvo::Int16;
}

void OrvContrastEnhancement::generateLookupTable()
{
  // Cleared first, so that leaving early cannot keep a table of an earlier function in use.
  mLookupTableValid = false;
  if ( !tableType() || !mContrastEnhancementFunction )
  {
    mLookupTable.clear();
    return;
  }
  const int lo = static_cast<int>( minimumValuePossible( mDataType ) );
  const int hi = static_cast<int>( maximumValuePossible( mDataType ) );
  // One entry for each integer of the type, the lowest at index 0. For Int16, lo is -32768 and hi
  // 32767, which gives 65536 entries with the value 0 at index 32768; for Byte the index is the
  // value itself.
  mLookupTable.resize( hi - lo + 1 );
  for ( int v = lo; v <= hi; ++v )
    mLookupTable[v - lo] = mContrastEnhancementFunction->enhance( v );
  mLookupTableValid = true;
}

int OrvContrastEnhancement::enhanceContrast( double value )
{
  if ( std::isnan( value ) )
    return 0;
  if ( mLookupTableValid )
  {
    // The table answers only for whole values inside the type's range. For Byte, 12 is read at
    // index 12, while 12.5 or 300 goes on to the function. The range is tested before the cast, so
    // the index is valid.
    const double offset = value - minimumValuePossible( mDataType );
    if ( offset >= 0 && offset < mLookupTable.size() && offset == std::floor( offset ) )
      return mLookupTable.at( static_cast<int>( offset ) );
  }
  if ( mContrastEnhancementFunction )
    return mContrastEnhancementFunction->enhance( value );
  // Reached only when no function is held, as after takeContrastEnhancementFunction(): values then
  // give 0 until an algorithm or a function is set again.
  return 0;
}

bool OrvContrastEnhancement::isValueInDisplayableRange( double value )
{
  // The table holds display values only and cannot tell a hidden value from one shown as 0, so
  // this question goes to the function even when the table is valid.
  if ( mContrastEnhancementFunction )
    return mContrastEnhancementFunction->isValueInDisplayableRange( value );
  return !std::isnan( value );
}

void OrvContrastEnhancement::setFunction( OrvContrastEnhancementFunction *function )
{
  // Setting the function already held must do nothing, as the delete below would leave the member
  // pointing at a destroyed object.
  if ( function == mContrastEnhancementFunction )
    return;
  delete mContrastEnhancementFunction;
  mContrastEnhancementFunction = function;
}

// Built-in kinds get a new function with the current limits even if the algorithm stays the same,
// so pointers obtained earlier from contrastEnhancementFunction() are no longer valid afterwards.
void OrvContrastEnhancement::setContrastEnhancementAlgorithm( ContrastEnhancementAlgorithm algorithm, bool generateTable )
{
  switch ( algorithm )
  {
    case StretchToMinimumMaximum:
      setFunction( new OrvLinearMinMaxEnhancement( mDataType, mMinimumValue, mMaximumValue ) );
      break;
    case StretchAndClipToMinimumMaximum:
      setFunction( new OrvLinearMinMaxEnhancementWithClip( mDataType, mMinimumValue, mMaximumValue ) );
      break;
    case ClipToMinimumMaximum:
      setFunction( new OrvClipToMinMaxEnhancement( mDataType, mMinimumValue, mMaximumValue ) );
      break;
    case UserDefinedEnhancement:
      // The function handed over stays; without one, no enhancement.
      if ( !mContrastEnhancementFunction )
        setFunction( new OrvContrastEnhancementFunction( mDataType, mMinimumValue, mMaximumValue ) );
      break;
    case NoEnhancement:
    default:
      // A value outside the enumeration also lands here and is stored as NoEnhancement, so that
      // the algorithm recorded matches the function in use.
      algorithm = NoEnhancement;
      setFunction( new OrvContrastEnhancementFunction( mDataType, mMinimumValue, mMaximumValue ) );
      break;
  }
  mContrastEnhancementAlgorithm = algorithm;
  // Without a rebuild the old table stays in memory but is not read; enhanceContrast() calls the
  // function for each value until the next generateLookupTable().
  if ( generateTable )
    generateLookupTable();
  else
    mLookupTableValid = false;
}

void OrvContrastEnhancement::setContrastEnhancementFunction( OrvContrastEnhancementFunction *function )
{
  if ( !function )
  {
    setContrastEnhancementAlgorithm( NoEnhancement, true );
    return;
  }
  // The function keeps the limits it was built with: mMinimumValue and mMaximumValue are not
  // passed to it here, only by later calls of the setters. Handing over the function already held
  // is allowed and still changes the algorithm and rebuilds the table.
  setFunction( function );
  mContrastEnhancementAlgorithm = UserDefinedEnhancement;
  generateLookupTable();
}

OrvContrastEnhancementFunction *OrvContrastEnhancement::takeContrastEnhancementFunction()
{
  OrvContrastEnhancementFunction *f = mContrastEnhancementFunction;
  // Cleared so that neither the destructor nor a later setFunction() deletes an object that now
  // belongs to the caller.
  mContrastEnhancementFunction = nullptr;
  mContrastEnhancementAlgorithm = NoEnhancement;
  mLookupTableValid = false;
  return f;
}

void OrvContrastEnhancement::setMaximumValue( double value, bool generateTable )
{
  mMaximumValue = value;
  // The function must have the new limit before the table is built from it. A caller changing both
  // limits can pass false for the first and so fill the table once instead of twice.
  if ( mContrastEnhancementFunction )
    mContrastEnhancementFunction->setMaximumValue( mMaximumValue );
  if ( generateTable )
    generateLookupTable();
  else
    mLookupTableValid = false;
}

void OrvContrastEnhancement::setMinimumValue( double value, bool generateTable )
{
  mMinimumValue = value;
  if ( mContrastEnhancementFunction )
    mContrastEnhancementFunction->setMinimumValue( mMinimumValue );
  if ( generateTable )
    generateLookupTable();
  else
    mLookupTableValid = false;
}

void OrvContrastEnhancement::writeXML( QDomDocument &doc, QDomElement &parent ) const
{
  // Seventeen significant digits bring a double back exactly when it is read. The data type is not
  // written, so readXML() relies on the object having been constructed with the right one.
  QDomElement minElem = doc.createElement( QStringLiteral( "minValue" ) );
  minElem.appendChild( doc.createTextNode( QString::number( mMinimumValue, 'g', 17 ) ) );
  parent.appendChild( minElem );
  QDomElement maxElem = doc.createElement( QStringLiteral( "maxValue" ) );
  maxElem.appendChild( doc.createTextNode( QString::number( mMaximumValue, 'g', 17 ) ) );
  parent.appendChild( maxElem );
  QDomElement algorithmElem = doc.createElement( QStringLiteral( "algorithm" ) );
  algorithmElem.appendChild( doc.createTextNode( contrastEnhancementAlgorithmString( mContrastEnhancementAlgorithm ) ) );
  parent.appendChild( algorithmElem );
}

void OrvContrastEnhancement::readXML( const QDomElement &elem )
{
  bool ok = false;
  const QDomElement minElem = elem.firstChildElement( QStringLiteral( "minValue" ) );
  if ( !minElem.isNull() )
  {
    // Text that is no number leaves the limit unchanged. The table is not built yet, as the
    // algorithm may still replace the function.
    const double v = minElem.text().toDouble( &ok );
    if ( ok )
      setMinimumValue( v, false );
  }
  const QDomElement maxElem = elem.firstChildElement( QStringLiteral( "maxValue" ) );
  if ( !maxElem.isNull() )
  {
    const double v = maxElem.text().toDouble( &ok );
    if ( ok )
      setMaximumValue( v, false );
  }
  const QDomElement algorithmElem = elem.firstChildElement( QStringLiteral( "algorithm" ) );
  // Comes last, so that the new function is built with the limits just read and the table is
  // filled once. Without the element the function held stays, but the table still has to be built
  // because setting a limit above marks it invalid.
  if ( !algorithmElem.isNull() )
    setContrastEnhancementAlgorithm( contrastEnhancementAlgorithmFromString( algorithmElem.text() ), true );
  else
    generateLookupTable();
}
