#ifndef ORVVECTORDATAPROVIDER_H
#define ORVVECTORDATAPROVIDER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include "providers/orvaggregatecalculator.h"
#include "providers/orvdataprovider.h"
#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "feature/orvfields.h"
#include "geometry/orvgeometry.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"
#include "geometry/orvwkbtypes.h"

class OrvAbstractFeatureSource;
class OrvExpressionContext;
class OrvTransaction;

//! Geometry changes by feature id.
typedef QMap<OrvFeatureId, OrvGeometry> OrvGeometryMap;

/**
 * A data provider of vector features: feature access through feature
 * sources and iterators, counts, fields and geometry type, value
 * statistics, editing, indexes, encodings and capabilities.
 *
 * Editing methods are all or nothing: a method that returns false has
 * changed nothing, and says why in errors().
 */
class ORVO_CORE_EXPORT OrvVectorDataProvider : public OrvDataProvider
{
    Q_OBJECT

  public:
    enum Capability
    {
      NoCapabilities = 0,
      AddFeatures = 1,
      DeleteFeatures = 1 << 1,
      ChangeAttributeValues = 1 << 2,
      AddAttributes = 1 << 3,
      DeleteAttributes = 1 << 4,
      SaveAsShapefile = 1 << 5,
      CreateSpatialIndex = 1 << 6,
      SelectAtId = 1 << 7,
      ChangeGeometries = 1 << 8,
      SelectGeometryAtId = 1 << 9,
      RandomSelectGeometryAtId = 1 << 10,
      SequentialSelectGeometryAtId = 1 << 11,
      CreateAttributeIndex = 1 << 12,
      SelectEncoding = 1 << 13,
      SimplifyGeometries = 1 << 14,
      SimplifyGeometriesWithTopologicalValidation = 1 << 15,
      TransactionSupport = 1 << 16,
      CircularGeometries = 1 << 17,
      ChangeFeatures = 1 << 18,
      RenameAttributes = 1 << 19,
    };

    //! Every capability that lets a layer be edited.
    static const int EditingCapabilities = AddFeatures | DeleteFeatures | ChangeAttributeValues | AddAttributes
                                           | DeleteAttributes | ChangeGeometries | RenameAttributes;

    //! One field type a provider can store, with its length and precision ranges.
    struct NativeType
    {
      NativeType( const QString &typeDesc, const QString &typeName, QVariant::Type type, int minLen = 0, int maxLen = 0,
                  int minPrec = 0, int maxPrec = 0 )
        : mTypeDesc( typeDesc )
        , mTypeName( typeName )
        , mType( type )
        , mMinLen( minLen )
        , mMaxLen( maxLen )
        , mMinPrec( minPrec )
        , mMaxPrec( maxPrec )
      {}

      QString mTypeDesc;
      QString mTypeName;
      QVariant::Type mType;
      int mMinLen;
      int mMaxLen;
      int mMinPrec;
      int mMaxPrec;
    };

    explicit OrvVectorDataProvider( const QString &uri = QString() );
    ~OrvVectorDataProvider() override;

    //! A new source of the provider's features as they are now; the caller owns it.
    virtual OrvAbstractFeatureSource *featureSource() const = 0;
    //! What kind of storage backs the provider (a format or database name).
    virtual QString storageType() const;
    virtual OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() ) = 0;
    virtual Orvo::WkbType geometryType() const = 0;
    //! The geometry type with Z and M; derived from geometryType() unless a provider knows more.
    virtual OrvWKBTypes::Type wkbType() const;
    /**
     * Whether the single type the provider reports stores multi-part
     * geometries too (a Shapefile's lines and polygons hold parts).
     */
    bool singleTypeHoldsParts() const;
    //! The number of features, -1 when unknown.
    virtual long featureCount() const = 0;
    //! The provider's fields (a shared copy).
    virtual OrvFields fields() const = 0;
    virtual QString dataComment() const;

    //! Smallest value of a field, computed from the features unless the provider knows it.
    virtual QVariant minimumValue( int index );
    virtual QVariant maximumValue( int index );
    //! Distinct values of a field, at most \a limit of them (-1: all).
    virtual void uniqueValues( int index, QList<QVariant> &uniqueValues, int limit = -1 );
    /**
     * The aggregate of field \a index computed by the data source itself
     * (a database's SQL aggregate). \a ok false when the provider cannot
     * compute it exactly (the default): the caller then reads the values.
     */
    virtual QVariant aggregate( OrvAggregateCalculator::Aggregate aggregate, int index,
                                const OrvAggregateCalculator::AggregateParameters &parameters,
                                OrvExpressionContext *context, bool &ok );
    //! The values a field is restricted to; none by default.
    virtual void enumValues( int index, QStringList &enumList ) { enumList.clear(); }

    //! Adds the features, setting their ids in \a flist.
    virtual bool addFeatures( OrvFeatureList &flist );
    virtual bool deleteFeatures( const OrvFeatureIds &id );
    virtual bool addAttributes( const QList<OrvField> &attributes );
    virtual bool deleteAttributes( const OrvAttributeIds &attributes );
    virtual bool renameAttributes( const OrvFieldNameMap &renamedAttributes );
    virtual bool changeAttributeValues( const OrvChangedAttributesMap &attr_map );
    //! Changes attributes and geometries; the default does both in turn.
    virtual bool changeFeatures( const OrvChangedAttributesMap &attr_map, const OrvGeometryMap &geometry_map );
    virtual QVariant defaultValue( int fieldId, bool forceLazyEval = false );
    virtual bool changeGeometryValues( const OrvGeometryMap &geometry_map );
    virtual bool createSpatialIndex();
    virtual bool createAttributeIndex( int field );
    //! A combination of Capability bits.
    virtual int capabilities() const;
    virtual void setEncoding( const QString &e );
    virtual OrvAttributeList attributeIndexes();
    virtual OrvAttributeList pkAttributeIndexes() { return OrvAttributeList(); }
    virtual QHash<int, QString> palAttributeIndexNames() const { return mAttrPalIndexName; }
    virtual bool doesStrictFeatureTypeCheck() const { return true; }
    virtual bool isSaveAndLoadStyleToDBSupported() { return false; }
    virtual OrvTransaction *transaction() const { return nullptr; }
    //! Tells the provider's users that the data may have changed.
    virtual void forceReload() { emit dataChanged(); }
    //! Ids of the layers this provider's data depends on.
    virtual QSet<QString> layerDependencies() const;
    virtual void setTransaction( OrvTransaction * ) {}

    /**
     * Starts writing one commit of a layer's edits: the edit calls made
     * until endEditCommit() take effect together or not at all where
     * editCommitIsAtomic() says so (one transaction of the data source, or
     * a copy of its files that replaces them at the end). False with
     * \a error when it cannot start: nothing may be written then. By
     * default there is nothing to start, and each edit call stands alone.
     */
    virtual bool beginEditCommit( QString &error );
    //! Whether the commit begun by beginEditCommit() is all or nothing.
    virtual bool editCommitIsAtomic() const { return false; }
    /**
     * Ends the commit begun by beginEditCommit(): keeps its edits when
     * \a keep, else takes them all back. False with \a error when they
     * could not be kept (then they are all taken back), or, when they were
     * not to be kept, could not be taken back.
     */
    virtual bool endEditCommit( bool keep, QString &error );

    //! The capabilities as a comma-separated list of their names.
    QString capabilitiesString() const;
    QString encoding() const;
    QStringList errors() const { return mErrors; }
    bool hasErrors() const { return !mErrors.isEmpty(); }
    void clearErrors() { mErrors.clear(); }

    int fieldNameIndex( const QString &fieldName ) const;
    QMap<QString, int> fieldNameMap() const;
    const QList<NativeType> &nativeTypes() const { return mNativeTypes; }
    //! Whether one of the native types takes the field (type, length and precision).
    bool supportedType( const OrvField &field ) const;

    //! \a value converted to \a type; an invalid value when it does not convert.
    static QVariant convertValue( QVariant::Type type, const QString &value );
    static const QStringList &availableEncodings();

    //! Records an error message (also emitted as raiseError).
    void pushError( const QString &msg );
    //! Empties the minimum and maximum cache (thread-safe, like the rest of the cache).
    void clearMinMaxCache();
    //! Reads every feature for the minimum and maximum values of the fields, unless the cache holds them.
    void fillMinMaxCache();
    //! \a geom as the provider's geometry type, or null when it cannot be made so; the caller owns the result.
    OrvGeometry *convertToProviderType( const OrvGeometry *geom ) const;

  signals:
    void raiseError( const QString &msg );

  protected:
    void setNativeTypes( const QList<NativeType> &nativeTypes ) { mNativeTypes = nativeTypes; }

    /**
     * A mark of the data as stored, for data that others than this provider
     * write (another connection, another program): when it differs from the
     * mark taken as the minimum and maximum cache was filled, the cache is
     * filled again. Empty by default, where only the provider's own writes
     * (each of which empties the cache) change the data.
     */
    virtual QByteArray outsideDataStamp() const { return QByteArray(); }

    QHash<int, QString> mAttrPalIndexName;
    QString mEncoding;

  public:
    /**
     * Counts the changes of the provider's data (each clearMinMaxCache()
     * call): a reader that keeps what it read (a virtual layer over this
     * provider) compares it to know when to read again.
     */
    quint64 dataGeneration() const;

  private:
    //! The value of field \a index from the minimum (or \a maximum) cache, filled first when needed.
    QVariant cachedMinMax( int index, bool maximum );

    // The minimum and maximum cache: filled on one thread while another may empty it.
    mutable QMutex mCacheMinMaxMutex;
    bool mCacheMinMaxDirty = true;
    //! The outsideDataStamp() of the data the cache was filled from.
    QByteArray mCacheMinMaxStamp;
    //! Counts clearMinMaxCache() calls: a fill that saw one begin after it is not kept.
    quint64 mCacheMinMaxGeneration = 0;
    QMap<int, QVariant> mCacheMinValues, mCacheMaxValues;

    QStringList mErrors;
    QList<NativeType> mNativeTypes;
};

#endif
