// Per-layer snapping settings kept in the project's entries: parallel
// lists, one item per layer, under "Digitizing" "/Snapping/Layers/...".

#include "layers/orvproject.h"

#include <algorithm>

namespace
{
  const QString kScope = QStringLiteral( "Digitizing" );
  const QString kIds = QStringLiteral( "/Snapping/Layers/Ids" );
  const QString kEnabled = QStringLiteral( "/Snapping/Layers/Enabled" );
  const QString kTypes = QStringLiteral( "/Snapping/Layers/Types" );
  const QString kUnits = QStringLiteral( "/Snapping/Layers/Units" );
  const QString kTolerances = QStringLiteral( "/Snapping/Layers/Tolerances" );
  // Not parallel to the other lists: it holds just the ids of the layers that have the option on,
  // so its length is unrelated to theirs.
  const QString kAvoid = QStringLiteral( "/Snapping/Layers/AvoidIntersections" );

  // The names under which the types and units are written, by value.
  const QStringList kTypeNames = { QStringLiteral( "vertex" ), QStringLiteral( "segment" ), QStringLiteral( "vertex_and_segment" ) };
  const QStringList kUnitNames = { QStringLiteral( "layer" ), QStringLiteral( "pixels" ), QStringLiteral( "project" ) };

  // With the type names, 1 gives "segment" and 7 gives "7". valueOf() reverses both, so a number
  // without a name survives a round trip.
  QString nameOf( const QStringList &names, int value )
  {
    return value >= 0 && value < names.size() ? names.at( value ) : QString::number( value );
  }

  //! The value written as \a text: a name, or a number written for a value without one.
  int valueOf( const QStringList &names, const QString &text )
  {
    const int i = names.indexOf( text );
    if ( i >= 0 )
      return i;
    bool ok = false;
    const int v = text.toInt( &ok );
    // Text that is neither a known name nor a number reads as 0, the first name in the list.
    return ok ? v : 0;
  }
}

void OrvProject::setSnapSettingsForLayer( const QString &layerId, bool enabled, int type, int unit, double tolerance, bool avoidIntersection )
{
  QStringList ids = readListEntry( kScope, kIds );
  QStringList enabledList = readListEntry( kScope, kEnabled );
  QStringList types = readListEntry( kScope, kTypes );
  QStringList units = readListEntry( kScope, kUnits );
  QStringList tolerances = readListEntry( kScope, kTolerances );
  QStringList avoid = readListEntry( kScope, kAvoid );

  // Lists of unequal length (a hand-edited file) are cut to the shortest.
  const int n = std::min( { ids.size(), enabledList.size(), types.size(), units.size(), tolerances.size() } );
  for ( QStringList *l : { &ids, &enabledList, &types, &units, &tolerances } )
    *l = l->mid( 0, n );

  int i = ids.indexOf( layerId );
  if ( i < 0 )
  {
    // A placeholder goes into each parallel list, so that index i is valid in all of them for the
    // assignments below.
    ids << layerId;
    enabledList << QString();
    types << QString();
    units << QString();
    tolerances << QString();
    i = ids.size() - 1;
  }
  enabledList[i] = enabled ? QStringLiteral( "enabled" ) : QStringLiteral( "disabled" );
  types[i] = nameOf( kTypeNames, type );
  units[i] = nameOf( kUnitNames, unit );
  // 17 significant digits are enough for a double to read back as exactly the same value.
  tolerances[i] = QString::number( tolerance, 'g', 17 );
  // Removed first in either case, so the id appears at most once however often this is called.
  avoid.removeAll( layerId );
  if ( avoidIntersection )
    avoid << layerId;

  writeEntry( kScope, kIds, ids );
  writeEntry( kScope, kEnabled, enabledList );
  writeEntry( kScope, kTypes, types );
  writeEntry( kScope, kUnits, units );
  writeEntry( kScope, kTolerances, tolerances );
  writeEntry( kScope, kAvoid, avoid );
  // Emitted after all six lists are written, so a slot that reads the settings back finds the
  // lists in step.
  emit snapSettingsChanged();
}

bool OrvProject::snapSettingsForLayer( const QString &layerId, bool &enabled, int &type, int &unit, double &tolerance, bool &avoidIntersection ) const
{
  // The outputs get defaults first, so they are defined even when false is returned.
  enabled = false;
  type = 0;
  unit = 0;
  tolerance = 0;
  avoidIntersection = false;

  const QStringList ids = readListEntry( kScope, kIds );
  const QStringList enabledList = readListEntry( kScope, kEnabled );
  const QStringList types = readListEntry( kScope, kTypes );
  const QStringList units = readListEntry( kScope, kUnits );
  const QStringList tolerances = readListEntry( kScope, kTolerances );
  const int i = ids.indexOf( layerId );
  // Nothing is cut here as it is when writing: a layer whose index lies beyond any of the lists
  // simply counts as having no settings.
  if ( i < 0 || i >= enabledList.size() || i >= types.size() || i >= units.size() || i >= tolerances.size() )
    return false;

  // Anything but the exact word "enabled" reads as disabled.
  enabled = enabledList.at( i ) == QLatin1String( "enabled" );
  type = valueOf( kTypeNames, types.at( i ) );
  unit = valueOf( kUnitNames, units.at( i ) );
  bool ok = false;
  tolerance = tolerances.at( i ).toDouble( &ok );
  // An unreadable tolerance becomes 0 and the call still succeeds.
  if ( !ok )
    tolerance = 0;
  avoidIntersection = readListEntry( kScope, kAvoid ).contains( layerId );
  return true;
}
