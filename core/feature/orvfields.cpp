/*
 * Keeps an ordered list of fields with their origins in implicitly shared data, beside a hash that
 * finds a field by its name. Look-ups read through const access and leave shared data alone, while
 * changes go through non-const access, which first detaches the list from its copies. New names
 * must be non-empty and unused, but a field handed out for writing can be renamed at will; the
 * hash is then set aside and look-ups scan the list until the next append or removal rebuilds it.
 * An icon engine near the end paints a text mark for a field's value type.
 */
#include "feature/orvfields.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>

struct OrvFieldEntry
{
  OrvField field;
  OrvFields::FieldOrigin origin = OrvFields::OriginUnknown;
  // -1 stands for no index, which is also what fieldOriginIndex() answers for an index out of
  // range.
  int originIndex = -1;

  // The origin counts as well: the same field from a provider and from a join makes two unequal
  // entries, and so two unequal lists.
  bool operator==( const OrvFieldEntry &o ) const { return field == o.field && origin == o.origin && originIndex == o.originIndex; }
};

// The index of the names is only ever written through a non-const OrvFields,
// which holds the data alone: lists that share the data (copies read from
// several threads at once) only read it.
class OrvFieldsPrivate : public QSharedData
{
  public:
    QVector<OrvFieldEntry> fields;
    // The first field of each name.
    QHash<QString, int> nameToIndex;
    // A field was handed out for writing (non-const operator[]), so a name
    // may have changed since nameToIndex was built: look-ups scan the list
    // until the next change rebuilds the index.
    bool namesOpen = false;

    // The first of several equal names wins, just as in the scan of indexOf(): the names a, b, a
    // give a at 0 and b at 1.
    void reindex()
    {
      nameToIndex.clear();
      for ( int i = 0; i < fields.size(); ++i )
      {
        if ( !nameToIndex.contains( fields.at( i ).field.name() ) )
          nameToIndex.insert( fields.at( i ).field.name(), i );
      }
      namesOpen = false;
    }

    void closeNames()
    {
      if ( namesOpen )
        reindex();
    }

    // While names are open this scans instead of rebuilding the index, because a const look-up
    // must not write data that other lists may be reading.
    int indexOf( const QString &name ) const
    {
      if ( !namesOpen )
        return nameToIndex.value( name, -1 );
      for ( int i = 0; i < fields.size(); ++i )
      {
        if ( fields.at( i ).field.name() == name )
          return i;
      }
      return -1;
    }
};

OrvFields::OrvFields()
  : d( new OrvFieldsPrivate )
{
}

// Copies share the data until one of them is accessed for writing. These members are defined here
// because the shared pointer needs the complete OrvFieldsPrivate, which the header only declares.
OrvFields::OrvFields( const OrvFields &other ) = default;
OrvFields &OrvFields::operator=( const OrvFields &other ) = default;
OrvFields::~OrvFields() = default;

void OrvFields::clear()
{
  d->fields.clear();
  d->nameToIndex.clear();
  d->namesOpen = false;
}

bool OrvFields::append( const OrvField &field, FieldOrigin origin, int originIndex )
{
  // The check reads through const access, so a refused field leaves the data shared. Names are
  // compared exactly: "id" can be added beside "ID".
  if ( field.name().isEmpty() || indexFromName( field.name() ) >= 0 )
    return false;
  // Ends the scanning that follows a write access, so that the single insert below completes an
  // index that matches the list.
  d->closeNames();
  d->fields.append( OrvFieldEntry { field, origin, originIndex } );
  d->nameToIndex.insert( field.name(), d->fields.size() - 1 );
  return true;
}

bool OrvFields::appendExpressionField( const OrvField &field, int originIndex )
{
  return append( field, OriginExpression, originIndex );
}

void OrvFields::remove( int fieldIdx )
{
  if ( !exists( fieldIdx ) )
    return;
  d->fields.remove( fieldIdx );
  // Later fields have moved down by one, so their stored positions are stale. With the names a, b,
  // a, removing 0 also makes the other a the first of its name, now at 1.
  d->reindex();
}

void OrvFields::extend( const OrvFields &other )
{
  // Names that are present already are refused by append() and skipped without notice; added
  // fields keep their origin and origin index.
  for ( const OrvFieldEntry &e : other.d->fields )
    append( e.field, e.origin, e.originIndex );
}

bool OrvFields::isEmpty() const { return d->fields.isEmpty(); }
int OrvFields::count() const { return d->fields.size(); }
int OrvFields::size() const { return d->fields.size(); }
bool OrvFields::exists( int i ) const { return i >= 0 && i < d->fields.size(); }

OrvField OrvFields::at( int i ) const { return d->fields.at( i ).field; }
OrvField OrvFields::field( int fieldIdx ) const { return d->fields.at( fieldIdx ).field; }

OrvField OrvFields::field( const QString &name ) const
{
  const int i = indexFromName( name );
  return i < 0 ? OrvField() : d->fields.at( i ).field;
}

const OrvField &OrvFields::operator[]( int i ) const { return d->fields.at( i ).field; }

// Detaches first, so existing copies do not see the write. Names count as open from here on even
// if the caller only reads. The reference must be finished with before the list is changed or
// copied: an append may move the entries, and a new copy shares the very entry it points to.
OrvField &OrvFields::operator[]( int i )
{
  // A caller may rename the field through the reference.
  OrvField &f = d->fields[i].field;
  d->namesOpen = true;
  return f;
}

OrvFields::FieldOrigin OrvFields::fieldOrigin( int fieldIdx ) const
{
  return exists( fieldIdx ) ? d->fields.at( fieldIdx ).origin : OriginUnknown;
}

int OrvFields::fieldOriginIndex( int fieldIdx ) const
{
  return exists( fieldIdx ) ? d->fields.at( fieldIdx ).originIndex : -1;
}

int OrvFields::indexFromName( const QString &fieldName ) const
{
  return d->indexOf( fieldName );
}

int OrvFields::fieldNameIndex( const QString &fieldName ) const
{
  const int exact = indexFromName( fieldName );
  if ( exact >= 0 )
    return exact;
  // Reached only without an exact match. With the fields "ID" and "id", looking for "id" gives 1,
  // while "Id" gives 0, the first that differs in case alone.
  for ( int i = 0; i < d->fields.size(); ++i )
  {
    if ( QString::compare( d->fields.at( i ).field.name(), fieldName, Qt::CaseInsensitive ) == 0 )
      return i;
  }
  return -1;
}

OrvAttributeList OrvFields::allAttributesList() const
{
  OrvAttributeList l;
  for ( int i = 0; i < d->fields.size(); ++i )
    l.append( i );
  return l;
}

QList<OrvField> OrvFields::toList() const
{
  QList<OrvField> l;
  for ( const OrvFieldEntry &e : d->fields )
    l.append( e.field );
  return l;
}

QStringList OrvFields::names() const
{
  QStringList l;
  for ( const OrvFieldEntry &e : d->fields )
    l.append( e.field.name() );
  return l;
}

namespace
{
  // Draws a short mark for the kind of value ("123", "1.2", "abc", a
  // calendar tick) at whatever size the icon is asked for. Painting waits
  // until a GUI application exists, so icons can be made anywhere.
  class FieldTypeIconEngine : public QIconEngine
  {
    public:
      explicit FieldTypeIconEngine( QVariant::Type type ) : mType( type ) {}

      void paint( QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State ) override
      {
        QString mark;
        QColor colour;
        switch ( mType )
        {
          case QVariant::Int:
          case QVariant::UInt:
          case QVariant::LongLong:
          case QVariant::ULongLong:
            mark = QStringLiteral( "123" );
            colour = QColor( 32, 96, 192 );
            break;
          case QVariant::Double:
            mark = QStringLiteral( "1.2" );
            colour = QColor( 32, 128, 160 );
            break;
          case QVariant::String:
            mark = QStringLiteral( "abc" );
            colour = QColor( 160, 64, 32 );
            break;
          case QVariant::Date:
          case QVariant::DateTime:
          case QVariant::Time:
            mark = QStringLiteral( "\u231a" );
            colour = QColor( 64, 128, 64 );
            break;
          // Types outside the groups above, booleans among them, get the question mark.
          default:
            mark = QStringLiteral( "?" );
            colour = QColor( 96, 96, 96 );
            break;
        }
        painter->save();
        painter->setPen( colour );
        QFont f = painter->font();
        // Half the height of the icon, but at least 6 pixels: a height of 24 gives 12, a height of
        // 10 gives 6.
        f.setPixelSize( std::max( 6, rect.height() / 2 ) );
        painter->setFont( f );
        painter->drawText( rect, Qt::AlignCenter, mark );
        painter->restore();
      }

      QPixmap pixmap( const QSize &size, QIcon::Mode mode, QIcon::State state ) override
      {
        QPixmap pm( size );
        // A new pixmap starts with undefined content, so it is cleared before the mark is drawn.
        pm.fill( Qt::transparent );
        QPainter p( &pm );
        paint( &p, QRect( QPoint( 0, 0 ), size ), mode, state );
        return pm;
      }

      QIconEngine *clone() const override { return new FieldTypeIconEngine( mType ); }
      QString key() const override { return QStringLiteral( "OrvFieldTypeIcon" ); }

    private:
      QVariant::Type mType;
  };
}

QIcon OrvFields::iconForField( int fieldIdx ) const
{
  if ( !exists( fieldIdx ) )
    return QIcon();
  // The icon takes ownership of the engine, which holds the value type alone, so the icon stays
  // usable after the list changes or is gone.
  return QIcon( new FieldTypeIconEngine( d->fields.at( fieldIdx ).field.type() ) );
}

bool OrvFields::operator==( const OrvFields &other ) const
{
  // Compares the entries in order and ignores the name index, so a list handed out for writing but
  // left as it was still equals its copy.
  return d->fields == other.d->fields;
}

bool OrvFields::operator!=( const OrvFields &other ) const
{
  return !operator==( other );
}
