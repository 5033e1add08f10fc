/*
 * Keeps the caller's rows as plain text and hands them to the base table on request as attribute
 * maps, saving them inside the same XML element as the base table's own state.
 */
#include "composer/orvcomposertexttable.h"

#include <QDomDocument>
#include <QDomElement>

#include "composer/orvcomposerutils.h"

OrvComposerTextTable::OrvComposerTextTable( OrvComposition *composition )
  : OrvComposerTable( composition )
{
}

OrvComposerTextTable::~OrvComposerTextTable() = default;

void OrvComposerTextTable::setHeaderLabels( const QStringList &labels )
{
  OrvComposerTableColumns columns;
  for ( const QString &label : labels )
  {
    OrvComposerTableColumn *column = new OrvComposerTableColumn( label );
    column->setAttribute( label );
    columns << column;
  }
  setColumns( columns );
}

// Refreshes after each row, so adding many rows rebuilds the table's attributes that many times.
void OrvComposerTextTable::addRow( const QStringList &row )
{
  mRowText.append( row );
  refreshAttributes();
}

QString OrvComposerTextTable::displayName() const
{
  return id().isEmpty() ? tr( "<text table>" ) : id();
}

bool OrvComposerTextTable::getFeatureAttributes( QList<OrvAttributeMap> &attributeMaps )
{
  attributeMaps.clear();
  for ( const QStringList &text : qAsConst( mRowText ) )
  {
    OrvAttributeMap map;
    // Keys are positions from 0, so a row of "a", "b" becomes {0: a, 1: b}; a short row simply has
    // fewer keys.
    for ( int c = 0; c < text.size(); ++c )
      map.insert( c, text.at( c ) );
    attributeMaps << map;
  }
  return true;
}

bool OrvComposerTextTable::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement tableElem = doc.createElement( QStringLiteral( "ComposerTextTable" ) );
  OrvComposerUtils::writeTextRows( tableElem, doc, mRowText );
  const bool ok = tableWriteXML( tableElem, doc );
  // Appended even when the base table reports failure, so the caller has to look at the result.
  elem.appendChild( tableElem );
  return ok;
}

bool OrvComposerTextTable::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  mRowText = OrvComposerUtils::readTextRows( itemElem );
  return tableReadXML( itemElem, doc );
}
