#ifndef ORVWMSPRINTER_H
#define ORVWMSPRINTER_H

#include <QByteArray>
#include <QImage>

#include "server/orvservicecontext.h"

class OrvComposition;
class OrvLayerStateKeeper;
class OrvWMSConfigParser;

/**
 * Prints a published layout for GetPrint: the composition the WMS parser
 * makes of it with the request's parameters, drawn while the access
 * control's subsets narrow the layers, as PDF or as one image of its pages.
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
    //! The composition of \a templateName, the layers narrowed through \a keeper while it lives.
    OrvComposition *composition( const QString &templateName, OrvLayerStateKeeper &keeper ) const;

    const OrvServiceContext &mContext;
    const OrvWMSConfigParser &mParser;
};

#endif
