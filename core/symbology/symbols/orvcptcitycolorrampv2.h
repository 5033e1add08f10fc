#ifndef ORVCPTCITYCOLORRAMPV2_H
#define ORVCPTCITYCOLORRAMPV2_H

#include <QStringList>

#include "symbology/symbols/orvvectorgradientcolorrampv2.h"

#define DEFAULT_CPTCITY_SCHEMENAME "cb/div/BrBG_"
#define DEFAULT_CPTCITY_VARIANTNAME "05"

/**
 * A gradient read from a file of the cpt-city archive: the scheme name is
 * the file's path in the archive without its variant and extension
 * ("cb/div/BrBG_"), the variant name completes it ("05" for
 * cb/div/BrBG_05.svg). The file is an SVG linear gradient; stops that share
 * an offset mark a hard edge, and a gradient whose inner stops all come in
 * such pairs is read as a discrete ramp.
 */
class ORVO_CORE_EXPORT OrvCptCityColorRampV2 : public OrvVectorGradientColorRampV2
{
  public:
    OrvCptCityColorRampV2( const QString &schemeName = DEFAULT_CPTCITY_SCHEMENAME,
                           const QString &variantName = DEFAULT_CPTCITY_VARIANTNAME,
                           bool doLoadFile = true );
    OrvCptCityColorRampV2( const QString &schemeName, const QStringList &variantList,
                           const QString &variantName = QString(), bool doLoadFile = true );

    static OrvVectorColorRampV2 *create( const OrvStringMap &properties = OrvStringMap() );

    QString type() const override { return QStringLiteral( "cpt-city" ); }
    OrvCptCityColorRampV2 *clone() const override;
    OrvStringMap properties() const override;
    int count() const override { return mStops.count() + 2; }

    //! Takes over every setting of other (nothing for null); no file is read.
    void copy( const OrvCptCityColorRampV2 *other );
    //! A plain gradient with this ramp's colours, stops, discreteness and information.
    OrvVectorGradientColorRampV2 *cloneGradientRamp() const;

    QString schemeName() const { return mSchemeName; }
    QString variantName() const { return mVariantName; }
    QStringList variantList() const { return mVariantList; }
    void setSchemeName( const QString &schemeName ) { mSchemeName = schemeName; mFileLoaded = false; }
    void setVariantName( const QString &variantName ) { mVariantName = variantName; mFileLoaded = false; }
    void setVariantList( const QStringList &variantList ) { mVariantList = variantList; }
    void setName( const QString &schemeName, const QString &variantName = QLatin1String( "" ), const QStringList &variantList = QStringList() )
    {
      mSchemeName = schemeName;
      mVariantName = variantName;
      mVariantList = variantList;
      mFileLoaded = false;
    }

    void loadPalette() { loadFile(); }
    bool hasMultiStops() const { return mMultiStops; }

    //! The gradient file of the scheme and variant in the default archive.
    QString fileName() const;
    QString copyingFileName() const;
    QString descFileName() const;
    OrvStringMap copyingInfo() const;
    //! Reads the gradient file; false (the ramp unchanged) when it is missing or malformed.
    bool loadFile();
    bool fileLoaded() const { return mFileLoaded; }
    //! Reads the files from the archive in dir instead of the default archive.
    void setArchiveBaseDir( const QString &dir ) { mArchiveBaseDir = dir; }

  protected:
    QString mSchemeName;
    QString mVariantName;
    QStringList mVariantList;
    bool mFileLoaded = false;
    bool mMultiStops = false;
    QString mArchiveBaseDir;
};

#endif
