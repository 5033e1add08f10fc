/*
 * Turns a file URL with options into a scan, an OrvDelimitedTextSource, and answers the provider's
 * questions from it. The constructor calls scan(), which checks the options, reads the file once
 * and records where each valid record starts, the fields, the extent and the geometry type. Later
 * questions about fields, count, extent or features go through current(), which scans again when
 * the file's stamp has changed and hands out scan, subset and count together under mStateMutex.
 * That mutex is not recursive, so code holding it must not call current() or a method that does.
 * Edits all end in readOnly().
 */
#include "providers/delimitedtext/orvdelimitedtextprovider.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include "providers/delimitedtext/orvdelimitedtextcolumntype.h"
#include "providers/delimitedtext/orvdelimitedtextfeatureiterator.h"
#include "providers/delimitedtext/orvdelimitedtextsource.h"
#include "expressions/orvexpression.h"
#include "geometry/orvgeometry.h"

namespace
{
  //! Records with errors reported one by one; the rest are only counted.
  const int kReportedErrors = 10;

  // Text that is neither empty nor one of the three accepted words counts as no, whatever the
  // default is: useHeader=on gives false although the default is true.
  bool yes( const QString &value, bool defaultValue )
  {
    if ( value.isEmpty() )
      return defaultValue;
    const QString v = value.toLower();
    return v == QLatin1String( "yes" ) || v == QLatin1String( "true" ) || v == QLatin1String( "1" );
  }

  //! One ASCII character of an option ("\t" gives a tab); 0 when it is not one.
  char asciiChar( const QString &text )
  {
    if ( text == QLatin1String( "\\t" ) || text == QLatin1String( "tab" ) )
      return '\t';
    // A NUL character is refused because 0 is the failure value. A letter such as é (code 233) is
    // refused because it takes more than one byte in UTF-8.
    if ( text.size() != 1 || text.at( 0 ).unicode() > 127 || text.at( 0 ).unicode() == 0 )
      return 0;
    return text.at( 0 ).toLatin1();
  }

  //! The flat geometry type both \a a and \a b fit in (multi when they mix single and multi).
  Orvo::WkbType commonType( Orvo::WkbType a, Orvo::WkbType b )
  {
    if ( a == b )
      return a;
    const Orvo::WkbType fa = Orvo::flatType( a ), fb = Orvo::flatType( b );
    auto multiOf = []( Orvo::WkbType t ) -> Orvo::WkbType
    {
      switch ( t )
      {
        case Orvo::WKBPoint: return Orvo::WKBMultiPoint;
        case Orvo::WKBLineString: return Orvo::WKBMultiLineString;
        case Orvo::WKBPolygon: return Orvo::WKBMultiPolygon;
        default: return t;
      }
    };
    // Comparing the multi forms lets a single and a multi type of one family meet: point and
    // multipoint give multipoint. A point and a line have different multi forms and give
    // WKBUnknown, and from then on the result stays unknown, since no known type shares its form.
    if ( multiOf( fa ) == multiOf( fb ) )
      return multiOf( fa );
    return Orvo::WKBUnknown;
  }
}

// The provider stays invalid when the scan fails. A subset in the URI that cannot be applied makes
// it invalid again, although the file itself was read. The subset is taken here and not in scan(),
// so a later scan of a changed file keeps the filter that was set last instead of going back to
// the one in the URI.
OrvDelimitedTextProvider::OrvDelimitedTextProvider( const QString &uri )
  : OrvVectorDataProvider( uri )
{
  mSource = scan( uri );
  if ( !mSource )
    return;
  mFeatureCount = mSource->offsets.size();
  mValid = true;
  const QString subset = QUrlQuery( QUrl( uri ) ).queryItemValue( QStringLiteral( "subset" ), QUrl::FullyDecoded );
  if ( !subset.isEmpty() && !setSubsetString( subset ) )
    mValid = false;
}

OrvDelimitedTextProvider::~OrvDelimitedTextProvider() = default;

QString OrvDelimitedTextProvider::providerKey()
{
  return QStringLiteral( "delimitedtext" );
}

QString OrvDelimitedTextProvider::providerDescription()
{
  return QStringLiteral( "Delimited text data provider (CSV, TSV; read-only)" );
}

QString OrvDelimitedTextProvider::name() const
{
  return providerKey();
}

QString OrvDelimitedTextProvider::description() const
{
  return providerDescription();
}

QString OrvDelimitedTextProvider::storageType() const
{
  return QStringLiteral( "Delimited text file" );
}

// Options are checked first, and the first bad one ends the scan with null; a bad record later
// costs only that record. Apart from pushed errors the method leaves the provider's state alone,
// so current() can keep its old scan when a new one fails.
std::shared_ptr<OrvDelimitedTextSource> OrvDelimitedTextProvider::scan( const QString &uri )
{
  auto source = std::make_shared<OrvDelimitedTextSource>();
  const QUrl url( uri );
  const QUrlQuery query( url );
  // The query is split at '&' before an item is decoded, so a delimiter of '&' can be given as
  // %26. A missing option reads as an empty string; where missing and empty must differ,
  // hasQueryItem() is asked first.
  auto option = [&]( const char *key ) { return query.queryItemValue( QLatin1String( key ), QUrl::FullyDecoded ); };

  if ( !url.isValid() || !url.isLocalFile() )
  {
    pushError( tr( "Not a file URL: %1" ).arg( uri ) );
    return nullptr;
  }
  source->path = url.toLocalFile();

  OrvDelimitedTextFile::Options &options = source->options;
  const QString type = option( "type" ).toLower();
  if ( type == QLatin1String( "tsv" ) )
    options.delimiters = "\t";
  else if ( !type.isEmpty() && type != QLatin1String( "csv" ) )
  {
    pushError( tr( "Unknown delimited text type: %1" ).arg( type ) );
    return nullptr;
  }
  if ( query.hasQueryItem( QStringLiteral( "delimiter" ) ) )
  {
    QString delimiters = option( "delimiter" );
    // Done before the loop, which takes one character at a time and would otherwise see a
    // backslash and a 't' as two delimiters.
    delimiters.replace( QLatin1String( "\\t" ), QLatin1String( "\t" ) );
    // An explicit delimiter replaces the one implied by the type. Without the clearing, type=tsv
    // with delimiter=\t would find the tab already in the list and refuse it as given twice.
    options.delimiters.clear();
    for ( const QChar c : delimiters )
    {
      const char d = asciiChar( QString( c ) );
      if ( !d )
      {
        pushError( tr( "The delimiter must be ASCII characters" ) );
        return nullptr;
      }
      // Each character ends a field on its own: one given twice (as in
      // "::") would not make a delimiter of two characters but empty fields.
      if ( options.delimiters.contains( d ) )
      {
        pushError( tr( "The delimiter lists the characters that each end a field; '%1' is given twice "
                       "(a delimiter of several characters in a row is not supported)" ).arg( QLatin1Char( d ) ) );
        return nullptr;
      }
      options.delimiters.append( d );
    }
  }
  // The assignment inside the condition is intended: asciiChar() returns 0 for text it cannot use,
  // so an empty value or one of several characters ends up in the error branch.
  if ( query.hasQueryItem( QStringLiteral( "quote" ) ) && !( options.quote = asciiChar( option( "quote" ) ) ) )
  {
    pushError( tr( "The quote must be one ASCII character" ) );
    return nullptr;
  }
  // Must come after the quote is read and before the escape is: with quote=' and no escape option,
  // a doubled ' stands for one quote.
  options.escape = options.quote;
  if ( query.hasQueryItem( QStringLiteral( "escape" ) ) && !( options.escape = asciiChar( option( "escape" ) ) ) )
  {
    pushError( tr( "The escape must be one ASCII character" ) );
    return nullptr;
  }
  if ( query.hasQueryItem( QStringLiteral( "encoding" ) ) )
    options.encoding = option( "encoding" );
  bool ok = true;
  if ( query.hasQueryItem( QStringLiteral( "skipLines" ) ) )
    options.skipLines = option( "skipLines" ).toInt( &ok );
  // ok starts true, so a missing option passes. skipLines=abc fails through ok and skipLines=-1
  // through the range check.
  if ( !ok || options.skipLines < 0 )
  {
    pushError( tr( "skipLines must be a whole number of lines" ) );
    return nullptr;
  }
  options.trimFields = yes( option( "trimFields" ), false );
  if ( query.hasQueryItem( QStringLiteral( "decimalPoint" ) ) )
  {
    // One character that cannot be read as part of a number otherwise.
    const QString point = option( "decimalPoint" );
    const QChar c = point.size() == 1 ? point.at( 0 ) : QChar();
    // The null character stands for a value that is not exactly one character long, so an empty or
    // longer option is caught by the same test.
    if ( c.isNull() || c.isDigit() || c.isSpace() || QStringLiteral( "+-eE" ).contains( c ) )
    {
      pushError( tr( "The decimal point must be one character, not a digit, a sign, a blank or an exponent mark" ) );
      return nullptr;
    }
    source->decimalPoint = c;
  }
  source->useHeader = yes( option( "useHeader" ), true );
  const bool detectTypes = yes( option( "detectTypes" ), true );
  const QString xField = option( "xField" ), yField = option( "yField" ), wktField = option( "wktField" );
  // True when just one of the two is given; both or neither pass.
  if ( xField.isEmpty() != yField.isEmpty() )
  {
    pushError( tr( "xField and yField go together" ) );
    return nullptr;
  }
  if ( !wktField.isEmpty() && !xField.isEmpty() )
  {
    pushError( tr( "Give either xField and yField or wktField" ) );
    return nullptr;
  }
  const QString crs = option( "crs" );
  // The second parser is tried only when the first cannot read the text. With no crs option, the
  // source keeps its default-constructed CRS.
  if ( !crs.isEmpty() && !source->crs.createFromString( crs ) && !source->crs.createFromUserInput( crs ) )
  {
    pushError( tr( "Unknown CRS: %1" ).arg( crs ) );
    return nullptr;
  }

  // What the file is when the scan starts: a later change makes a new scan.
  source->stamp = OrvDelimitedTextSource::stampOf( source->path );
  OrvDelimitedTextFile file;
  if ( !file.open( source->path, options ) )
  {
    pushError( file.error() );
    return nullptr;
  }

  // Column names: the header, or field_1, field_2...
  QStringList names;
  QStringList record;
  OrvDelimitedTextFile::Status status = OrvDelimitedTextFile::EndOfFile;
  if ( source->useHeader )
  {
    status = file.nextRecord( names );
    // Only an unreadable header stops the scan. Reaching the end of the file here is let through,
    // and names then decides which columns exist.
    if ( status == OrvDelimitedTextFile::RecordInvalid )
    {
      pushError( tr( "The header cannot be read: %1" ).arg( file.error() ) );
      return nullptr;
    }
  }

  // One pass over the records: where each starts, column count and types, extent.
  QVector<OrvDelimitedTextColumnType> types( names.size(), OrvDelimitedTextColumnType( source->decimalPoint ) );
  int columns = names.size();
  int errors = 0, longRecords = 0, badWkt = 0;
  bool haveType = false;
  // Starts as the minimal rectangle, so that the first geometry combined with it sets the bounds.
  // It is replaced after the pass when no record had a geometry.
  source->extent.setMinimal();
  // Called for each valid record when there are geometry columns. It reads the column numbers from
  // the source, so they have to be stored there before the loop starts.
  auto scanGeometry = [&]( const QStringList &rec )
  {
    if ( source->xColumn >= 0 )
    {
      double x, y;
      if ( source->pointOf( rec, x, y ) )
      {
        source->extent.combineExtentWith( x, y );
        haveType = true;
      }
      return;
    }
    std::unique_ptr<OrvGeometry> g( source->geometryOf( rec ) );
    if ( !g )
    {
      // A record without geometry is fine; text that is no WKT is told.
      const QString wkt = rec.value( source->wktColumn ).trimmed();
      // geometryOf() returns null both for blank text and for unreadable text, so the text is
      // parsed again to tell them apart. Only unreadable text raises badWkt. The record's offset
      // has already been appended, so offsets.size() is its feature id: 1 for the first record.
      if ( !wkt.isEmpty() && OrvGeometry::fromWkt( wkt ).isEmpty() && ++badWkt <= kReportedErrors )
        pushError( tr( "Record %1: the text of %2 is not a geometry (WKT): %3" )
                   .arg( source->offsets.size() ).arg( wktField, wkt.left( 60 ) ) );
      return;
    }
    source->extent.combineExtentWith( g->boundingBox() );
    const Orvo::WkbType t = g->wkbType();
    // The first geometry sets the type as it is; later ones widen it. Without haveType the first
    // one would be merged with the source's initial WKBNoGeometry.
    source->geometryType = haveType ? commonType( source->geometryType, t ) : t;
    haveType = true;
  };
  int xColumn = -1, yColumn = -1, wktColumn = -1;
  // Compares with the header as it was read, before the names are trimmed and made unique below.
  // The match is exact and case-sensitive, and the first of several equal names wins.
  auto findColumn = [&]( const QString &name ) { return names.indexOf( name ); };
  if ( source->useHeader )
  {
    xColumn = xField.isEmpty() ? -1 : findColumn( xField );
    yColumn = yField.isEmpty() ? -1 : findColumn( yField );
    wktColumn = wktField.isEmpty() ? -1 : findColumn( wktField );
  }
  else
  {
    // Without a header the columns are named field_N.
    auto numbered = []( const QString &name )
    {
      bool ok = false;
      // field_3 gives column 2. field_0, field_x and other names give -1, which the check below
      // reports as an unknown column.
      const int n = name.startsWith( QLatin1String( "field_" ) ) ? name.mid( 6 ).toInt( &ok ) : 0;
      return ok && n > 0 ? n - 1 : -1;
    };
    xColumn = xField.isEmpty() ? -1 : numbered( xField );
    yColumn = yField.isEmpty() ? -1 : numbered( yField );
    wktColumn = wktField.isEmpty() ? -1 : numbered( wktField );
  }
  for ( const auto &pair : { qMakePair( xField, xColumn ), qMakePair( yField, yColumn ), qMakePair( wktField, wktColumn ) } )
  {
    if ( !pair.first.isEmpty() && pair.second < 0 )
    {
      pushError( tr( "No column named %1" ).arg( pair.first ) );
      return nullptr;
    }
  }
  // Stored only now, after all names were found, because hasGeometry() and scanGeometry() look at
  // these members for each record of the pass.
  source->xColumn = xColumn;
  source->yColumn = yColumn;
  source->wktColumn = wktColumn;

  qint64 offset = 0;
  while ( ( status = file.nextRecord( record, &offset ) ) != OrvDelimitedTextFile::EndOfFile )
  {
    if ( status == OrvDelimitedTextFile::RecordInvalid )
    {
      if ( ++errors <= kReportedErrors )
        pushError( file.error() );
      // A broken record gets no offset, and so no feature id: when the second record is broken,
      // the third one in the file has id 2.
      continue;
    }
    // Appended before the geometry is looked at, since the message about bad WKT takes the
    // record's number from the size of this list.
    source->offsets << offset;
    // A header fixes the number of columns, so longer records are only counted. Without one the
    // widest record decides: after records of 2, 4 and 3 fields there are 4 columns, and types has
    // grown to match.
    if ( source->useHeader && record.size() > names.size() )
      ++longRecords;
    else if ( record.size() > columns )
    {
      columns = record.size();
      while ( types.size() < columns )
        types << OrvDelimitedTextColumnType( source->decimalPoint );
    }
    if ( detectTypes )
    {
      // Bounded at both ends: a short record says nothing about the columns it lacks, and the
      // extra fields of a long one have no type to add to.
      for ( int i = 0; i < record.size() && i < types.size(); ++i )
        types[i].add( record.at( i ) );
    }
    if ( source->hasGeometry() )
      scanGeometry( record );
  }
  // With 13 broken records, ten messages were pushed in the loop and this one tells of the other
  // 3.
  if ( errors > kReportedErrors )
    pushError( tr( "%n more records could not be read", nullptr, errors - kReportedErrors ) );
  if ( badWkt > kReportedErrors )
    pushError( tr( "%n more records had text that is not a geometry", nullptr, badWkt - kReportedErrors ) );
  if ( longRecords )
    pushError( tr( "%n records had more fields than the header; the extra fields are ignored", nullptr, longRecords ) );
  // No geometry was found, so the minimal rectangle is still untouched and must not be given out
  // as an extent.
  if ( !haveType )
    source->extent = OrvRectangle();
  if ( !source->hasGeometry() )
    source->geometryType = Orvo::WKBNoGeometry;
  else if ( !haveType )
    source->geometryType = source->wktColumn >= 0 ? Orvo::WKBUnknown : Orvo::WKBPoint;
  // scanGeometry() returns early for x and y columns without setting a type, so it is set here,
  // whether or not a point was found.
  if ( source->xColumn >= 0 )
    source->geometryType = Orvo::WKBPoint;

  // Field names: blank ones numbered, repeated ones made unique.
  for ( int i = names.size(); i < columns; ++i )
    names << QString();
  QSet<QString> used;
  for ( int i = 0; i < columns; ++i )
  {
    // The WKT column is left out of the attributes, while the x and y columns stay in as ordinary
    // fields.
    if ( i == source->wktColumn )
      continue;
    QString name = names.at( i ).trimmed();
    // Counts columns of the file from 1, the WKT column included, which is the numbering that the
    // geometry options use when there is no header.
    if ( name.isEmpty() )
      name = QStringLiteral( "field_%1" ).arg( i + 1 );
    const QString base = name;
    // Names are compared without regard to case: "Name", "name" becomes "Name", "name_2". A
    // generated name goes through the same test, so a blank second column after one called
    // "field_2" becomes "field_2_2".
    for ( int n = 2; used.contains( name.toLower() ); ++n )
      name = QStringLiteral( "%1_%2" ).arg( base ).arg( n );
    used.insert( name.toLower() );
    const QVariant::Type t = detectTypes ? types.at( i ).type() : QVariant::String;
    QString typeName;
    switch ( t )
    {
      case QVariant::Int: typeName = QStringLiteral( "integer" ); break;
      case QVariant::LongLong: typeName = QStringLiteral( "longlong" ); break;
      case QVariant::Double: typeName = QStringLiteral( "double" ); break;
      case QVariant::Date: typeName = QStringLiteral( "date" ); break;
      case QVariant::DateTime: typeName = QStringLiteral( "datetime" ); break;
      default: typeName = QStringLiteral( "text" ); break;
    }
    source->fields.append( OrvField( name, t, typeName ) );
    // Keeps the way back from field to column, as the two differ after a skipped WKT column: with
    // WKT in column 1 of three, fields 0 and 1 read columns 0 and 2.
    source->fieldColumns << i;
  }

  return source;
}

// The lock is held through the check, the new scan and the copying of the results, so the three
// values a caller gets belong together and two threads do not scan the same change twice. The
// caller may go on using the returned scan after another replaced it, since the shared pointer
// keeps it alive.
std::shared_ptr<OrvDelimitedTextSource> OrvDelimitedTextProvider::current( QString *subset, long *count ) const
{
  QMutexLocker locker( &mStateMutex );
  // When the new scan fails, for example because the file is gone, the old one stays in use. Its
  // stamp still differs, so the next call tries again.
  if ( mSource && OrvDelimitedTextSource::stampOf( mSource->path ) != mSource->stamp )
  {
    // The file changed since it was read: the offsets, the count, the
    // extent and the index of the old scan would answer for other records.
    if ( std::shared_ptr<OrvDelimitedTextSource> fresh = const_cast<OrvDelimitedTextProvider *>( this )->scan( dataSourceUri() ) )
    {
      mSource = fresh;
      // countFeatures() works on the scan it is given and does not go through current(), so it can
      // run while the lock is held.
      mFeatureCount = mSubsetString.isEmpty() ? fresh->offsets.size() : countFeatures( fresh, mSubsetString );
      const_cast<OrvDelimitedTextProvider *>( this )->clearMinMaxCache();
    }
  }
  if ( subset )
    *subset = mSubsetString;
  if ( count )
    *count = mFeatureCount;
  return mSource;
}

// Only asks the file system and never scans. The lock covers copying the path, not the file
// access. A missing file gives "0:-1".
QByteArray OrvDelimitedTextProvider::outsideDataStamp() const
{
  QString path;
  {
    QMutexLocker locker( &mStateMutex );
    if ( !mSource )
      return QByteArray();
    path = mSource->path;
  }
  const QPair<qint64, qint64> stamp = OrvDelimitedTextSource::stampOf( path );
  return QByteArray::number( stamp.first ) + ':' + QByteArray::number( stamp.second );
}

OrvAbstractFeatureSource *OrvDelimitedTextProvider::featureSource() const
{
  QString subset;
  const std::shared_ptr<OrvDelimitedTextSource> source = current( &subset );
  return source ? new OrvDelimitedTextFeatureSource( source, subset ) : nullptr;
}

OrvFeatureIterator OrvDelimitedTextProvider::getFeatures( const OrvFeatureRequest &request )
{
  if ( !mValid )
    return OrvFeatureIterator();
  QString subset;
  const std::shared_ptr<OrvDelimitedTextSource> source = current( &subset );
  return OrvFeatureIterator( new OrvDelimitedTextFeatureIterator( source, subset, request, nullptr ) );
}

Orvo::WkbType OrvDelimitedTextProvider::geometryType() const
{
  const std::shared_ptr<OrvDelimitedTextSource> source = current();
  return source ? source->geometryType : Orvo::WKBUnknown;
}

// current() is called for its count, which it copies under the same lock that guards a new scan;
// reading mFeatureCount directly could miss a changed file.
long OrvDelimitedTextProvider::featureCount() const
{
  long count = 0;
  current( nullptr, &count );
  return mValid ? count : 0;
}

OrvFields OrvDelimitedTextProvider::fields() const
{
  const std::shared_ptr<OrvDelimitedTextSource> source = current();
  return source ? source->fields : OrvFields();
}

OrvCoordinateReferenceSystem OrvDelimitedTextProvider::crs()
{
  const std::shared_ptr<OrvDelimitedTextSource> source = current();
  return source ? source->crs : OrvCoordinateReferenceSystem();
}

OrvRectangle OrvDelimitedTextProvider::extent()
{
  const std::shared_ptr<OrvDelimitedTextSource> source = current();
  return mValid && source ? source->extent : OrvRectangle();
}

// Counts by running through the features, so its cost grows with the file. No attributes or
// geometries are asked for, as only the number matters.
long OrvDelimitedTextProvider::countFeatures( const std::shared_ptr<OrvDelimitedTextSource> &source, const QString &subset )
{
  OrvFeatureRequest request;
  request.setSubsetOfAttributes( OrvAttributeList() );
  request.setFlags( request.flags() | OrvFeatureRequest::NoGeometry );
  OrvDelimitedTextFeatureIterator *it = new OrvDelimitedTextFeatureIterator( source, subset, request, nullptr, false );
  OrvFeatureIterator fit( it );
  long n = 0;
  OrvFeature f;
  while ( fit.nextFeature( f ) )
    ++n;
  return n;
}

// The text is checked against the current fields before anything changes, so a refused subset
// leaves the old one and its count in force. A blank text removes the filter, and the count is
// then simply the number of offsets.
bool OrvDelimitedTextProvider::setSubsetString( const QString &subset, bool updateFeatureCount )
{
  Q_UNUSED( updateFeatureCount )
  const std::shared_ptr<OrvDelimitedTextSource> source = current();
  if ( !source )
    return false;
  const QString text = subset.trimmed();
  if ( !text.isEmpty() )
  {
    OrvExpression e( text );
    if ( e.hasParserError() )
    {
      pushError( tr( "Invalid subset string: %1" ).arg( e.parserErrorString() ) );
      return false;
    }
    for ( const QString &column : e.referencedColumns() )
    {
      // The marker for all attributes is no column name and is let through. The WKT column is not
      // among the fields, so an expression cannot refer to it by its header name.
      if ( column != OrvFeatureRequest::AllAttributes && source->fields.fieldNameIndex( column ) < 0 )
      {
        pushError( tr( "Invalid subset string: no field %1" ).arg( column ) );
        return false;
      }
    }
  }
  // Counted before the change is published: readers see the old subset and
  // count, or the new ones, never a mix.
  const long count = text.isEmpty() ? source->offsets.size() : countFeatures( source, text );
  {
    QMutexLocker locker( &mStateMutex );
    // The count was made without the lock, so that readers are not held up by a long pass. It
    // holds only if the same scan is still in place.
    if ( mSource == source )
    {
      mSubsetString = text;
      mFeatureCount = count;
    }
    else
    {
      // The file was read again meanwhile.
      mSubsetString = text;
      // Counted again under the lock, so the scan cannot be exchanged a second time before its
      // count is stored.
      mFeatureCount = text.isEmpty() ? mSource->offsets.size() : countFeatures( mSource, text );
    }
  }
  clearMinMaxCache();
  // Emitted after the lock is released: a directly connected slot that asks for the count or the
  // fields calls current(), which takes the same lock.
  emit dataChanged();
  return true;
}

bool OrvDelimitedTextProvider::createSpatialIndex()
{
  const std::shared_ptr<OrvDelimitedTextSource> source = current();
  // A valid provider has a scan, so the first test also keeps source from being used when it is
  // null.
  if ( !mValid || !source->hasGeometry() )
    return false;
  source->spatialIndex( source );
  return true;
}

int OrvDelimitedTextProvider::capabilities() const
{
  int caps = SelectAtId | SelectGeometryAtId;
  const std::shared_ptr<OrvDelimitedTextSource> source = current();
  if ( source && source->hasGeometry() )
    caps |= CreateSpatialIndex;
  return caps;
}

// Shared end of all edit methods: it pushes one message and returns the false that they pass on.
bool OrvDelimitedTextProvider::readOnly()
{
  pushError( tr( "Delimited text files are read-only" ) );
  return false;
}

bool OrvDelimitedTextProvider::addFeatures( OrvFeatureList & )
{
  return readOnly();
}

bool OrvDelimitedTextProvider::deleteFeatures( const OrvFeatureIds & )
{
  return readOnly();
}

bool OrvDelimitedTextProvider::addAttributes( const QList<OrvField> & )
{
  return readOnly();
}

bool OrvDelimitedTextProvider::deleteAttributes( const OrvAttributeIds & )
{
  return readOnly();
}

bool OrvDelimitedTextProvider::renameAttributes( const OrvFieldNameMap & )
{
  return readOnly();
}

bool OrvDelimitedTextProvider::changeAttributeValues( const OrvChangedAttributesMap & )
{
  return readOnly();
}

bool OrvDelimitedTextProvider::changeGeometryValues( const OrvGeometryMap & )
{
  return readOnly();
}

bool OrvDelimitedTextProvider::changeFeatures( const OrvChangedAttributesMap &, const OrvGeometryMap & )
{
  return readOnly();
}
