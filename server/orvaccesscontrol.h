#ifndef ORVACCESSCONTROL_H
#define ORVACCESSCONTROL_H

#include <QMutex>
#include <QString>
#include <QStringList>

#include "expressions/orvexpression.h"
#include "rendering/orvfeaturefilterprovider.h"
#include "server/orvaccesscontrolfilter.h"
#include "server/orvo_server_export.h"

/**
 * The access-control filters registered with the server, by priority, and
 * their answers folded into one: a layer is readable (or editable) when
 * every filter allows it, an attribute is shown when every filter keeps it,
 * a feature is seen when it meets every filter's expression and subset
 * string. The services ask it about every layer and feature they serve;
 * while a map is drawn it is the render job's feature filter provider.
 *
 * It fails closed: a rule that fails (its script override raises or answers
 * with a value of the wrong type, or it throws) refuses the request with a
 * service exception and a message in the log, instead of taking the
 * default answer, which for some rules allows everything.
 *
 * It holds the filters, not owns them. A filter may be registered while
 * requests are answered: each question is answered by the filters
 * registered when it is asked.
 */
class ORVO_SERVER_EXPORT OrvAccessControl : public OrvFeatureFilterProvider
{
  public:
    OrvAccessControl() : mPluginsAccessControls( new OrvAccessControlFilterMap() ) {}
    OrvAccessControl( const OrvAccessControl &copy )
      : OrvFeatureFilterProvider(), mPluginsAccessControls( new OrvAccessControlFilterMap( copy.filters() ) ) {}
    ~OrvAccessControl() override { delete mPluginsAccessControls; }
    OrvAccessControl &operator=( const OrvAccessControl & ) = delete;

    //! Adds the filter expressions of \a layer to \a featureRequest.
    void filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const override;
    OrvFeatureFilterProvider *clone() const override;

    //! The subset strings of the filters for \a layer, joined with AND; empty for none.
    QString extraSubsetString( const OrvVectorLayer *layer ) const;
    /**
     * The filter expressions of the filters for \a layer, joined with AND as
     * parsed trees; an expression without root node for none. One that does
     * not parse refuses the request.
     */
    OrvExpression filterExpression( const OrvVectorLayer *layer ) const;
    //! The four permissions of \a layer, each given when every filter gives it (each filter asked once).
    OrvAccessControlFilter::LayerPermissions layerPermissions( const OrvMapLayer *layer ) const;
    bool layerReadPermission( const OrvMapLayer *layer ) const;
    bool layerInsertPermission( const OrvVectorLayer *layer ) const;
    bool layerUpdatePermission( const OrvVectorLayer *layer ) const;
    bool layerDeletePermission( const OrvVectorLayer *layer ) const;
    QStringList layerAttributes( const OrvVectorLayer *layer, const QStringList &attributes ) const;
    bool allowToEdit( const OrvVectorLayer *layer, const OrvFeature &feature ) const;
    /**
     * The filters' cache keys joined (each with its length before it, so
     * that two lists of keys never give one text); empty, so that nothing
     * is cached, when any filter gives none.
     */
    QString cacheKey() const;

    //! Registers \a filter (not owned) under \a priority; null is refused.
    void registerAccessControl( OrvAccessControlFilter *filter, int priority );
    bool isEmpty() const { return filters().isEmpty(); }

  private:
    //! Whether every filter gives \a layer the \a permission.
    bool allows( const OrvMapLayer *layer, bool OrvAccessControlFilter::LayerPermissions::*permission ) const;

    //! The filters registered now.
    const OrvAccessControlFilterMap filters() const;

    //! Guards the map: filters may be registered while requests read it.
    mutable QMutex mMutex;
    OrvAccessControlFilterMap *mPluginsAccessControls = nullptr;
};

#endif
