#ifndef ORVO_H
#define ORVO_H

#include <QColor>
#include <QEvent>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * The core library's global vocabulary: geometry, WKB, raster data and
 * unit enumerations, version and default values, and helpers on them.
 */
class ORVO_CORE_EXPORT Orvo
{
  public:
    //! Version of the library as text.
    static QString ORVO_VERSION;
    //! Version as a number, major * 10000 + minor * 100 + patch.
    static const int ORVO_VERSION_INT;
    //! Name of this release.
    static QString ORVO_RELEASE_NAME;
    //! Revision of the source this library was built from, when known.
    static const char *ORVO_DEV_VERSION;

    enum WkbType
    {
      WKBUnknown = 0,
      WKBPoint = 1,
      WKBLineString,
      WKBPolygon,
      WKBMultiPoint,
      WKBMultiLineString,
      WKBMultiPolygon,
      WKBNoGeometry = 100,
      WKBPoint25D = static_cast<int>( 0x80000001 ),
      WKBLineString25D,
      WKBPolygon25D,
      WKBMultiPoint25D,
      WKBMultiLineString25D,
      WKBMultiPolygon25D,
    };

    enum GeometryType
    {
      Point,
      Line,
      Polygon,
      UnknownGeometry,
      NoGeometry,
    };

    enum DataType
    {
      UnknownDataType = 0,
      Byte = 1,
      UInt16 = 2,
      Int16 = 3,
      UInt32 = 4,
      Int32 = 5,
      Float32 = 6,
      Float64 = 7,
      CInt16 = 8,
      CInt32 = 9,
      CFloat32 = 10,
      CFloat64 = 11,
      ARGB32 = 12,
      ARGB32_Premultiplied = 13,
    };

    enum UnitType
    {
      Meters = 0,
      Feet = 1,
      Degrees = 2,
      DecimalDegrees = 2,
      DegreesMinutesSeconds = 2,
      DegreesDecimalMinutes = 2,
      UnknownUnit = 3,
      NauticalMiles = 7,
      Kilometers = 8,
      Yards = 9,
      Miles = 10,
    };

    enum UserEvent
    {
      ProviderExtentCalcEvent = QEvent::User + 1,
      ProviderCountCalcEvent,
    };

    static const QColor DEFAULT_HIGHLIGHT_COLOR;
    static double DEFAULT_HIGHLIGHT_BUFFER_MM;
    static double DEFAULT_HIGHLIGHT_MIN_WIDTH_MM;
    static double SCALE_PRECISION;
    static const double DEFAULT_IDENTIFY_RADIUS;
    static const double DEFAULT_SEARCH_RADIUS_MM;
    static const float DEFAULT_MAPTOPIXEL_THRESHOLD;

    //! The single-part form of a multi-part type (unchanged otherwise).
    static WkbType singleType( WkbType type );
    //! The multi-part form of a single-part type (unchanged otherwise).
    static WkbType multiType( WkbType type );
    //! The 2-D form of a 2.5-D type.
    static WkbType flatType( WkbType type );
    static bool isSingleType( WkbType type );
    static bool isMultiType( WkbType type );
    //! 2 for flat types, 3 for 2.5-D ones, 0 for no or an unknown geometry.
    static int wkbDimensions( WkbType type );

    //! The OGC name of a WKB type ("WKBPoint", "WKBMultiPolygon25D"...), or null.
    static const char *featureType( WkbType type );
    //! A name of a geometry type ("Point", "Line"...), or null.
    static const char *vectorGeometryType( GeometryType type );

    //! A number from text in the C or the user's locale, group separators allowed.
    static double permissiveToDouble( QString string, bool &ok );
    static int permissiveToInt( QString string, bool &ok );

    //! The unit named \a literal (as toLiteral() writes it), else \a defaultType.
    static UnitType fromLiteral( const QString &literal, Orvo::UnitType defaultType = UnknownUnit );
    //! The plain name of a unit ("meters").
    static QString toLiteral( Orvo::UnitType unit );
    //! The unit's name as shown to a user.
    static QString tr( Orvo::UnitType unit );
    //! The unit whose user name is \a literal, else \a defaultType.
    static UnitType fromTr( const QString &literal, Orvo::UnitType defaultType = UnknownUnit );
    //! Factor from one distance unit to another.
    static double fromUnitToUnitFactor( Orvo::UnitType fromUnit, Orvo::UnitType toUnit );
};

#endif
