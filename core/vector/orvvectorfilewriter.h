#ifndef ORVVECTORFILEWRITER_H
#define ORVVECTORFILEWRITER_H

#include <QFlags>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"
#include "runtime/orvtypes.h"
#include "geometry/orvwkbtypes.h"

class OrvCoordinateTransform;
class OrvFeatureRendererV2;
class OrvOgrStagedDataset;
class OrvVectorLayer;

/**
 * Writes features to a new vector file with an OGR driver.
 *
 * The output is built under a temporary name in a hidden folder beside the
 * target and moved to the target name only when the writer is finished
 * (deleted) without a fault: a write that fails (a feature refused, a
 * geometry that cannot be transformed, a field value converter written in
 * a script that fails, an exception unwinding through the writer's owner)
 * leaves nothing at the target and an existing file there unchanged.
 * Drivers that have transactions write in one transaction.
 */
class ORVO_CORE_EXPORT OrvVectorFileWriter
{
  public:
    enum OptionType
    {
      Set,
      String,
      Int,
      Hidden
    };

    //! One creation option of a driver, as GDAL describes it.
    class ORVO_CORE_EXPORT Option
    {
      public:
        Option( const QString &docString, OptionType type )
          : docString( docString )
          , type( type )
        {}
        virtual ~Option() = default;

        QString docString;
        OptionType type;
    };

    class ORVO_CORE_EXPORT SetOption : public Option
    {
      public:
        SetOption( const QString &docString, const QStringList &values, const QString &defaultValue, bool allowNone = false )
          : Option( docString, Set )
          , values( values.toSet() )
          , defaultValue( defaultValue )
          , allowNone( allowNone )
        {}

        QSet<QString> values;
        QString defaultValue;
        bool allowNone;
    };

    class ORVO_CORE_EXPORT BoolOption : public SetOption
    {
      public:
        BoolOption( const QString &docString, bool defaultValue )
          : SetOption( docString, QStringList() << QStringLiteral( "YES" ) << QStringLiteral( "NO" ),
                       defaultValue ? QStringLiteral( "YES" ) : QStringLiteral( "NO" ) )
        {}
    };

    class ORVO_CORE_EXPORT StringOption : public Option
    {
      public:
        StringOption( const QString &docString, const QString &defaultValue = QString() )
          : Option( docString, String )
          , defaultValue( defaultValue )
        {}

        QString defaultValue;
    };

    class ORVO_CORE_EXPORT IntOption : public Option
    {
      public:
        IntOption( const QString &docString, int defaultValue )
          : Option( docString, Int )
          , defaultValue( defaultValue )
        {}

        int defaultValue;
    };

    class ORVO_CORE_EXPORT HiddenOption : public Option
    {
      public:
        explicit HiddenOption( const QString &value )
          : Option( QString(), Hidden )
          , mValue( value )
        {}

        QString mValue;
    };

    /**
     * A driver's names, file pattern and creation options. The option maps
     * point to options they do not own: those of driverMetadata() belong to
     * the library and live as long as the process.
     */
    struct ORVO_CORE_EXPORT MetaData
    {
      MetaData() = default;
      MetaData( const QString &longName, const QString &trLongName, const QString &glob, const QString &ext,
                const QMap<QString, Option *> &driverOptions, const QMap<QString, Option *> &layerOptions,
                const QString &compulsoryEncoding = QString() )
        : longName( longName )
        , trLongName( trLongName )
        , glob( glob )
        , ext( ext )
        , driverOptions( driverOptions )
        , layerOptions( layerOptions )
        , compulsoryEncoding( compulsoryEncoding )
      {}

      QString longName;
      QString trLongName;
      QString glob;
      QString ext;
      QMap<QString, Option *> driverOptions;
      QMap<QString, Option *> layerOptions;
      QString compulsoryEncoding;
    };

    enum WriterError
    {
      NoError = 0,
      ErrDriverNotFound,
      ErrCreateDataSource,
      ErrCreateLayer,
      ErrAttributeTypeUnsupported,
      ErrAttributeCreationFailed,
      ErrProjection,
      ErrFeatureWriteFailed,
      ErrInvalidLayer,
    };

    enum SymbologyExport
    {
      NoSymbology = 0,
      FeatureSymbology,
      SymbolLayerSymbology
    };

    enum ActionOnExistingFile
    {
      CreateOrOverwriteFile,
      CreateOrOverwriteLayer,
      AppendToLayerNoNewFields,
      AppendToLayerAddFields
    };

    enum EditionCapability
    {
      CanAddNewLayer = 1 << 0,
      CanAppendToExistingLayer = 1 << 1,
      CanAddNewFieldsToExistingLayer = 1 << 2,
      CanDeleteLayer = 1 << 3
    };
    Q_DECLARE_FLAGS( EditionCapabilities, EditionCapability )

    //! Changes field definitions and values on their way into the file; the default leaves them.
    class ORVO_CORE_EXPORT FieldValueConverter
    {
      public:
        FieldValueConverter() = default;
        virtual ~FieldValueConverter() = default;
        virtual OrvField fieldDefinition( const OrvField &field ) { return field; }
        virtual QVariant convert( int fieldIdxInLayer, const QVariant &value ) { return value; }
    };

    //! Everything a whole-layer write is told, in one record.
    class ORVO_CORE_EXPORT SaveVectorOptions
    {
      public:
        SaveVectorOptions();
        virtual ~SaveVectorOptions() = default;

        QString driverName;
        QString layerName;
        ActionOnExistingFile actionOnExistingFile;
        QString fileEncoding;
        const OrvCoordinateTransform *ct;
        bool onlySelectedFeatures;
        QStringList datasourceOptions;
        QStringList layerOptions;
        bool skipAttributeCreation;
        OrvAttributeList attributes;
        SymbologyExport symbologyExport;
        double symbologyScale;
        OrvRectangle filterExtent;
        OrvWKBTypes::Type overrideGeometryType;
        bool forceMulti;
        bool includeZ;
        FieldValueConverter *fieldValueConverter;
    };

    OrvVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const OrvFields &fields,
                         Orvo::WkbType geometryType, const OrvCoordinateReferenceSystem *srs,
                         const QString &driverName = QStringLiteral( "ESRI Shapefile" ),
                         const QStringList &datasourceOptions = QStringList(), const QStringList &layerOptions = QStringList(),
                         QString *newFilename = nullptr, SymbologyExport symbologyExport = NoSymbology );
    OrvVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const OrvFields &fields,
                         OrvWKBTypes::Type geometryType, const OrvCoordinateReferenceSystem *srs,
                         const QString &driverName = QStringLiteral( "ESRI Shapefile" ),
                         const QStringList &datasourceOptions = QStringList(), const QStringList &layerOptions = QStringList(),
                         QString *newFilename = nullptr, SymbologyExport symbologyExport = NoSymbology );
    /**
     * A writer of one layer into a file that may exist already: a new file,
     * a new (or replaced) layer in it, or features added to a layer of it.
     * \a converter, when given, changes the field definitions now and the
     * values in addFeature(); the caller keeps it alive.
     */
    OrvVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const OrvFields &fields,
                         OrvWKBTypes::Type geometryType, const OrvCoordinateReferenceSystem *srs, const QString &driverName,
                         const QStringList &datasourceOptions, const QStringList &layerOptions, QString *newFilename,
                         SymbologyExport symbologyExport, FieldValueConverter *converter, const QString &layerName,
                         ActionOnExistingFile action );
    /**
     * Finishes the file (see finish()) when nothing failed; else, or while an
     * exception unwinds, discards it. A finish that fails here (the driver
     * refuses the data set as it closes) leaves no target and logs the
     * driver's reason to the message log.
     */
    ~OrvVectorFileWriter();

    OrvVectorFileWriter( const OrvVectorFileWriter & ) = delete;
    OrvVectorFileWriter &operator=( const OrvVectorFileWriter & ) = delete;

    /**
     * Writes one feature; false with hasError() and errorMessage() set when
     * it is refused (and after any earlier fault). With a symbology export mode and \a renderer, the
     * feature carries the style of the symbols the renderer gives it (OGR
     * style strings; sizes in map units converted at the symbology scale for
     * a map in \a outputUnit). FeatureSymbology writes the feature once with
     * all its symbol layers, SymbolLayerSymbology once for each.
     */
    bool addFeature( OrvFeature &feature, OrvFeatureRendererV2 *renderer = nullptr, Orvo::UnitType outputUnit = Orvo::Meters );

    /**
     * Ends the write: commits, closes the file and moves it to its name.
     * False when that fails or an earlier step failed; the target is then
     * left as it was. Later calls return the first outcome.
     */
    bool finish();

    WriterError hasError() const { return mError; }
    QString errorMessage() const { return mErrorMessage; }

    //! The file written (the name asked for, with the driver's extension added when it had none).
    QString fileName() const { return mFileName; }

    SymbologyExport symbologyExport() const { return mSymbologyExport; }
    void setSymbologyExport( SymbologyExport symExport ) { mSymbologyExport = symExport; }
    double symbologyScaleDenominator() const { return mSymbologyScaleDenominator; }
    void setSymbologyScaleDenominator( double d );

    //! Transform geometries with \a ct (a copy is kept) before they are written.
    void setCoordinateTransform( const OrvCoordinateTransform *ct );
    //! Write geometries as multi-part ones.
    void setForceMulti( bool forceMulti ) { mForceMulti = forceMulti; }

    /**
     * Writes the features of \a layer to a new file (see the constructor) in
     * \a destCRS. A null layer, or one without a provider, gives
     * ErrInvalidLayer. On any fault nothing is left at the target; the
     * message goes to \a errorMessage and the name written (or that would
     * have been) to \a newFilename.
     */
    static WriterError writeAsVectorFormat( OrvVectorLayer *layer, const QString &fileName, const QString &fileEncoding,
                                            const OrvCoordinateReferenceSystem *destCRS,
                                            const QString &driverName = QStringLiteral( "ESRI Shapefile" ), bool onlySelected = false,
                                            QString *errorMessage = nullptr, const QStringList &datasourceOptions = QStringList(),
                                            const QStringList &layerOptions = QStringList(), bool skipAttributeCreation = false,
                                            QString *newFilename = nullptr, SymbologyExport symbologyExport = NoSymbology,
                                            double symbologyScale = 1.0, const OrvRectangle *filterExtent = nullptr,
                                            OrvWKBTypes::Type overrideGeometryType = OrvWKBTypes::Unknown, bool forceMulti = false,
                                            bool includeZ = false, const OrvAttributeList &attributes = OrvAttributeList(),
                                            FieldValueConverter *fieldValueConverter = nullptr );
    //! As above, with the transform to the file's CRS given (null: the layer's CRS).
    static WriterError writeAsVectorFormat( OrvVectorLayer *layer, const QString &fileName, const QString &fileEncoding,
                                            const OrvCoordinateTransform *ct,
                                            const QString &driverName = QStringLiteral( "ESRI Shapefile" ), bool onlySelected = false,
                                            QString *errorMessage = nullptr, const QStringList &datasourceOptions = QStringList(),
                                            const QStringList &layerOptions = QStringList(), bool skipAttributeCreation = false,
                                            QString *newFilename = nullptr, SymbologyExport symbologyExport = NoSymbology,
                                            double symbologyScale = 1.0, const OrvRectangle *filterExtent = nullptr,
                                            OrvWKBTypes::Type overrideGeometryType = OrvWKBTypes::Unknown, bool forceMulti = false,
                                            bool includeZ = false, const OrvAttributeList &attributes = OrvAttributeList(),
                                            FieldValueConverter *fieldValueConverter = nullptr );
    //! As above, everything but the layer and the file name from \a options.
    static WriterError writeAsVectorFormat( OrvVectorLayer *layer, const QString &fileName, const SaveVectorOptions &options,
                                            QString *newFilename = nullptr, QString *errorMessage = nullptr );
    //! Whether writing \a attributes of \a layer into the existing layer would create fields it lacks.
    static bool areThereNewFieldsToCreate( const QString &datasetName, const QString &layerName, OrvVectorLayer *layer,
                                           const OrvAttributeList &attributes );

    //! Long driver name to driver name of every driver that creates vector files.
    static QMap<QString, QString> ogrDriverList();
    //! File dialog filter to driver name of every driver that creates vector files.
    static QMap<QString, QString> supportedFiltersAndFormats();
    //! Every filter, ";;"-separated.
    static QString fileFilterString();
    //! The file dialog filter of one driver; empty when it is unknown.
    static QString filterForDriver( const QString &driverName );
    //! Fills \a driverMetadata with the driver's names and options; false when the driver is unknown.
    static bool driverMetadata( const QString &driverName, MetaData &driverMetadata );
    //! What may be done to the existing data set: add, append to, extend or delete layers.
    static EditionCapabilities editionCapabilities( const QString &datasetName );
    static bool targetLayerExists( const QString &datasetName, const QString &layerName );
    //! The encoding name GDAL understands for a text codec name.
    static QString convertCodecNameForEncodingOption( const QString &codecName );
    //! Deletes the files of a shapefile (.shp, .shx, .dbf, .prj and their companions).
    static bool deleteShapeFile( const QString &fileName );

  private:
    void init( const QString &vectorFileName, const QString &fileEncoding, const OrvFields &fields,
               OrvWKBTypes::Type geometryType, const OrvCoordinateReferenceSystem *srs, const QString &driverName,
               const QStringList &datasourceOptions, const QStringList &layerOptions, QString *newFilename,
               const QString &layerName, ActionOnExistingFile action );
    void fail( WriterError error, const QString &message );
    //! Throws the output away: nothing reaches the target.
    void discard();
    //! Writes \a feature once with no style, or once with each of \a styles.
    bool writeFeature( OrvFeature &feature, const QStringList &styles );
    /**
     * The OGR style strings of \a feature drawn with \a renderer: one for
     * each symbol layer (SymbolLayerSymbology) or one for them all. Empty
     * without a renderer, a symbology export mode or a symbol. Defined with
     * the renderers, whose folder lies above this one.
     */
    QStringList featureStyles( const OrvFeature &feature, const OrvFeatureRendererV2 *renderer, Orvo::UnitType outputUnit ) const;

    WriterError mError = NoError;
    QString mErrorMessage;
    QString mFileName;
    SymbologyExport mSymbologyExport = NoSymbology;
    double mSymbologyScaleDenominator = 1.0;
    FieldValueConverter *mConverter = nullptr;
    bool mForceMulti = false;
    bool mFinished = false;
    bool mFinishResult = false;
    std::unique_ptr<OrvCoordinateTransform> mCt;
    std::unique_ptr<OrvOgrStagedDataset> mOut;
    //! Exceptions in flight when the writer was made: more when it goes means it goes while unwinding.
    int mUncaught = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvVectorFileWriter::EditionCapabilities )

#endif
