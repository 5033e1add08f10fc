#ifndef ORVSCALEBARSTYLE_H
#define ORVSCALEBARSTYLE_H

#include <QPointer>
#include <QRectF>
#include <QString>

#include "runtime/orvo_core_export.h"
#include "composer/orvcomposerscalebar.h"

class QPainter;

/**
 * Draws a scale bar in one style: the bar, its labels and the box they
 * need, in millimetres from the item's top left corner. A style refers to
 * its scale bar without owning it; once the scale bar is deleted the style
 * draws nothing and needs no box.
 */
class ORVO_CORE_EXPORT OrvScaleBarStyle
{
  public:
    explicit OrvScaleBarStyle( const OrvComposerScaleBar *bar );
    virtual ~OrvScaleBarStyle();

    //! Draws the bar, starting \a xOffset millimetres right of where it would.
    virtual void draw( QPainter *p, double xOffset = 0 ) const = 0;
    //! Draws the labels above the segment marks, the unit after the last.
    virtual void drawLabels( QPainter *p ) const;
    //! The box the bar and its labels need.
    virtual QRectF calculateBoxSize() const;
    virtual QString name() const = 0;

  protected:
    //! The scale bar, null once it is deleted.
    const OrvComposerScaleBar *scaleBar() const { return mScaleBar.data(); }
    //! Where the bar's top lies: below the labels.
    double barTopPosition() const;
    //! The pen of the bar's lines with the scale bar's join and cap styles.
    QPen barPen() const;

  private:
    QPointer<const OrvComposerScaleBar> mScaleBar;
};

//! Alternately filled boxes in one row.
class ORVO_CORE_EXPORT OrvSingleBoxScaleBarStyle : public OrvScaleBarStyle
{
  public:
    explicit OrvSingleBoxScaleBarStyle( const OrvComposerScaleBar *bar );
    void draw( QPainter *p, double xOffset = 0 ) const override;
    QString name() const override;
};

//! Alternately filled boxes in two rows, the lower row shifted by one.
class ORVO_CORE_EXPORT OrvDoubleBoxScaleBarStyle : public OrvScaleBarStyle
{
  public:
    explicit OrvDoubleBoxScaleBarStyle( const OrvComposerScaleBar *bar );
    void draw( QPainter *p, double xOffset = 0 ) const override;
    QString name() const override;
};

//! A line with a tick at every segment mark, the ticks up, down or across.
class ORVO_CORE_EXPORT OrvTicksScaleBarStyle : public OrvScaleBarStyle
{
  public:
    enum TickPosition
    {
      TicksUp,
      TicksDown,
      TicksMiddle,
    };

    explicit OrvTicksScaleBarStyle( const OrvComposerScaleBar *bar );
    void draw( QPainter *p, double xOffset = 0 ) const override;
    QString name() const override;
    void setTickPosition( TickPosition p ) { mTickPosition = p; }
    TickPosition tickPosition() const { return mTickPosition; }

  private:
    TickPosition mTickPosition = TicksMiddle;
};

//! The map's scale as text ("1:25,000").
class ORVO_CORE_EXPORT OrvNumericScaleBarStyle : public OrvScaleBarStyle
{
  public:
    explicit OrvNumericScaleBarStyle( const OrvComposerScaleBar *bar );
    void draw( QPainter *p, double xOffset = 0 ) const override;
    QRectF calculateBoxSize() const override;
    QString name() const override;

  private:
    QString scaleText() const;
};

#endif
