#ifndef ORVLABEL_H
#define ORVLABEL_H

#include <QDomDocument>
#include <QDomNode>
#include <QString>
#include <QVector>

#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "runtime/orvtypes.h"

class OrvFeature;
class OrvLabelAttributes;
class OrvRenderContext;

/**
 * The old-style label of a vector layer: one label per feature, its text
 * and look taken from a label attribute set, each of whose values may be
 * bound to a field of the layer (LabelField) and then read per feature.
 *
 * A value is looked up in this order: the bound field of the feature (when
 * it holds a value that reads as one of the value's kind), the attribute set
 * passed to renderLabel() (when that value is set there), the label's own
 * attribute set. The label sits on a point feature's point, at the middle of
 * a line (along the line with an automatic angle) or on a point inside a
 * polygon, unless the X and Y coordinates are bound to fields.
 */
class ORVO_CORE_EXPORT OrvLabel
{
  public:
    //! Registers what vector layers ask of their labels (OrvBuiltins::registerAll() calls it).
    static void registerLayerFactory();

    enum LabelField
    {
      Text = 0,
      Family,
      Size,
      SizeType,
      Bold,
      Italic,
      Underline,
      Color,
      XCoordinate,
      YCoordinate,
      XOffset,
      YOffset,
      Angle,
      Alignment,
      BufferEnabled,
      BufferSize,
      BufferColor,
      BufferBrush,
      BorderWidth,
      BorderColor,
      BorderStyle,
      MultilineEnabled,
      StrikeOut,
      LabelFieldCount
    };

    //! A point with an angle (degrees).
    struct labelpoint
    {
      OrvPoint p;
      double angle = 0.0;
    };

    explicit OrvLabel( const OrvFields &fields );
    ~OrvLabel();
    OrvLabel( const OrvLabel & ) = delete;
    OrvLabel &operator=( const OrvLabel & ) = delete;

    /**
     * Draws the label of \a feature (in the layer's coordinates) with \a renderContext.
     * \a classAttributes, when given, stand in for the label's own attributes
     * wherever they are set. A label of selected features only is drawn only
     * for a \a selected feature.
     */
    void renderLabel( OrvRenderContext &renderContext, OrvFeature &feature, bool selected, OrvLabelAttributes *classAttributes = nullptr );

    //! Reads the "labelattributes" child of \a node (or \a node itself); left as it is when there is none.
    void readXML( const QDomNode &node );
    //! Writes the label as a "labelattributes" child of \a node, in place of one it holds.
    void writeXML( QDomNode &node, QDomDocument &document ) const;

    //! Appends to \a fields the indexes of the bound fields it does not hold yet.
    void addRequiredFields( OrvAttributeList &fields ) const;

    void setFields( const OrvFields &fields );
    OrvFields &fields() { return mFields; }

    //! The label's own attribute set (the label owns it).
    OrvLabelAttributes *labelAttributes() { return mLabelAttributes; }

    //! Binds \a attr (a LabelField) to the field of index \a fieldIndex (-1 unbinds); other \a attr values are ignored.
    void setLabelField( int attr, int fieldIndex );
    //! The name of the field bound to \a attr; empty when none or \a attr is no LabelField.
    QString labelField( int attr ) const;
    //! The value of \a feature's field bound to \a attr, as text; empty when none.
    QString fieldValue( int attr, OrvFeature &feature );

    // Scale range (scale denominators): drawn from the minimum scale up to,
    // not including, the maximum when scale-based visibility is on.
    void setMinScale( float minScale ) { mMinScale = minScale; }
    float minScale() const { return mMinScale; }
    void setMaxScale( float maxScale ) { mMaxScale = maxScale; }
    float maxScale() const { return mMaxScale; }
    void setScaleBasedVisibility( bool enabled ) { mScaleBasedVisibility = enabled; }
    bool scaleBasedVisibility() const { return mScaleBasedVisibility; }
    bool isInScaleRange( double scale ) const;

  private:
    //! The value of the field bound to \a attr in \a feature; invalid when unbound or null.
    QVariant boundValue( int attr, const OrvFeature &feature ) const;

    OrvFields mFields;
    OrvLabelAttributes *mLabelAttributes = nullptr;
    QVector<int> mLabelFieldIdx;
    float mMinScale = 0;
    float mMaxScale = 100000000;
    bool mScaleBasedVisibility = false;
};

#endif
