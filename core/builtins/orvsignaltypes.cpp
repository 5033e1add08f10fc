/*
 * Makes the argument types of the library's signals known to Qt's meta-type system under the names
 * used in signal signatures. Qt needs this to copy arguments into an event for a queued
 * connection, such as one between threads, and to look a type up by name at run time. The calls do
 * not depend on each other, so their order is free, and repeating one with the same type and name
 * is harmless.
 */
#include "builtins/orvsignaltypes.h"

#include <QIODevice>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>

#include "runtime/orvtypes.h"
#include "app/orvmessagelog.h"
#include "auth/orvauthmanager.h"
#include "feature/orvfeature.h"
#include "feature/orvfield.h"
#include "providers/orvvectordataprovider.h"
#include "layers/orvmaplayer.h"
#include "vector/orvvectorlayer.h"
#include "editing/orvofflineediting.h"
#include "symbology/symbols/orvcptcitydataitem.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "layertree/orvlayertreenode.h"
#include "composer/orvatlascomposition.h"
#include "composer/orvcomposerarrow.h"
#include "composer/orvcomposerattributetable.h"
#include "composer/orvcomposerattributetablev2.h"
#include "composer/orvcomposerframe.h"
#include "composer/orvcomposerhtml.h"
#include "composer/orvcomposeritem.h"
#include "composer/orvcomposeritemgroup.h"
#include "composer/orvcomposerlabel.h"
#include "composer/orvcomposerlegend.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposerpicture.h"
#include "composer/orvcomposerpolygon.h"
#include "composer/orvcomposerpolyline.h"
#include "composer/orvcomposerscalebar.h"
#include "composer/orvcomposershape.h"
#include "browser/orvdataitem.h"
#include "gps/orvgpsconnection.h"

// A type missing here shows up only at run time: for a string-based queued connection Qt prints a
// warning that it cannot queue the argument, and the slot is not called. A new signal with a type
// of its own therefore needs a line here.
void OrvSignalTypes::registerAll()
{
  // Values and their containers.
  qRegisterMetaType<OrvFeatureId>( "OrvFeatureId" );
  // The name must be spelled as in the signal's declaration. The meta-object stores parameter
  // types as text, so a typedef is looked up by its own name and not by the type behind it.
  qRegisterMetaType<OrvFeatureIds>( "OrvFeatureIds" );
  qRegisterMetaType<OrvAttributeList>( "OrvAttributeList" );
  qRegisterMetaType<OrvChangedAttributesMap>( "OrvChangedAttributesMap" );
  qRegisterMetaType<OrvFieldNameMap>( "OrvFieldNameMap" );
  qRegisterMetaType<OrvGeometryMap>( "OrvGeometryMap" );
  qRegisterMetaType<OrvFeatureList>( "OrvFeatureList" );
  qRegisterMetaType<QList<OrvField>>( "QList<OrvField>" );
  // Qt normalizes signatures by removing the space before the asterisk, so the name is written
  // "QList<OrvMapLayer*>" although the C++ type has the space.
  qRegisterMetaType<QList<OrvMapLayer *>>( "QList<OrvMapLayer*>" );

  // Enumerations.
  qRegisterMetaType<Qt::CheckState>( "Qt::CheckState" );
  qRegisterMetaType<QPainter::CompositionMode>( "QPainter::CompositionMode" );
  qRegisterMetaType<QNetworkAccessManager::Operation>( "QNetworkAccessManager::Operation" );
  // Nested enumerations carry their class in the name. Two classes have a MessageLevel, and
  // without the scope both would claim the same name.
  qRegisterMetaType<OrvMessageLog::MessageLevel>( "OrvMessageLog::MessageLevel" );
  qRegisterMetaType<OrvAuthManager::MessageLevel>( "OrvAuthManager::MessageLevel" );
  qRegisterMetaType<OrvDataItem::State>( "OrvDataItem::State" );
  qRegisterMetaType<OrvOfflineEditing::ProgressMode>( "OrvOfflineEditing::ProgressMode" );

  // Pointers.
  qRegisterMetaType<QIODevice *>( "QIODevice*" );
  // For a pointer only the address is copied into the queued event. The object must still exist
  // when the slot runs, as registration does nothing to keep it alive.
  qRegisterMetaType<QNetworkReply *>( "QNetworkReply*" );
  qRegisterMetaType<OrvFeature *>( "OrvFeature*" );
  qRegisterMetaType<OrvMapLayer *>( "OrvMapLayer*" );
  // Each pointer type is registered for itself: the entry for OrvMapLayer* does not serve a signal
  // that declares OrvVectorLayer*.
  qRegisterMetaType<OrvVectorLayer *>( "OrvVectorLayer*" );
  qRegisterMetaType<OrvSymbolV2 *>( "OrvSymbolV2*" );
  qRegisterMetaType<OrvCptCityDataItem *>( "OrvCptCityDataItem*" );
  qRegisterMetaType<OrvLayerTreeNode *>( "OrvLayerTreeNode*" );
  qRegisterMetaType<OrvDataItem *>( "OrvDataItem*" );
  qRegisterMetaType<OrvGPSConnection *>( "OrvGPSConnection*" );
  qRegisterMetaType<OrvComposerItem *>( "OrvComposerItem*" );
  qRegisterMetaType<OrvComposerItemGroup *>( "OrvComposerItemGroup*" );
  qRegisterMetaType<OrvComposerFrame *>( "OrvComposerFrame*" );
  // The concrete composer classes are listed beside OrvComposerItem* for the same reason: a signal
  // that names the concrete class is looked up under that name.
  qRegisterMetaType<OrvComposerArrow *>( "OrvComposerArrow*" );
  qRegisterMetaType<OrvComposerAttributeTable *>( "OrvComposerAttributeTable*" );
  qRegisterMetaType<OrvComposerAttributeTableV2 *>( "OrvComposerAttributeTableV2*" );
  qRegisterMetaType<OrvComposerHtml *>( "OrvComposerHtml*" );
  qRegisterMetaType<OrvComposerLabel *>( "OrvComposerLabel*" );
  qRegisterMetaType<OrvComposerLegend *>( "OrvComposerLegend*" );
  qRegisterMetaType<OrvComposerMap *>( "OrvComposerMap*" );
  qRegisterMetaType<OrvComposerPicture *>( "OrvComposerPicture*" );
  qRegisterMetaType<OrvComposerPolygon *>( "OrvComposerPolygon*" );
  qRegisterMetaType<OrvComposerPolyline *>( "OrvComposerPolyline*" );
  qRegisterMetaType<OrvComposerScaleBar *>( "OrvComposerScaleBar*" );
  qRegisterMetaType<OrvComposerShape *>( "OrvComposerShape*" );
}
