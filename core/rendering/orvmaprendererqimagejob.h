#ifndef ORVMAPRENDERERQIMAGEJOB_H
#define ORVMAPRENDERERQIMAGEJOB_H

#include "rendering/orvmaprendererjob.h"

/**
 * A render job whose product is an image of the settings' output size:
 * renderedImage() gives the map drawn so far while the job runs, and the
 * whole map once it has finished.
 */
class ORVO_CORE_EXPORT OrvMapRendererQImageJob : public OrvMapRendererJob
{
    Q_OBJECT

  public:
    explicit OrvMapRendererQImageJob( const OrvMapSettings &settings )
      : OrvMapRendererJob( settings )
    {}

    virtual QImage renderedImage() = 0;
};

#endif
