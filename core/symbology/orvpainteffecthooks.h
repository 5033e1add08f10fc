#ifndef ORVPAINTEFFECTHOOKS_H
#define ORVPAINTEFFECTHOOKS_H

#include <QDomDocument>
#include <QDomElement>

#include "orvo_core_export.h"

class OrvPaintEffect;
class OrvRenderContext;

/**
 * What symbol layers and feature renderers ask of the paint effect they
 * hold, whose classes live above them: copying and deleting it, drawing
 * through it and keeping it in XML. The effects fill these in when the
 * library loads; while a hook is unset an effect is neither drawn nor
 * stored, and drawing goes straight to the painter.
 */
struct ORVO_CORE_EXPORT OrvPaintEffectHooks
{
  //! A new copy of the effect (null for null).
  OrvPaintEffect *( *cloneEffect )( const OrvPaintEffect *effect ) = nullptr;
  void ( *deleteEffect )( OrvPaintEffect *effect ) = nullptr;
  //! True when drawing through the effect changes what is drawn (it is enabled).
  bool ( *isActive )( const OrvPaintEffect *effect ) = nullptr;
  //! Sends the context's drawing into the effect until end() is called.
  void ( *beginEffect )( OrvPaintEffect *effect, OrvRenderContext &context ) = nullptr;
  //! Gives the context its painter back and draws what was sent through the effect.
  void ( *endEffect )( OrvPaintEffect *effect, OrvRenderContext &context ) = nullptr;
  //! Appends the effect as a child element of \a parent.
  void ( *writeXml )( const OrvPaintEffect *effect, QDomDocument &doc, QDomElement &parent ) = nullptr;
  //! A new effect read from the "effect" child of \a parent (null when it has none or it cannot be read).
  OrvPaintEffect *( *readXml )( const QDomElement &parent ) = nullptr;

  static OrvPaintEffectHooks &instance();

  // Null-safe forms of the hooks above.
  static OrvPaintEffect *clone( const OrvPaintEffect *effect );
  static void destroy( OrvPaintEffect *effect );
  //! Begins drawing through \a effect when it is active; true when it did (end() must follow).
  static bool beginIfActive( OrvPaintEffect *effect, OrvRenderContext &context );
  static void end( OrvPaintEffect *effect, OrvRenderContext &context );
  static void write( const OrvPaintEffect *effect, QDomDocument &doc, QDomElement &parent );
  static OrvPaintEffect *read( const QDomElement &parent );
};

#endif
