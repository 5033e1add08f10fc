#include "ogc/orvjsonkeyorder.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QVector>

#include <set>

namespace
{
  // A key as a string: the quoted token, escapes and all.
  QString decodeKey( const QByteArray &quoted )
  {
    if ( !quoted.contains( '\\' ) )
      return QString::fromUtf8( quoted.mid( 1, quoted.size() - 2 ) );
    const QJsonDocument doc = QJsonDocument::fromJson( '[' + quoted + ']' );
    return doc.array().isEmpty() ? QString() : doc.array().at( 0 ).toString();
  }

  enum class Role
  {
    Other,
    Root,        // the FeatureCollection
    Features,    // its "features" array
    Feature,     // a feature object
    Properties,  // a feature's "properties" object
  };

  struct Frame
  {
    bool object;
    Role role;
    bool expectKey;   // in an object: the next string is a key
    QString key;      // in an object: the last key read
    int feature;      // Feature, Properties: the feature's index
  };
}

QList<QStringList> orvJsonPropertyKeys( const QByteArray &json, bool collection )
{
  QList<QStringList> result;
  QVector<Frame> stack;
  const char *p = json.constData();
  const char *const end = p + json.size();
  while ( p < end )
  {
    const char c = *p;
    if ( c == '"' )
    {
      const char *start = p++;
      while ( p < end && *p != '"' )
        p += *p == '\\' && p + 1 < end ? 2 : 1;
      if ( p >= end )
        break;
      ++p;
      if ( !stack.isEmpty() && stack.last().object && stack.last().expectKey )
      {
        Frame &top = stack.last();
        top.expectKey = false;
        top.key = decodeKey( QByteArray( start, static_cast<int>( p - start ) ) );
        if ( top.role == Role::Properties )
          result[top.feature] << top.key;
      }
      continue;
    }
    if ( c == '{' || c == '[' )
    {
      const bool object = c == '{';
      Role role = Role::Other;
      int feature = -1;
      if ( stack.isEmpty() )
      {
        role = !object ? Role::Other : collection ? Role::Root : Role::Feature;
      }
      else
      {
        const Frame &parent = stack.last();
        if ( parent.role == Role::Root && !object && parent.key == QLatin1String( "features" ) )
        {
          role = Role::Features;
          result.clear();  // a repeated key: the last one counts
        }
        else if ( parent.role == Role::Features && object )
          role = Role::Feature;
        else if ( parent.role == Role::Feature && object && parent.key == QLatin1String( "properties" ) )
        {
          role = Role::Properties;
          feature = parent.feature;
          result[feature].clear();
        }
      }
      if ( role == Role::Feature )
      {
        feature = result.size();
        result.append( QStringList() );
      }
      stack.append( Frame{ object, role, object, QString(), feature } );
    }
    else if ( c == '}' || c == ']' )
    {
      if ( !stack.isEmpty() )
        stack.removeLast();
    }
    else if ( c == ',' )
    {
      if ( !stack.isEmpty() && stack.last().object )
        stack.last().expectKey = true;
    }
    ++p;
  }
  return result;
}

QStringList orvJsonConsolidatedKeyOrder( const QList<QStringList> &keysPerFeature )
{
  // A graph of "comes before" edges between consecutive keys of a feature,
  // each added unless it would close a cycle; then a topological order.
  QStringList names;
  QHash<QString, int> ids;
  QVector<QVector<int>> next;
  QSet<quint64> edges;
  auto idOf = [&]( const QString &key )
  {
    const auto it = ids.constFind( key );
    if ( it != ids.constEnd() )
      return it.value();
    const int id = names.size();
    ids.insert( key, id );
    names << key;
    next.append( QVector<int>() );
    return id;
  };
  auto reaches = [&]( int from, int to )
  {
    QVector<bool> seen( names.size(), false );
    QVector<int> todo{ from };
    seen[from] = true;
    while ( !todo.isEmpty() )
    {
      const int n = todo.takeLast();
      if ( n == to )
        return true;
      for ( int m : next.at( n ) )
      {
        if ( !seen.at( m ) )
        {
          seen[m] = true;
          todo.append( m );
        }
      }
    }
    return false;
  };

  for ( const QStringList &keys : keysPerFeature )
  {
    int previous = -1;
    for ( const QString &key : keys )
    {
      const int id = idOf( key );
      if ( previous >= 0 && previous != id )
      {
        const quint64 edge = ( static_cast<quint64>( previous ) << 32 ) | static_cast<quint32>( id );
        if ( !edges.contains( edge ) && !reaches( id, previous ) )
        {
          edges.insert( edge );
          next[previous].append( id );
        }
      }
      previous = id;
    }
  }

  QVector<int> incoming( names.size(), 0 );
  for ( const QVector<int> &targets : next )
    for ( int m : targets )
      ++incoming[m];
  // Free keys by name (bytes of UTF-8), so the order does not depend on
  // which feature came first when nothing ties the keys together.
  std::set<std::pair<QByteArray, int>> free;
  for ( int i = 0; i < names.size(); ++i )
    if ( incoming.at( i ) == 0 )
      free.insert( { names.at( i ).toUtf8(), i } );
  QStringList order;
  while ( !free.empty() )
  {
    const int n = free.begin()->second;
    free.erase( free.begin() );
    order << names.at( n );
    for ( int m : next.at( n ) )
      if ( --incoming[m] == 0 )
        free.insert( { names.at( m ).toUtf8(), m } );
  }
  return order;
}
