#ifndef ORVREQUESTLIMITS_H
#define ORVREQUESTLIMITS_H

class OrvServerProjectParser;

/**
 * The bounds of the work one request may ask for, read from the project's
 * entries of scope "Server" (an unset or non-positive entry gives the
 * default).
 */
struct OrvRequestLimits
{
  //! Layer (or feature type, coverage) names one parameter may list: /Request/MaxLayers.
  int maxLayers = DEFAULT_MAX_LAYERS;
  //! Bytes of a request body or of XML given in a parameter: /Request/MaxBodySize.
  int maxBodySize = DEFAULT_MAX_BODY_SIZE;
  //! The highest DPI of GetMap, GetLegendGraphic and GetPrint: /WMS/MaxDpi.
  int maxDpi = DEFAULT_MAX_DPI;
  //! Seconds from its start in which a request's expressions must be evaluated: /Request/MaxEvaluationTime.
  int maxEvaluationTime = DEFAULT_MAX_EVALUATION_TIME;

  static const int DEFAULT_MAX_LAYERS = 100;
  static const int DEFAULT_MAX_BODY_SIZE = 10 * 1024 * 1024;
  static const int DEFAULT_MAX_DPI = 1200;
  static const int DEFAULT_MAX_EVALUATION_TIME = 10;

  //! The limits \a project sets; the defaults for a null project.
  static OrvRequestLimits of( const OrvServerProjectParser *project );
};

#endif
