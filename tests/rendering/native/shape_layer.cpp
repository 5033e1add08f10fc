// Test helper: a native layer whose renderer draws known shapes, for the
// render jobs' tests and benchmarks. Each layer fills its rectangle (given
// in the layer's CRS) in one colour and, for load, draws a number of small
// random squares inside it; it may also spin for a while, watching for a
// stop request, so that cancelling can be tried on native code.
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <random>

#include "crs/orvcoordinatetransform.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvmaplayerrenderer.h"
#include "rendering/orvrendercontext.h"

namespace
{
  struct Shape
  {
    OrvRectangle rect;
    QColor colour;
    int squares = 0;
    int busyMs = 0;
  };

  class ShapeRenderer : public OrvMapLayerRenderer
  {
    public:
      ShapeRenderer( const QString &id, const Shape &shape, OrvRenderContext &context )
        : OrvMapLayerRenderer( id )
        , mShape( shape )
        , mContext( context )
      {}

      bool render() override
      {
        QPainter *p = mContext.painter();
        const OrvMapToPixel &m2p = mContext.mapToPixel();
        const OrvCoordinateTransform *ct = mContext.coordinateTransform();
        auto device = [&]( double x, double y ) {
          OrvPoint pt( x, y );
          if ( ct )
            pt = ct->transform( pt );
          pt = m2p.transform( pt );
          return QPointF( pt.x(), pt.y() );
        };

        QElapsedTimer timer;
        timer.start();
        while ( timer.elapsed() < mShape.busyMs )
        {
          if ( mContext.renderingStopped() )
            return false;
          QThread::msleep( 2 );
        }

        const OrvRectangle &r = mShape.rect;
        QPolygonF poly;
        poly << device( r.xMinimum(), r.yMinimum() ) << device( r.xMaximum(), r.yMinimum() )
             << device( r.xMaximum(), r.yMaximum() ) << device( r.xMinimum(), r.yMaximum() );
        p->setPen( Qt::NoPen );
        p->setBrush( mShape.colour );
        p->drawPolygon( poly );

        std::mt19937 rng( 42 );
        std::uniform_real_distribution<double> ux( r.xMinimum(), r.xMaximum() ), uy( r.yMinimum(), r.yMaximum() );
        const double side = r.width() / 200;
        p->setBrush( mShape.colour.darker( 150 ) );
        for ( int i = 0; i < mShape.squares; ++i )
        {
          if ( ( i & 1023 ) == 0 && mContext.renderingStopped() )
            return false;
          const double x = ux( rng ), y = uy( rng );
          QPolygonF sq;
          sq << device( x, y ) << device( x + side, y ) << device( x + side, y + side ) << device( x, y + side );
          p->drawPolygon( sq );
        }
        return true;
      }

    private:
      Shape mShape;
      OrvRenderContext &mContext;
  };

  class ShapeLayer : public OrvMapLayer
  {
    public:
      ShapeLayer( const Shape &shape, const QString &crs )
        : OrvMapLayer( OrvMapLayer::PluginLayer, QStringLiteral( "native shapes" ) )
        , mShape( shape )
      {
        setCrs( OrvCoordinateReferenceSystem( crs ), false );
        setExtent( shape.rect );
        setValid( true );
      }

      OrvMapLayerRenderer *createMapRenderer( OrvRenderContext &context ) override
      {
        return new ShapeRenderer( id(), mShape, context );
      }
      bool readSymbology( const QDomNode &, QString & ) override { return true; }
      bool writeSymbology( QDomNode &, QDomDocument &, QString & ) const override { return true; }

    private:
      Shape mShape;
  };
}

extern "C" {

// Adds a shape layer to the registry (which owns it) and writes its id,
// NUL-terminated, into idOut (of idSize bytes).
void orvtest_add_shape_layer( const char *crs, double xmin, double ymin, double xmax, double ymax, unsigned int argb,
                              int squares, int busyMs, char *idOut, int idSize )
{
  Shape shape;
  shape.rect = OrvRectangle( xmin, ymin, xmax, ymax );
  shape.colour = QColor::fromRgba( argb );
  shape.squares = squares;
  shape.busyMs = busyMs;
  ShapeLayer *layer = new ShapeLayer( shape, QString::fromUtf8( crs ) );
  OrvMapLayerRegistry::instance()->addMapLayer( layer, false, true );
  const QByteArray id = layer->id().toUtf8();
  qstrncpy( idOut, id.constData(), idSize );
}

}
