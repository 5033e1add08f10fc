/*
 * Formats a measurement as one XML-like element and writes it to standard output; send() builds on
 * toString(), which takes the type's text from typeToString().
 */
#include "rendering/orvdartmeasurement.h"

#include <cstdio>

OrvDartMeasurement::OrvDartMeasurement( const QString &name, Type type, const QString &value )
  : mName( name )
  , mType( type )
  , mValue( value )
{
}

const QString OrvDartMeasurement::toString() const
{
  const QString element = mType == ImagePng ? QStringLiteral( "DartMeasurementFile" ) : QStringLiteral( "DartMeasurement" );
  // The multi-argument arg() fills all places in one pass, so a name that contains "%4" stays as
  // it is instead of taking in the value.
  return QStringLiteral( "<%1 name=\"%2\" type=\"%3\">%4</%1>" )
         .arg( element, mName.toHtmlEscaped(), typeToString( mType ), mValue.toHtmlEscaped() );
}

void OrvDartMeasurement::send() const
{
  const QByteArray line = toString().toUtf8() + '\n';
  fwrite( line.constData(), 1, static_cast<size_t>( line.size() ), stdout );
  fflush( stdout );
}

const QString OrvDartMeasurement::typeToString( Type type )
{
  switch ( type )
  {
    case Text:
      return QStringLiteral( "text/text" );
    case ImagePng:
      return QStringLiteral( "image/png" );
    case Integer:
      return QStringLiteral( "numeric/integer" );
  }
  return QString();
}
