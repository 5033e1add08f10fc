#ifndef ORVWMSPRINTER_H
#define ORVWMSPRINTER_H

#include <QByteArray>
#include <QImage>

#include "server/orvservicecontext.h"

class OrvComposition;
class OrvLayerStateKeeper;
class OrvRequestFeatureFilter;
class OrvWMSConfigParser;

/**
 * Prints a published layout for GetPrint: the composition the WMS parser
 * makes of it with the request's parameters, which reads every layer
 * through the request's view of it (maps, labels, attribute tables, the
 * atlas), as PDF or as one image of its pages.
 */
class OrvWmsPrinter
{
  public:
    OrvWmsPrinter( const OrvServiceContext &context, const OrvWMSConfigParser &parser );

    //! The layout \a templateName as a PDF document.
    QByteArray pdf( const QString &templateName ) const;

    /**
     * Every page the layout \a templateName exports, one under the other
     * with nothing between them (so that a client cuts it into pages of the
     * size the capabilities give), at most as large as the map service
     * draws.
     */
    QImage image( const QString &templateName ) const;

  private:
    /**
     * The composition of \a templateName, reading through \a filter (which
     * must outlive it) the layers it reaches, narrowed through \a keeper.
     */
    OrvComposition *composition( const QString &templateName, OrvLayerStateKeeper &keeper, OrvRequestFeatureFilter &filter ) const;

    const OrvServiceContext &mContext;
    const OrvWMSConfigParser &mParser;
};

#endif
