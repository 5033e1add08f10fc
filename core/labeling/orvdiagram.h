#ifndef ORVDIAGRAM_H
#define ORVDIAGRAM_H

#include <QFont>
#include <QList>
#include <QMap>
#include <QPen>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "feature/orvfeature.h"
#include "feature/orvfield.h"
#include "runtime/orvo_core_export.h"

class OrvDiagramInterpolationSettings;
class OrvDiagramSettings;
class OrvExpression;
class OrvExpressionContext;
class OrvFields;
class OrvRenderContext;

/**
 * A kind of diagram: draws one diagram of a feature at a position and tells
 * its size. Sizes are in the unit of the settings (OrvDiagramSettings::sizeType);
 * the position of a diagram is the lower left corner of its box, in painter
 * units.
 *
 * The category attributes of the settings are expressions (a plain field
 * name is one); the diagram keeps each parsed expression in a cache.
 */
class ORVO_CORE_EXPORT OrvDiagram
{
  public:
    virtual ~OrvDiagram();

    virtual OrvDiagram *clone() const = 0;

    //! Forgets the cached expressions (takeExpression() hands out ones still in use).
    void clearCache();

    //! The cached expression for \a expression, prepared for \a fields (null: none); the diagram keeps it.
    OrvExpression *getExpression( const QString &expression, const OrvFields *fields );
    //! The cached expression for \a expression, prepared with \a context; the diagram keeps it.
    OrvExpression *getExpression( const QString &expression, const OrvExpressionContext &context );

    //! The expressions in the cache.
    QList<OrvExpression *> cachedExpressions() const { return mExpressions.values(); }
    //! Removes \a expression from the cache without deleting it; the caller owns it then.
    bool takeExpression( OrvExpression *expression );

    //! Draws with attribute values: the values of the categories in their order.
    virtual void renderDiagram( const OrvAttributes &att, OrvRenderContext &c, const OrvDiagramSettings &s, QPointF position );
    virtual void renderDiagram( const OrvFeature &feature, OrvRenderContext &c, const OrvDiagramSettings &s, QPointF position ) = 0;

    virtual QString diagramName() const = 0;

    //! The size for attribute values, with the fixed size of the settings.
    virtual QSizeF diagramSize( const OrvAttributes &attributes, const OrvRenderContext &c, const OrvDiagramSettings &s ) = 0;
    //! The size for attribute values: the first value is the classification value.
    virtual QSizeF diagramSize( const OrvAttributes &attributes, const OrvRenderContext &c, const OrvDiagramSettings &s,
                                const OrvDiagramInterpolationSettings &is );
    //! The size for a feature's classification value.
    virtual QSizeF diagramSize( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramSettings &s,
                                const OrvDiagramInterpolationSettings &is ) = 0;
    //! The size of a legend entry for \a value.
    virtual double legendSize( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is ) const = 0;

    //! The values of the categories of \a s for \a feature (0 where a value cannot be read).
    QList<double> categoryValues( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramSettings &s );
    //! The classification value of \a feature (NaN when none can be read).
    double classificationValue( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramInterpolationSettings &is );

    /**
     * \a size grown to the minimum size of \a s: a diagram whose larger side is
     * below the minimum is scaled, keeping its shape, until that side is the
     * minimum. A size of nothing takes the shape of \a shape (a square
     * without one). Invalid sizes (no diagram) stay as they are.
     */
    static QSizeF withMinimumSize( const QSizeF &size, const OrvDiagramSettings &s, const QSizeF &shape = QSizeF() );

  protected:
    OrvDiagram() = default;
    //! A copy starts with an empty expression cache.
    OrvDiagram( const OrvDiagram &other );
    OrvDiagram &operator=( const OrvDiagram &other );

    void setPenWidth( QPen &pen, const OrvDiagramSettings &s, const OrvRenderContext &c );
    QSizeF sizePainterUnits( QSizeF size, const OrvDiagramSettings &s, const OrvRenderContext &c );
    float sizePainterUnits( float l, const OrvDiagramSettings &s, const OrvRenderContext &c );
    QFont scaledFont( const OrvDiagramSettings &s, const OrvRenderContext &c );
    //! The size for \a value between the lower and upper size (areas grow linearly when the settings scale by area), at least the minimum size.
    QSizeF sizeForValue( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is ) const;
    //! The size for \a value before the minimum size of the settings is applied.
    static QSizeF interpolatedSize( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is );

  private:
    QMap<QString, OrvExpression *> mExpressions;
};

#endif
