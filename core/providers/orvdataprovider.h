#ifndef ORVDATAPROVIDER_H
#define ORVDATAPROVIDER_H

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include "crs/orvcoordinatereferencesystem.h"
#include "types/orverror.h"
#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * Base of every data provider: the object through which a layer reaches
 * its data source (a file, a directory, a database, a service). It keeps
 * the data source URI, an error record, a timestamp and provider
 * properties, and announces changes of the data with signals.
 */
class ORVO_CORE_EXPORT OrvDataProvider : public QObject
{
    Q_OBJECT

  public:
    enum DataCapability
    {
      NoDataCapabilities = 0,
      File = 1,
      Dir = 1 << 1,
      Database = 1 << 2,
      Net = 1 << 3,
    };

    enum ProviderProperty
    {
      EvaluateDefaultValues = 0,
      CustomData = 3000,
    };

    explicit OrvDataProvider( const QString &uri = QString() );
    ~OrvDataProvider() override;

    virtual OrvCoordinateReferenceSystem crs() = 0;

    virtual void setDataSourceUri( const QString &uri );
    /**
     * The data source URI. With \a expandAuthConfig, a URI naming an
     * authentication configuration ("authcfg") is returned with the
     * configuration expanded.
     */
    virtual QString dataSourceUri( bool expandAuthConfig = true ) const;

    virtual OrvRectangle extent() = 0;
    virtual bool isValid() = 0;
    //! Recomputes cached extents; nothing to do by default.
    virtual void updateExtents() {}

    //! Sets the filter the provider applies to its features; false when refused.
    virtual bool setSubsetString( const QString &subset, bool updateFeatureCount = true );
    virtual bool supportsSubsetString() { return false; }
    virtual QString subsetString() { return QString(); }

    virtual QStringList subLayers() const { return QStringList(); }
    virtual QStringList subLayerStyles() const { return QStringList(); }
    virtual uint subLayerCount() const { return 0; }
    virtual void setLayerOrder( const QStringList &layers ) {}
    virtual void setSubLayerVisibility( const QString &name, bool vis ) {}

    //! The provider key, as registered in the provider registry.
    virtual QString name() const = 0;
    virtual QString description() const = 0;

    virtual QString fileVectorFilters() const { return QStringLiteral( "" ); }
    virtual QString fileRasterFilters() const { return QStringLiteral( "" ); }

    virtual void reloadData() {}

    //! When the provider was opened or last reloaded.
    virtual QDateTime timestamp() const { return mTimestamp; }
    //! When the data source last changed, as far as the provider knows.
    virtual QDateTime dataTimestamp() const { return QDateTime(); }

    virtual OrvError error() const { return mError; }

    virtual void invalidateConnections( const QString &connection ) {}
    virtual bool enterUpdateMode() { return true; }
    virtual bool leaveUpdateMode() { return true; }

    void setProviderProperty( ProviderProperty property, const QVariant &value );
    //! The property, or \a defaultValue when it was never set.
    QVariant providerProperty( ProviderProperty property, const QVariant &defaultValue = QVariant() ) const;

    //! Appends a message to the error record.
    void appendError( const OrvErrorMessage &message ) { mError.append( message ); }
    //! Replaces the error record.
    void setError( const OrvError &error ) { mError = error; }

  signals:
    void dataChanged();
    void dataChanged( int change );
    void fullExtentCalculated();

  protected:
    QDateTime mTimestamp;
    OrvError mError;

  private:
    QString mDataSourceURI;
    QMap<int, QVariant> mProviderProperties;
};

#endif
