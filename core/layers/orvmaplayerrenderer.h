#ifndef ORVMAPLAYERRENDERER_H
#define ORVMAPLAYERRENDERER_H

#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvFeedback;

/**
 * Draws one layer once: made by the layer for one rendering, then render()
 * is called, possibly on a worker thread, and the renderer is deleted.
 */
class ORVO_CORE_EXPORT OrvMapLayerRenderer
{
  public:
    explicit OrvMapLayerRenderer( const QString &layerID )
      : mLayerID( layerID )
    {}
    virtual ~OrvMapLayerRenderer() = default;

    //! Draws the layer; false when drawing failed or was cancelled.
    virtual bool render() = 0;
    //! Through which the drawing can be cancelled; null for none.
    virtual OrvFeedback *feedback() const { return nullptr; }

    QStringList errors() const { return mErrors; }
    //! Records why the drawing failed, for errors() (the job that runs the renderer reports what render() threw).
    void appendError( const QString &message ) { mErrors << message; }
    QString layerID() const { return mLayerID; }

  protected:
    QStringList mErrors;
    QString mLayerID;
};

#endif
