#ifndef ORVLABELPOSITION_H
#define ORVLABELPOSITION_H

#include <QFont>
#include <QString>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "types/orvrectangle.h"

/**
 * One placed label or diagram of a labeling run: the feature and layer it
 * belongs to, its rotation (degrees), its four corners and bounding
 * rectangle in map coordinates, its size in map units, text and font.
 */
class ORVO_CORE_EXPORT OrvLabelPosition
{
  public:
    OrvLabelPosition( int id, double r, const QVector<OrvPoint> &corners, const OrvRectangle &rect, double w, double h,
                      const QString &layer, const QString &labeltext, const QFont &labelfont, bool upside_down,
                      bool diagram = false, bool pinned = false, const QString &providerId = QString() )
      : featureId( id )
      , rotation( r )
      , cornerPoints( corners )
      , labelRect( rect )
      , width( w )
      , height( h )
      , layerID( layer )
      , labelText( labeltext )
      , labelFont( labelfont )
      , upsideDown( upside_down )
      , isDiagram( diagram )
      , isPinned( pinned )
      , providerID( providerId )
    {}

    OrvLabelPosition()
      : featureId( -1 )
      , rotation( 0 )
      , labelRect( OrvRectangle( 0, 0, 0, 0 ) )
      , width( 0 )
      , height( 0 )
      , layerID( QLatin1String( "" ) )
      , labelText( QLatin1String( "" ) )
      , upsideDown( false )
      , isDiagram( false )
      , isPinned( false )
    {}

    int featureId;
    double rotation;
    QVector<OrvPoint> cornerPoints;
    OrvRectangle labelRect;
    double width;
    double height;
    QString layerID;
    QString labelText;
    QFont labelFont;
    bool upsideDown;
    bool isDiagram;
    bool isPinned;
    QString providerID;
};

#endif
