/*
 * Converts between a list of scale strings and a small XML document on disk. Both directions
 * report failure through the return value and an error message, and neither checks that a string
 * really is a scale.
 */
#include "rendering/orvscaleutils.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>

#include "runtime/orvfilewriter.h"
#include "runtime/orvxmlutils.h"

bool OrvScaleUtils::saveScaleList( const QString &fileName, const QStringList &scales, QString &errorMessage )
{
  QDomDocument doc;
  QDomElement root = doc.createElement( QStringLiteral( "orvoScales" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.0" ) );
  doc.appendChild( root );
  for ( const QString &scale : scales )
  {
    QDomElement el = doc.createElement( QStringLiteral( "scale" ) );
    el.setAttribute( QStringLiteral( "value" ), scale );
    root.appendChild( el );
  }

  OrvFileWriter file( fileName );
  // On success errorMessage is left as the caller passed it, so the return value is what tells the
  // outcome.
  if ( !file.open( QIODevice::Text ) )
  {
    errorMessage = QStringLiteral( "Cannot write file %1:\n%2." ).arg( fileName, file.errorString() );
    return false;
  }
  const QByteArray text = OrvXmlUtils::toByteArray( doc, 2 );
  // Both steps must succeed: the new content takes the place of the old file in commit(), so a
  // good write() alone is not yet a saved list.
  if ( !file.write( text ) || !file.commit() )
  {
    errorMessage = QStringLiteral( "Cannot write file %1:\n%2." ).arg( fileName, file.errorString() );
    return false;
  }
  return true;
}

bool OrvScaleUtils::loadScaleList( const QString &fileName, QStringList &scales, QString &errorMessage )
{
  QFile file( fileName );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    errorMessage = QStringLiteral( "Cannot read file %1:\n%2." ).arg( fileName, file.errorString() );
    return false;
  }

  QDomDocument doc;
  QString error;
  int line = 0, column = 0;
  if ( !OrvXmlUtils::setContent( doc, file.readAll(), true, &error, &line, &column ) )
  {
    errorMessage = QStringLiteral( "Parse error at line %1, column %2:\n%3" ).arg( line ).arg( column ).arg( error );
    return false;
  }

  const QDomElement root = doc.documentElement();
  if ( root.tagName() != QLatin1String( "orvoScales" ) )
  {
    errorMessage = QStringLiteral( "The file is not a scales file." );
    return false;
  }

  // Children with other tag names are passed over, and a "scale" element without a "value"
  // attribute adds an empty string.
  QStringList read;
  for ( QDomElement el = root.firstChildElement( QStringLiteral( "scale" ) ); !el.isNull(); el = el.nextSiblingElement( QStringLiteral( "scale" ) ) )
    read << el.attribute( QStringLiteral( "value" ) );
  scales = read;
  return true;
}
