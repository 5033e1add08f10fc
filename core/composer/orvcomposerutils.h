#ifndef ORVCOMPOSERUTILS_H
#define ORVCOMPOSERUTILS_H

#include <functional>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMap>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include "runtime/orvo_core_export.h"
#include "composer/orvcomposerobject.h"
#include "composer/orvcomposition.h"

class QGraphicsItem;
class OrvAtlasComposition;
class OrvComposerItem;
class OrvComposerMap;
class OrvExpressionContext;
class OrvExpressionContextScope;
class OrvRenderContext;

//! Layout functions: angles, rotated rectangles, paper sizes, millimetre text, data-defined XML.
class ORVO_CORE_EXPORT OrvComposerUtils
{
  public:
    static void drawArrowHead( QPainter *p, const double x, const double y, const double angle, const double arrowHeadWidth );
    //! The angle of the line from \a p1 to \a p2, clockwise from north, in degrees [0, 360).
    static double angle( QPointF p1, QPointF p2 );
    //! Rotates the point (\a x, \a y) around the origin by \a angle degrees (clockwise).
    static void rotate( const double angle, double &x, double &y );
    //! The attribute \a name of \a elem as a finite number, or \a defaultValue.
    static double finiteAttribute( const QDomElement &elem, const char *name, double defaultValue );

    /**
     * Writes what \a pen draws besides its colour and width (which their
     * holders write under names of their own): its style, with the dashes
     * of a custom one, its join and its cap, as the attributes \a prefix
     * followed by "Style", "DashPattern", "JoinStyle" and "CapStyle".
     */
    static void writePenStyle( QDomElement &elem, const QString &prefix, const QPen &pen );
    //! Sets in \a pen what writePenStyle() wrote; a part missing or not valid is left as it is.
    static void readPenStyle( const QDomElement &elem, const QString &prefix, QPen &pen );
    //! Writes the pattern of \a brush (its colour is written apart) as the attribute \a name; gradients and textures are not written.
    static void writeBrushStyle( QDomElement &elem, const QString &name, const QBrush &brush );
    //! Sets in \a brush the pattern writeBrushStyle() wrote; a pattern missing or not valid is left as it is.
    static void readBrushStyle( const QDomElement &elem, const QString &name, QBrush &brush );

    /**
     * Calls \a link with the map of \a composition whose uuid is \a uuid: at
     * once when the composition holds it, otherwise with null at once and
     * with the map when it is added (a document may name a map before the
     * map itself). Returns the connection that waits for the map, which
     * ends with \a context; disconnect it to stop waiting.
     */
    static QMetaObject::Connection linkMapByUuid( OrvComposition *composition, const QString &uuid, QObject *context,
                                                  const std::function<void( OrvComposerMap * )> &link );
    //! Rows of text as a "rows" child of \a elem (a "row" of "cell" elements each).
    static void writeTextRows( QDomElement &elem, QDomDocument &doc, const QList<QStringList> &rows );
    //! The rows of text that writeTextRows() wrote into \a elem.
    static QList<QStringList> readTextRows( const QDomElement &elem );
    static double normalizedAngle( const double angle );
    //! \a angle snapped to the nearest multiple of 45 degrees.
    static double snappedAngle( const double angle );
    static QRectF largestRotatedRectWithinBounds( const QRectF &originalRect, const QRectF &boundsRect, const double rotation );
    static bool imageSizeConsideringRotation( double &width, double &height, double rotation );
    static bool cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height, double rotation );
    static void sizeChangedByRotation( double &width, double &height, double rotation );
    static double mmToPoints( const double mmSize );
    static double pointsToMM( const double pointSize );
    static void relativeResizeRect( QRectF &rectToResize, const QRectF &boundsBefore, const QRectF &boundsAfter );
    static double relativePosition( const double position, const double beforeMin, const double beforeMax, const double afterMin, const double afterMax );

    //! Width and height in millimetres (portrait) of a named paper size ("A4", "Letter"...).
    static bool decodePresetPaperSize( const QString &presetString, double &width, double &height );
    static OrvComposition::PaperOrientation decodePaperOrientation( const QString &orientationString, bool &ok );

    static void readDataDefinedPropertyMap( const QDomElement &itemElem, QMap<OrvComposerObject::DataDefinedProperty, QString> *dataDefinedNames,
                                            QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> *dataDefinedProperties );
    //! Reads one property into \a dataDefinedProperties; a new definition it makes is owned by the map's holder.
    static void readDataDefinedProperty( const OrvComposerObject::DataDefinedProperty property, const QDomElement &ddElem,
                                         QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> *dataDefinedProperties );
    static void writeDataDefinedPropertyMap( QDomElement &itemElem, QDomDocument &doc, const QMap<OrvComposerObject::DataDefinedProperty, QString> *dataDefinedNames,
        const QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> *dataDefinedProperties );

    static QFont scaledFontPixelSize( const QFont &font );
    static double fontAscentMM( const QFont &font );
    static double fontDescentMM( const QFont &font );
    static double fontHeightMM( const QFont &font );
    static double fontHeightCharacterMM( const QFont &font, QChar character );
    static double textWidthMM( const QFont &font, const QString &text );
    static double textHeightMM( const QFont &font, const QString &text, double multiLineHeight = 1.0 );
    /**
     * \a text with each "[% expression %]" part replaced by the value of the
     * expression in \a context, or by the value of \a substitutions for a
     * part that names one of its keys. A part that does not parse or fails is
     * left as written, and a message naming \a owner is logged and appended
     * to \a errors.
     */
    static QString replaceExpressions( const QString &text, const OrvExpressionContext *context, const QMap<QString, QVariant> &substitutions,
                                       const QString &owner, QStringList *errors = nullptr );
    static void drawText( QPainter *painter, QPointF pos, const QString &text, const QFont &font, const QColor &color = QColor() );
    static void drawText( QPainter *painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color = QColor(),
                          const Qt::AlignmentFlag halignment = Qt::AlignLeft, const Qt::AlignmentFlag valignment = Qt::AlignTop, const int flags = Qt::TextWordWrap );

    //! A new scope of a composition's variables and layout_* values (page size, pages, dpi).
    static OrvExpressionContextScope *compositionScope( const OrvComposition *composition );
    static void setCompositionVariable( OrvComposition *composition, const QString &name, const QVariant &value );
    static void setCompositionVariables( OrvComposition *composition, const QMap<QString, QString> &variables );
    //! A new scope of an atlas's current feature: atlas_feature, atlas_featureid, atlas_pagename...
    static OrvExpressionContextScope *compositionAtlasScope( const OrvAtlasComposition *atlas );
    //! A new scope of a layout item's variables, item_id and item_uuid.
    static OrvExpressionContextScope *composerItemScope( const OrvComposerItem *composerItem );
    static void setComposerItemVariable( OrvComposerItem *composerItem, const QString &name, const QVariant &value );
    static void setComposerItemVariables( OrvComposerItem *composerItem, const QMap<QString, QString> &variables );

    /**
     * A context for drawing symbols onto a layout painter in millimetres:
     * symbol sizes in millimetres are painter units, rasters are made at the
     * composition's print resolution and the item's expression context applies.
     */
    static OrvRenderContext symbolRenderContext( QPainter *painter, const OrvComposerItem *item );

    //! Removes \a item from its scene and deletes it.
    static void deleteGraphicsItem( QGraphicsItem *item );
};

#endif
