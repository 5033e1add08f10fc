#ifndef ORVPROJECTFILETRANSFORM_H
#define ORVPROJECTFILETRANSFORM_H

#include <QDomDocument>

#include "runtime/orvo_core_export.h"
#include "layers/orvprojectversion.h"

class QDomElement;
class QDomNode;
class OrvRasterLayer;

/**
 * Brings a project document written by an older version up to the form
 * this version reads. The transform works on the very document it is given
 * (DOM documents share their data), so the caller sees every change.
 *
 * The steps, in order of the versions that introduced them:
 * - 0.1.0: the layers, written straight under the root element before,
 *   are gathered in a "projectlayers" element, and a project title kept
 *   as the root's "projectname" attribute becomes a "title" element.
 */
class ORVO_CORE_EXPORT OrvProjectFileTransform
{
  public:
    OrvProjectFileTransform( QDomDocument &domDocument, const OrvProjectVersion &version )
    {
      mDom = domDocument;
      mCurrentVersion = version;
    }

    /**
     * Applies every step between the document's version and \a version and
     * records \a version in the document. False, with the document left as
     * it was, when the document is not a project or is newer than \a version.
     */
    bool updateRevision( const OrvProjectVersion &version );

    //! Prints the document's version and the steps that would bring it to this version's form.
    void dump();

    /**
     * Converts the raster properties of an older layer element into the
     * pipe this version reads. \a rasterPropertiesElem is the older
     * "rasterproperties" element; a "pipe" element with the renderer it
     * describes is appended to \a parentNode (the layer's element, where
     * the layer reads its pipe), the older element is left in place. The
     * band names it holds are looked up among the bands of \a rlayer; a
     * name the layer does not know falls back to its "Band N" number. A
     * null layer is taken as one whose bands are not known.
     *
     * The older element holds: "mDrawingStyle" (a drawing style name of
     * OrvRaster::DrawingStyle), "mGrayBandName", "mRedBandName",
     * "mGreenBandName", "mBlueBandName", "mInvertColor" (attribute boolean),
     * "mContrastEnhancementAlgorithm", "contrastEnhancementMinMaxValues"
     * with a "minMaxEntry" (children "min", "max") per band, and for pseudo
     * colours a "customColorRamp" with a "colorRampType" and
     * "colorRampEntry" elements (attributes value, red, green, blue, label).
     * The layer element's "transparencyLevelInt" (0 to 255) becomes the
     * renderer's opacity.
     */
    static void convertRasterProperties( QDomDocument &doc, QDomNode &parentNode, QDomElement &rasterPropertiesElem, OrvRasterLayer *rlayer );

    //! The version of the project documents this build writes.
    static OrvProjectVersion currentVersion();

  private:
    QDomDocument mDom;
    OrvProjectVersion mCurrentVersion;
};

#endif
