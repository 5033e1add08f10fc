/*
 * Stores the caller's rows of text and shapes them into table cells whenever the base class reads
 * its contents. Changing the rows ends in refreshAttributes(), which leads back to
 * getTableContents().
 */
#include "composer/orvcomposertexttablev2.h"

#include <QDomDocument>
#include <QDomElement>

#include "composer/orvcomposerframe.h"
#include "composer/orvcomposerutils.h"

OrvComposerTextTableV2::OrvComposerTextTableV2( OrvComposition *c, bool createUndoCommands )
  : OrvComposerTableV2( c, createUndoCommands )
{
}

OrvComposerTextTableV2::~OrvComposerTextTableV2() = default;

void OrvComposerTextTableV2::addRow( const QStringList &row )
{
  mRowText.append( row );
  refreshAttributes();
}

void OrvComposerTextTableV2::setContents( const QList<QStringList> &contents )
{
  mRowText = contents;
  refreshAttributes();
}

bool OrvComposerTextTableV2::getTableContents( OrvComposerTableContents &contents )
{
  contents.clear();
  // The column count fixes the row width: with three columns, "a", "b" becomes a, b and an empty
  // cell. The stored text stays whole, so cells left out here can show again once there are more
  // columns and the rows are read anew.
  const int columnCount = mColumns.size();
  for ( const QStringList &text : qAsConst( mRowText ) )
  {
    OrvComposerTableRow row;
    // As many cells as columns: missing ones are empty, extra ones left out.
    for ( int c = 0; c < columnCount; ++c )
      row << ( c < text.size() ? QVariant( text.at( c ) ) : QVariant( QLatin1String( "" ) ) );
    contents << row;
  }
  return true;
}

void OrvComposerTextTableV2::addFrame( OrvComposerFrame *frame, bool recalcFrameSizes )
{
  appendFrame( frame, recalcFrameSizes );
}

bool OrvComposerTextTableV2::writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames ) const
{
  QDomElement tableElem = doc.createElement( QStringLiteral( "ComposerTextTableV2" ) );
  OrvComposerUtils::writeTextRows( tableElem, doc, mRowText );
  const bool ok = OrvComposerTableV2::writeXML( tableElem, doc, ignoreFrames );
  elem.appendChild( tableElem );
  return ok;
}

bool OrvComposerTextTableV2::readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames )
{
  // Replaces the rows before the base class reads its part; an element without saved rows leaves
  // the list empty.
  mRowText = OrvComposerUtils::readTextRows( itemElem );
  return OrvComposerTableV2::readXML( itemElem, doc, ignoreFrames );
}
