#ifndef ORVLABELPLACER_H
#define ORVLABELPLACER_H

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSharedPointer>
#include <QStringList>
#include <deque>
#include <QVector>

#include "runtime/orvo_core_export.h"

/**
 * How one label is drawn: font (pixel sized), colours, buffer, shadow and
 * background shape, all in output pixels. Shared by the labels of a layer
 * unless a data-defined override makes a label's own.
 */
struct ORVO_CORE_EXPORT OrvLabelStyle
{
  QFont font;
  QColor textColor = Qt::black;
  QPainter::CompositionMode blendMode = QPainter::CompositionMode_SourceOver;
  double lineHeight = 1.0;   // multiplier of the font's line spacing
  int align = 0;             // 0 left, 1 centre, 2 right, 3 follow placement
  bool bufferDraw = false;
  double bufferPx = 0.0;
  QColor bufferColor = Qt::white;
  bool bufferNoFill = false;
  Qt::PenJoinStyle bufferJoin = Qt::BevelJoin;
  QPainter::CompositionMode bufferBlendMode = QPainter::CompositionMode_SourceOver;
  bool shadowDraw = false;
  int shadowUnder = 0;
  double shadowDx = 0.0, shadowDy = 0.0;
  bool shadowOffsetGlobal = true; // the offset keeps its direction on the map when the label turns
  double shadowRadiusPx = 0.0;
  QColor shadowColor = Qt::black;
  double shadowScale = 1.0; // of the shadow's size
  QPainter::CompositionMode shadowBlendMode = QPainter::CompositionMode_Multiply;
  bool shapeDraw = false;
  int shapeType = 0;
  int shapeSizeType = 0;
  QPointF shapeSizePx;
  QPointF shapeOffsetPx;
  QPointF shapeRadiiPx;
  QColor shapeFillColor = Qt::white;
  QColor shapeBorderColor = Qt::darkGray;
  double shapeBorderPx = 0.0;
  Qt::PenJoinStyle shapeJoin = Qt::BevelJoin;
  QPainter::CompositionMode shapeBlendMode = QPainter::CompositionMode_SourceOver;
  QString shapeSvgPath;        // the picture of an SVG shape
  int shapeRotationType = 0;   // with the label, the label's angle plus shapeRotation, or shapeRotation alone
  double shapeRotation = 0.0;  // radians, clockwise on the output
};

typedef QSharedPointer<OrvLabelStyle> OrvLabelStylePtr;

//! One character (grapheme) of a label set along a line.
struct OrvLabelGlyph
{
  QString text;
  QPointF pos;      // start of the baseline, output pixels
  double angle = 0; // radians, clockwise on the output (y down)
  double width = 0;
};

//! One candidate position of a label, output pixels.
struct OrvLabelCandidatePos
{
  QPointF center;
  double angle = 0; // radians, clockwise on the output
  double w = 0, h = 0;
  double cost = 0;
  bool upsideDown = false;
  int quadrant = 4;  // where the label lies around its anchor (for the text alignment)
  QVector<OrvLabelGlyph> glyphs; // curved labels only
};

/**
 * A feature to label in output pixels: its anchor geometry, text and size,
 * and how it may be placed.
 */
struct ORVO_CORE_EXPORT OrvLabelPlacerFeature
{
  enum Kind { PointKind, LineKind, PolygonKind };

  int layer = 0;
  qint64 fid = -1;
  Kind kind = PointKind;
  QVector<QPolygonF> parts;     // lines, or the rings of one polygon (exterior first)
  QPointF anchor;               // point, or the polygon's label point
  bool fixedPosition = false;   // anchor is where the label goes (data-defined)
  int hali = 0, vali = 0;       // alignment at a fixed position: 0 left/bottom, 1 centre, 2 right/top
  QString text;
  QStringList lines;
  QVector<double> lineWidths;
  QVector<double> graphemeWidths;
  QStringList graphemes;
  double w = 0, h = 0;          // the text block
  double ascent = 0, descent = 0, lineSpacing = 0;
  OrvLabelStylePtr style;

  int placement = 0;
  unsigned int flags = 0;
  double distPx = 0;
  int quadrant = 4;
  double xOffPx = 0, yOffPx = 0;
  double angle = 0;             // radians, clockwise on the output
  bool hasAngle = false;
  bool dataDefinedAngle = false; // the angle is the feature's data-defined rotation
  double maxAngleIn = 20, maxAngleOut = -20; // degrees
  double repeatPx = 0;
  int upsideDown = 0;
  double priority = 5;
  double zIndex = 0;
  bool alwaysShow = false;
  bool showAll = false;
  bool obstacle = true;
  double obstacleFactor = 1.0;
  bool fitInPolygon = false;
  QVector<int> predefinedOrder;
  // Direction symbols of a line label: the symbol on the line's side of the
  // text (left, right), or on a line of its own above or below (placement 1, 2).
  bool directionSymbols = false;
  QString directionLeft, directionRight;
  int directionPlacement = 0;
  bool directionReverse = false;

  bool isDiagram = false;
  int diagramIndex = -1;
};

// Every member relocates by a plain move (Qt containers, a shared pointer).
Q_DECLARE_TYPEINFO( OrvLabelPlacerFeature, Q_MOVABLE_TYPE );

//! A placed label.
struct OrvPlacedLabel
{
  int feature = -1;
  OrvLabelCandidatePos pos;
  QPolygonF outline; // four corners, output pixels
};

/**
 * Places labels: candidate positions per feature by its placement, a cost
 * per candidate (the rank of the position, its distance to the ideal spot,
 * the obstacles it covers), then features in priority order take their
 * cheapest candidate that lies inside the map and meets no label placed
 * before (a grid of the placed boxes answers that).
 */
class ORVO_CORE_EXPORT OrvLabelPlacer
{
  public:
    OrvLabelPlacer( const QSizeF &mapSize, int pointCandidates = 8, int lineCandidates = 8, int polygonCandidates = 8 );
    ~OrvLabelPlacer();

    //! Adds a feature to label; returns its index.
    int addFeature( const OrvLabelPlacerFeature &feature );
    int addFeature( OrvLabelPlacerFeature &&feature );
    /**
     * Adds an obstacle of \a layer / \a fid (output pixels): the outlines of
     * \a parts (lines, or the rings of a polygon) when \a boundary is set, and
     * the area of the polygon whose rings (exterior first) \a parts are when
     * \a interior is set. A label over an obstacle ranks behind every
     * position that is free, and among those over obstacles by the sum of
     * their \a factor.
     */
    void addObstacle( int layer, qint64 fid, const QVector<QPolygonF> &parts, bool boundary, bool interior, double factor );
    void addObstaclePoint( int layer, qint64 fid, const QPointF &p, double radius, double factor );

    void setShowPartials( bool show ) { mShowPartials = show; }
    void setKeepCandidates( bool keep ) { mKeepCandidates = keep; }

    //! Runs the placement; the results stay in placed().
    void run();

    const std::deque<OrvLabelPlacerFeature> &features() const { return mFeatures; }
    const QVector<OrvPlacedLabel> &placed() const { return mPlaced; }
    //! Every candidate considered (only when kept), with its cost.
    const QVector<QPair<QRectF, double>> &candidates() const { return mCandidates; }

    //! The candidates of \a f, cheapest first, before conflicts are looked at.
    QVector<OrvLabelCandidatePos> candidatesFor( const OrvLabelPlacerFeature &f ) const;

    static QPolygonF outline( const OrvLabelCandidatePos &c );
    //! Whether two outlines (convex, four corners) overlap.
    static bool overlaps( const QPolygonF &a, const QPolygonF &b );

  private:
    struct Grid;
    //! A box of a label (a candidate's outline, or one character's along a curve) with its bounds.
    struct Box
    {
      QPolygonF shape;
      QRectF bounds;
      bool aligned = false; // sides along the axes: the bounds are the box
    };
    static Box makeBox( const QPolygonF &shape );
    static bool boxesOverlap( const Box &a, const Box &b );
    void boxesOf( const OrvLabelPlacerFeature &f, const OrvLabelCandidatePos &c, QVector<Box> &out ) const;
    void pointCandidates( const OrvLabelPlacerFeature &f, const QPointF &p, QVector<OrvLabelCandidatePos> &out ) const;
    void lineCandidates( const OrvLabelPlacerFeature &f, const QPolygonF &line, QVector<OrvLabelCandidatePos> &out ) const;
    void curvedCandidates( const OrvLabelPlacerFeature &f, const QPolygonF &line, QVector<OrvLabelCandidatePos> &out ) const;
    void polygonCandidates( const OrvLabelPlacerFeature &f, QVector<OrvLabelCandidatePos> &out ) const;
    bool insideMap( const QPolygonF &outline ) const;
    //! The angle a label of \a f is drawn at for \a angle: turned half round when it would read upside down and the feature's setting turns such labels (\a upside is then set).
    static double uprightAngle( const OrvLabelPlacerFeature &f, double angle, bool &upside );
    double obstacleCost( const OrvLabelPlacerFeature &f, const QVector<QPolygonF> &boxes ) const;

    QSizeF mSize;
    int mPointCandidates, mLineCandidates, mPolygonCandidates;
    bool mShowPartials = false;
    bool mKeepCandidates = false;
    //! In blocks that never move: a map's features are many, and large.
    std::deque<OrvLabelPlacerFeature> mFeatures;
    QVector<OrvPlacedLabel> mPlaced;
    QVector<QPair<QRectF, double>> mCandidates;

    struct Obstacle
    {
      int layer;
      qint64 fid;
      QPolygonF shape;          // a piece of an outline, or a closed convex box (closed)
      bool closed;
      double factor;
      QRectF bounds;
      QVector<QPolygonF> rings; // an area: its rings, exterior first (shape is then unused)
    };
    //! Whether the label box \a b meets obstacle \a o.
    static bool meets( const Obstacle &o, const QPolygonF &b );
    QVector<Obstacle> mObstacles;
    Grid *mObstacleGrid = nullptr;
};

#endif
